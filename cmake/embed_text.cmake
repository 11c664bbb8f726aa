# Compiles a text file into the program, byte for byte (line ends included).
#
# Included: embed_text(TARGET FILE HEADER NAMESPACE NAME) adds to TARGET a source generated at
# build time that defines `NAMESPACE::NAME`, a `const std::string_view` declared in HEADER,
# holding the bytes of FILE (relative to the source root). The source is made again whenever FILE
# changes.
# Run with -P (by that build step): writes the source; INPUT, OUTPUT, HEADER, NAMESPACE and NAME.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${INPUT} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # every byte as a \xHH escape: no character of the text can end an escape early or need one
  set(per_line 256) # hex digits: 128 bytes a line
  set(body "")
  set(at 0)
  while(at LESS hex_length)
    string(SUBSTRING "${hex}" ${at} ${per_line} part)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" part "${part}")
    string(APPEND body "    \"${part}\"\n")
    math(EXPR at "${at} + ${per_line}")
  endwhile()
  if(size EQUAL 0)
    set(body "    \"\"\n")
  endif()
  get_filename_component(file_name ${INPUT} NAME)
  file(WRITE ${OUTPUT}
    "// Made by cmake/embed_text.cmake from ${file_name} (${size} bytes); edit that file.\n"
    "#include \"${HEADER}\"\n\n"
    "namespace ${NAMESPACE} {\n\n"
    "constinit const std::string_view ${NAME}{\n${body}    , ${size}};\n\n"
    "} // namespace ${NAMESPACE}\n")
  return()
endif()

function(embed_text target file header namespace name)
  set(output ${CMAKE_BINARY_DIR}/embedded/${name}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/${file} -DOUTPUT=${output}
            -DHEADER=${header} -DNAMESPACE=${namespace} -DNAME=${name}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${CMAKE_SOURCE_DIR}/${file} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
