# embed_files(<output.cpp> <namespace> <symbol=path>...)
#
# Turns files into compiled-in data at build time. Each symbol becomes a
# `std::span<const unsigned char>` (and a `std::string_view` named <symbol>_text)
# in <namespace>; the generated source is rebuilt whenever an input changes.
set(_KALMORA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_run.cmake)

function(embed_files output namespace)
  set(pairs ${ARGN})
  set(deps)
  foreach(pair IN LISTS pairs)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 1 path)
    list(APPEND deps ${path})
  endforeach()
  string(REPLACE ";" "|" encoded "${pairs}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNAMESPACE=${namespace} "-DPAIRS=${encoded}"
            -P ${_KALMORA_EMBED_SCRIPT}
    DEPENDS ${deps} ${_KALMORA_EMBED_SCRIPT}
    COMMENT "Embedding ${namespace} data"
    VERBATIM)
endfunction()
