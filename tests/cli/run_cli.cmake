# Runs velmora-cli with ARGS (a ;-list) and checks its exit code, and either
# its standard output against EXPECTED_FILE or its standard error against
# EXPECTED_STDERR.
execute_process(
  COMMAND ${CLI} ${ARGS}
  RESULT_VARIABLE code
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT code EQUAL EXPECTED_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXPECTED_CODE}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECTED_FILE)
  file(READ ${EXPECTED_FILE} expected)
  if(NOT out STREQUAL expected)
    message(FATAL_ERROR "standard output differs from ${EXPECTED_FILE}:\n${out}")
  endif()
endif()
if(DEFINED EXPECTED_STDERR)
  if(NOT err STREQUAL "${EXPECTED_STDERR}\n")
    message(FATAL_ERROR "standard error was:\n${err}")
  endif()
endif()
