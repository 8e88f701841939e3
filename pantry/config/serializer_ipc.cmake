# What a failed queue send does, per program.
target_sources(kx9_frontd_choice_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/serializer_ipc_frontd.cpp)
target_sources(kx9_portald_choice_objects PRIVATE ${CMAKE_CURRENT_LIST_DIR}/serializer_ipc_portald.cpp)
target_link_libraries(kx9_frontd_choices INTERFACE pantry_config)
target_link_libraries(kx9_portald_choices INTERFACE pantry_config)
