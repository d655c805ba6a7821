// startup.h - the program's entry, start-up, the ready prompt and the one release sequence.
#pragma once

int VorpalineMain(int argc, char** argv);
void ReleaseAll();
