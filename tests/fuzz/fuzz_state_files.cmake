# The control tool's readers of the unit's state files: every reading command of kx9sim over a
# state file with arbitrary bytes at an arbitrary place (the tool's own sources, main renamed).
file(GLOB kx9sim_sources ${CMAKE_SOURCE_DIR}/platform/kx9sim/*.cpp)
kx9_fuzz(fuzz_state_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_state_files.cpp ${kx9sim_sources}
  LIBS kx9_standin kx9_platform)
target_compile_definitions(fuzz_state_files PRIVATE main=Kx9simMain)
