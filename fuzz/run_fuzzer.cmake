# A bounded libFuzzer run: starts from the committed seeds (read only) with a fresh
# scratch corpus, on one worker, for QUENDRAL_FUZZ_SECONDS seconds: by default 60 in CI
# (CI=true) and 15 elsewhere, so that a local scripts/test.sh stays short.
#   cmake -DFUZZER=... -DSEEDS=... -DWORK=... -P run_fuzzer.cmake
if(DEFINED ENV{QUENDRAL_FUZZ_SECONDS})
  set(seconds $ENV{QUENDRAL_FUZZ_SECONDS})
elseif("$ENV{CI}" STREQUAL "true")
  set(seconds 60)
else()
  set(seconds 15)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
message(STATUS "fuzzing for ${seconds} s")
execute_process(
  COMMAND ${FUZZER} -max_total_time=${seconds} -print_final_stats=1
          -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  # The machine that ran it may be gone by the time someone reads the log.
  file(GLOB failed ${WORK}/artifacts/*)
  foreach(input IN LISTS failed)
    file(READ ${input} bytes HEX)
    message(STATUS "failing input ${input}, hex: ${bytes}")
  endforeach()
  message(FATAL_ERROR "the fuzzer failed (exit code ${rc}); rerun an input with ${FUZZER} FILE")
endif()
