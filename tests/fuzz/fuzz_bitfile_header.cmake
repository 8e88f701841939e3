# The bitfile header parsers over arbitrary bytes: the loader's (through a file, as it reads one),
# the CPLD accelerator's, and the simulated unit's.
kx9_fuzz(fuzz_bitfile_header SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_bitfile_header.cpp
  LIBS kx9_features qrb6projects kx9_platform kx9_frontd_choices kx9_test_values)
