# The flash record reader over arbitrary bytes: a walk must end cleanly and never read outside
# its area.
kx9_fuzz(fuzz_flash_deserializer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_flash_deserializer.cpp
  LIBS pantry_config kx9_platform kx9_frontd_choices kx9_test_values)
