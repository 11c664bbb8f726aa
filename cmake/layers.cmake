# Library layers: velbase_layer(NAME MODULES <stem>... LINKS <target>...) makes one static
# library of the modules (each `stem.h` with an optional `stem.cpp`, named from the source root)
# and records the layer in order, lowest first. velbase_layer_check() adds a build step that
# fails when a file includes a project header of a higher layer or of no layer at all.

set_property(GLOBAL PROPERTY VELBASE_LAYERS "")

function(velbase_layer name)
  cmake_parse_arguments(L "" "" "MODULES;LINKS" ${ARGN})
  set(sources "")
  foreach(stem ${L_MODULES})
    if(EXISTS ${CMAKE_SOURCE_DIR}/${stem}.cpp)
      list(APPEND sources ${CMAKE_SOURCE_DIR}/${stem}.cpp)
    endif()
    if(EXISTS ${CMAKE_SOURCE_DIR}/${stem}.h)
      list(APPEND sources ${CMAKE_SOURCE_DIR}/${stem}.h)
    endif()
  endforeach()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LINKS})
  else()
    # headers only so far
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LINKS})
  endif()
  set_property(GLOBAL APPEND PROPERTY VELBASE_LAYERS ${name})
  set_property(GLOBAL PROPERTY VELBASE_LAYER_${name} ${L_MODULES})
  set_property(GLOBAL APPEND PROPERTY VELBASE_LAYER_SOURCES ${sources})
endfunction()

function(velbase_layer_check)
  get_property(layers GLOBAL PROPERTY VELBASE_LAYERS)
  get_property(sources GLOBAL PROPERTY VELBASE_LAYER_SOURCES)
  set(args "")
  foreach(layer ${layers})
    get_property(modules GLOBAL PROPERTY VELBASE_LAYER_${layer})
    string(REPLACE ";" "," modules "${modules}")
    list(APPEND args "-DLAYER_${layer}=${modules}")
  endforeach()
  string(REPLACE ";" "," order "${layers}")
  set(stamp ${CMAKE_BINARY_DIR}/layer_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DORDER=${order} ${args}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the library's layers"
    VERBATIM)
  add_custom_target(velbase_layer_check ALL DEPENDS ${stamp})
  foreach(layer ${layers})
    add_dependencies(${layer} velbase_layer_check)
  endforeach()
endfunction()
