/*
 * Defines three process-wide startup flags, each starting at 0.
 */
#include "child/kx9/features/startup_flags.h"

int gNotProgrammingXilinx = 0;
int gNotChangingIPAddress = 0;
int gExternalBitfileProgramming = 0;
