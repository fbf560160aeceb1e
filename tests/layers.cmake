# The layers hold: each case preprocesses one include with the include directories a
# target's own sources get. An allowed include must compile; a forbidden one must fail
# for want of the file, which shows the include root, not some other error, refused it.
set(JX_LAYER_CHECK_DIR ${CMAKE_BINARY_DIR}/layer-check)
file(MAKE_DIRECTORY ${JX_LAYER_CHECK_DIR})

function(jx_layer_check target verdict header)
  add_test(NAME "Layers.${target}_${verdict}_${header}"
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
      "-I$<JOIN:$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>,;-I>"
      -include ${header} -x c++ /dev/null
    COMMAND_EXPAND_LISTS
    WORKING_DIRECTORY ${JX_LAYER_CHECK_DIR})
  if(verdict STREQUAL "forbids")
    set_tests_properties("Layers.${target}_${verdict}_${header}" PROPERTIES
      PASS_REGULAR_EXPRESSION "No such file or directory|file not found")
  endif()
endfunction()

jx_layer_check(jx_noise     allows  noise/fractal.h)
jx_layer_check(jx_noise     forbids frame/shader_handler.h)
jx_layer_check(jx_noise     forbids shading/projection.h)
jx_layer_check(jx_noise     forbids platform/portable_trig.h)
jx_layer_check(jx_platform  allows  platform/portable_trig.h)
jx_layer_check(jx_platform  forbids noise/math_helpers.h)
jx_layer_check(jx_frame     allows  frame/panel_frame.h)
jx_layer_check(jx_frame     forbids shading/projection.h)
jx_layer_check(jx_frame     forbids shaders/brick2/brick2.h)
jx_layer_check(jx_shading   allows  shading/surface_adjust_controls.h)
jx_layer_check(jx_shading   forbids shaders/noise2/noise2.h)
jx_layer_check(jx_shaders   allows  shaders/brick2/brick2.h)
jx_layer_check(jx_shaders   forbids host/shader_instance.h)
jx_layer_check(jxhost       allows  frame/plugin_abi.h)
jx_layer_check(jxhost       forbids frame/shader_handler.h)
jx_layer_check(jxhost       forbids frame/panel_frame.h)
jx_layer_check(jxhost       forbids noise/noise.h)
jx_layer_check(jxhost       forbids shaders/brick2/brick2.h)
