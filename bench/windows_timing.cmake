# `jx_module_timing.exe`: the module timing tool for the Windows build, run under Wine
# against the DLL, with the host's loader and instances as the probe has them.
add_executable(jx_module_timing ${CMAKE_SOURCE_DIR}/bench/module_timing/module_timing.cpp ${JX_WINDOWS_HOST_SOURCES})
jx_include_root(host JX_HOST_ROOT)
# bounded_input.h takes nlohmann/json from the probe's header-only include directory.
target_include_directories(jx_module_timing PRIVATE ${JX_HOST_ROOT} ${JX_PROBE_INCLUDE})
target_link_libraries(jx_module_timing PRIVATE jx_abi jxsettings_tables)
target_compile_options(jx_module_timing PRIVATE ${JX_WARN_FLAGS})
target_link_options(jx_module_timing PRIVATE -static -static-libgcc -static-libstdc++)
set_target_properties(jx_module_timing PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(jx_module_timing jxshaders)
