#pragma once

bool SetupFireCube();
bool ReleaseFireCube();
void FireCubeEffect(int elapsed);
