# The legacy configuration sector's reader over arbitrary bytes.
kx9_fuzz(fuzz_legacy_sector
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_legacy_sector.cpp ${CMAKE_SOURCE_DIR}/tests/cfgsectors/fixtures.cpp
  LIBS kx9_config kx9_platform kx9_frontd_choices kx9_test_values)
