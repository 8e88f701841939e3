# What a failed queue send does, per program.
target_sources(kx9_frontd_choices INTERFACE ${CMAKE_CURRENT_LIST_DIR}/serializer_ipc_frontd.cpp)
target_sources(kx9_portald_choices INTERFACE ${CMAKE_CURRENT_LIST_DIR}/serializer_ipc_portald.cpp)
