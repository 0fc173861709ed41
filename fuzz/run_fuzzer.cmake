# A bounded libFuzzer run for CI: starts from the committed seeds (read only) with a fresh
# scratch corpus, for QUENDRAL_FUZZ_SECONDS (60 by default) on one worker.
#   cmake -DFUZZER=... -DSEEDS=... -DWORK=... -P run_fuzzer.cmake
set(seconds 60)
if(DEFINED ENV{QUENDRAL_FUZZ_SECONDS})
  set(seconds $ENV{QUENDRAL_FUZZ_SECONDS})
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
set(args -max_total_time=${seconds} -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/)
if("$ENV{CI}" STREQUAL "true")
  # No one watches a CI log live: no progress lines, only the result and the statistics.
  list(APPEND args -print_pcs=0 -verbosity=0 -reload=0)
endif()
execute_process(COMMAND ${FUZZER} ${args} ${WORK}/corpus ${SEEDS} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(GLOB crashes ${WORK}/artifacts/*)
  foreach(crash IN LISTS crashes)
    file(READ ${crash} bytes HEX)
    message(STATUS "input that failed, ${crash} (hex): ${bytes}")
  endforeach()
  message(FATAL_ERROR "the fuzzer failed (exit code ${rc}); replay with: ${FUZZER} <input>")
endif()
