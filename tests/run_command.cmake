# Included by the -P scripts that check built files.
# run(VAR COMMAND...): runs the command and sets VAR to what it printed on stdout; a
# command that fails stops the script with what it printed on stderr and stdout.
function(run out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${err}${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
