#pragma once

bool SetupPlasma();
bool ReleasePlasma();
void PlasmaEffect(int elapsed);
