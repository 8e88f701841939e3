/*
 * Storage for frontd's three start-up mode flags, each zero until set.
 */
#include "child/kx9/features/networking/startup_flags.h"

int gNotProgrammingXilinx = 0;
int gNotChangingIPAddress = 0;
int gExternalBitfileProgramming = 0;
