#pragma once

bool SetupTunnel();
bool ReleaseTunnel();
void TunnelEffect(int elapsed);
