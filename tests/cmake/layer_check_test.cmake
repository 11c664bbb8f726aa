# The layer check on small planted trees: a clean one passes; an include that reaches up, one
# across to a layer not built on, and one of a header in no layer each fail with their line.
# Run with -P: CHECK (the check script) and WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)

function(plant name)
  file(REMOVE_RECURSE ${WORK}/${name})
  # low <- mid, low <- side; top builds on mid only
  file(WRITE ${WORK}/${name}/velbase/low/a.h "#pragma once\n")
  file(WRITE ${WORK}/${name}/velbase/mid/b.h "#include \"velbase/low/a.h\"\n")
  file(WRITE ${WORK}/${name}/velbase/side/c.h "#include \"velbase/low/a.h\"\n")
  file(WRITE ${WORK}/${name}/velmark/top/d.cpp "#include \"velbase/mid/b.h\"\n#include <vector>\n")
  file(WRITE ${WORK}/${name}/args.cmake
    "set(ORDER \"low,mid,side,top\")\n"
    "set(LAYER_low \"velbase/low/a\")\nset(BELOW_low \"\")\n"
    "set(LAYER_mid \"velbase/mid/b\")\nset(BELOW_mid \"low\")\n"
    "set(LAYER_side \"velbase/side/c\")\nset(BELOW_side \"low\")\n"
    "set(LAYER_top \"velmark/top/d\")\nset(BELOW_top \"mid,low\")\n")
endfunction()

function(expect name file line want)
  if(file)
    file(APPEND ${WORK}/${name}/${file} "${line}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${name}
                          -DARGS_FILE=${WORK}/${name}/args.cmake -P ${CHECK}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  if(want STREQUAL "pass")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: the clean tree failed the check:\n${err}")
    endif()
  elseif(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed")
  else()
    string(REGEX REPLACE "[ \n\t]+" " " flat "${err}")
    string(FIND "${flat}" "${want}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: the check failed without \"${want}\":\n${err}")
    endif()
  endif()
endfunction()

plant(clean)
expect(clean "" "" pass)
plant(up)
expect(up velbase/low/a.h "#include \"velbase/mid/b.h\""
       "velbase/low/a.h (low) includes velbase/mid/b.h of mid, which it does not build on")
plant(across)
expect(across velbase/side/c.h "#include \"velbase/mid/b.h\""
       "velbase/side/c.h (side) includes velbase/mid/b.h of mid, which it does not build on")
plant(body)
expect(body velbase/mid/b.h "#include \"velmark/top/d.h\""
       "velbase/mid/b.h (mid) includes velmark/top/d.h of top, which it does not build on")
plant(stray)
expect(stray velmark/top/d.cpp "#include \"velmark/loose/e.h\""
       "velmark/top/d.cpp includes velmark/loose/e.h, which belongs to no layer")
