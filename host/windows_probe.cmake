# `jxprobe.exe`: the host's loader and `probe` alone, for the Windows build. The full host
# needs libpng and a renderer; the probe needs only the header-only JSON and CLI libraries,
# taken from the build machine. Their directories are linked into the build tree one by
# one, because adding the machine's whole include directory would put its C library
# headers in front of the cross compiler's own.
set(JX_HEADER_ONLY_ROOT /usr/include CACHE PATH "Directory holding nlohmann/json.hpp and CLI/CLI.hpp")
foreach(probe_header nlohmann/json.hpp CLI/CLI.hpp)
  if(NOT EXISTS ${JX_HEADER_ONLY_ROOT}/${probe_header})
    message(FATAL_ERROR "jxprobe needs ${JX_HEADER_ONLY_ROOT}/${probe_header} (Debian: nlohmann-json3-dev, libcli11-dev)")
  endif()
endforeach()
set(JX_PROBE_INCLUDE ${CMAKE_BINARY_DIR}/probe-include)
file(MAKE_DIRECTORY ${JX_PROBE_INCLUDE})
foreach(probe_dir nlohmann CLI)
  file(CREATE_LINK ${JX_HEADER_ONLY_ROOT}/${probe_dir} ${JX_PROBE_INCLUDE}/${probe_dir} SYMBOLIC)
endforeach()

# The host's pieces that load and drive the module, shared with the Windows timing tool.
set(JX_WINDOWS_HOST_SOURCES
  ${CMAKE_SOURCE_DIR}/host/bounded_input.cpp
  ${CMAKE_SOURCE_DIR}/host/module_loader.cpp
  ${CMAKE_SOURCE_DIR}/host/settings_store.cpp
  ${CMAKE_SOURCE_DIR}/host/settings_fields.cpp
  ${CMAKE_SOURCE_DIR}/host/shade_sample.cpp
  ${CMAKE_SOURCE_DIR}/host/shader_instance.cpp
  ${CMAKE_SOURCE_DIR}/host/host_services.cpp
  ${CMAKE_SOURCE_DIR}/host/output_file.cpp)

add_executable(jxprobe
  ${CMAKE_SOURCE_DIR}/host/probe_main.cpp
  ${CMAKE_SOURCE_DIR}/host/probe.cpp
  ${CMAKE_SOURCE_DIR}/host/command_line.cpp
  ${JX_WINDOWS_HOST_SOURCES})
jx_include_root(host JX_HOST_ROOT)
jx_header_root(sample_channels frame/sample_channels.h JX_SAMPLE_CHANNELS_ROOT)
target_include_directories(jxprobe PRIVATE ${JX_HOST_ROOT} ${JX_SAMPLE_CHANNELS_ROOT} ${JX_PROBE_INCLUDE})
# The settings tables are data: the probe checks a settings file against them.
target_link_libraries(jxprobe PRIVATE jx_abi jxsettings_tables)
target_compile_options(jxprobe PRIVATE ${JX_WARN_FLAGS})
target_compile_definitions(jxprobe PRIVATE JX_TOOL_VERSION="${PROJECT_VERSION}")
target_link_options(jxprobe PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(jxprobe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(jxprobe jxshaders)
