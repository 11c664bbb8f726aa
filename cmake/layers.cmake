# Code layers: code_layer(NAME MODULES <stem>... LINKS <target>...) makes one static library of
# the modules (each `stem.h` with an optional `stem.cpp`, named from the source root). A layer
# builds on the layers it links and on theirs, nothing else. code_layer_check() adds a build step
# that fails when a module includes a project header of a layer it does not build on, or of no
# layer at all. Both bodies, velbase and velmark, are layers of one list.

set_property(GLOBAL PROPERTY CODE_LAYERS "")

function(code_layer name)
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
  # the layers below: those it links, and theirs
  get_property(layers GLOBAL PROPERTY CODE_LAYERS)
  set(below "")
  foreach(link ${L_LINKS})
    if(link IN_LIST layers)
      get_property(under GLOBAL PROPERTY CODE_LAYER_BELOW_${link})
      list(APPEND below ${link} ${under})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL APPEND PROPERTY CODE_LAYERS ${name})
  set_property(GLOBAL PROPERTY CODE_LAYER_${name} ${L_MODULES})
  set_property(GLOBAL PROPERTY CODE_LAYER_BELOW_${name} ${below})
  set_property(GLOBAL APPEND PROPERTY CODE_LAYER_SOURCES ${sources})
endfunction()

function(code_layer_check)
  get_property(layers GLOBAL PROPERTY CODE_LAYERS)
  get_property(sources GLOBAL PROPERTY CODE_LAYER_SOURCES)
  set(args "")
  foreach(layer ${layers})
    get_property(modules GLOBAL PROPERTY CODE_LAYER_${layer})
    get_property(below GLOBAL PROPERTY CODE_LAYER_BELOW_${layer})
    string(REPLACE ";" "," modules "${modules}")
    string(REPLACE ";" "," below "${below}")
    list(APPEND args "-DLAYER_${layer}=${modules}" "-DBELOW_${layer}=${below}")
  endforeach()
  string(REPLACE ";" "," order "${layers}")
  # the arguments go through a file: the command line of both bodies' modules is long
  set(arg_file ${CMAKE_BINARY_DIR}/layer_check_args.cmake)
  set(text "")
  foreach(arg ${args})
    string(REGEX REPLACE "^-D([^=]+)=(.*)$" "set(\\1 \"\\2\")\n" line "${arg}")
    string(APPEND text "${line}")
  endforeach()
  file(WRITE ${arg_file} "set(ORDER \"${order}\")\n${text}")
  set(stamp ${CMAKE_BINARY_DIR}/layer_check.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DARGS_FILE=${arg_file}
            -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${arg_file} ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake
    COMMENT "Checking the code's layers"
    VERBATIM)
  add_custom_target(code_layer_check ALL DEPENDS ${stamp})
  foreach(layer ${layers})
    add_dependencies(${layer} code_layer_check)
  endforeach()
endfunction()
