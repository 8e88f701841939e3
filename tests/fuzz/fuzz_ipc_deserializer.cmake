kx9_fuzz(fuzz_ipc_deserializer SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ipc_deserializer.cpp
         LIBS pantry_config kx9_portald_choices kx9_test_values)
