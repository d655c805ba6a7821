#include "driver/startup.h"

int VorpalineMain(int, char**) { return 0; }
void ReleaseAll() {}
