// frontd's start-up modes, chosen by its main from the argument count (0 until it sets them): the
// FPGA is not programmed, the IP settings are not changed, the FPGA is programmed with the
// external programmer.
#pragma once

extern int gNotProgrammingXilinx;
extern int gNotChangingIPAddress;
extern int gExternalBitfileProgramming;
