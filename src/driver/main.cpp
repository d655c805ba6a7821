/*
 * Passes the command line to VorpalineMain, whose result becomes the exit code.
 */
#include "driver/startup.h"

int main(int argc, char** argv) { return VorpalineMain(argc, argv); }
