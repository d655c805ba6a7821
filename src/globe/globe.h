#pragma once

bool SetupGlobe();
bool ReleaseGlobe();
void GlobeEffect(int elapsed);
