# velmora_embed_text(<target> <symbol> <file>): compiles the text of <file>
# into <target> as `extern const char* const <symbol>` (namespace velmora), so
# shaders ship inside the program and nothing is read from disk at run time.
function(velmora_embed_text target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DIN=${abs} -DOUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_text_run.cmake
    DEPENDS "${abs}" ${CMAKE_SOURCE_DIR}/cmake/embed_text_run.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
