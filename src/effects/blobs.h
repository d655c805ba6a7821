#pragma once

bool SetupBlobs();
bool ReleaseBlobs();
void BlobEffect(int elapsed);
