kx9_fuzz(fuzz_memory_deserializer
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_memory_deserializer.cpp
  LIBS params kx9_frontd_choices kx9_test_values)
