# The configuration load at start over a whole sector pair and the legacy sector of a simulated
# unit: detection, odometers, entries and the fallbacks.
kx9_fuzz(fuzz_cfg_sectors
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_cfg_sectors.cpp ${CMAKE_SOURCE_DIR}/tests/cfgsectors/fixtures.cpp
  LIBS kx9_config kx9_platform kx9_frontd_choices kx9_test_values)
