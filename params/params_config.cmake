# The configuration-index table is shared by both programs and joins the params library.
target_sources(params PRIVATE ${CMAKE_CURRENT_LIST_DIR}/config_index.cpp)

# frontd's configuration objects, its in-process configuration access and the front panel's
# parameter objects (the active configuration and the manager, which drive the hardware features,
# are in kx9_frontd). portald has no configuration objects and a configuration access of its own
# (a message-queue client), so these live in a library of their own that only frontd links.
set(kx9_config_dir ${CMAKE_SOURCE_DIR}/child/kx9/config)
add_library(params_config STATIC
  ${CMAKE_CURRENT_LIST_DIR}/config_access_kx9.cpp
  ${CMAKE_CURRENT_LIST_DIR}/param.cpp
  ${CMAKE_CURRENT_LIST_DIR}/param_numeric.cpp
  ${CMAKE_CURRENT_LIST_DIR}/param_enum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/param_octets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/param_string.cpp
  ${kx9_config_dir}/config_kx9.cpp
  ${kx9_config_dir}/config_data.cpp
  ${kx9_config_dir}/config_kx9v2.cpp
)
target_link_libraries(params_config PUBLIC params pantry_config kx9_platform)
