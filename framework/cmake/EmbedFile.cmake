# Turns one file into a C++ source holding its bytes, at build time.
#   fw_embed_file(<output.cpp> <input> <namespace> <symbol>)
# defines `std::span<const uint8_t> <namespace>::<symbol>()`.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE "${OUTPUT}.tmp"
    "#include <cstdint>\n#include <span>\nnamespace ${NAMESPACE} {\n"
    "static const uint8_t k_bytes[] = {${bytes}};\n"
    "std::span<const uint8_t> ${SYMBOL}() { return k_bytes; }\n}\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

set(FW_EMBED_FILE_SCRIPT ${CMAKE_CURRENT_LIST_FILE} CACHE INTERNAL "")
function(fw_embed_file output input namespace symbol)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${namespace}
            -DSYMBOL=${symbol} -P ${FW_EMBED_FILE_SCRIPT}
    DEPENDS ${input} ${FW_EMBED_FILE_SCRIPT}
    COMMENT "Embedding ${input}")
endfunction()
