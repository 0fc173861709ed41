# Compiles a C program against the built library with another compiler than the build's,
# then runs it; what either prints is shown when it fails.
#   -DCC=... -DFLAGS=a;b -DSOURCE=... -DINCLUDE=DIR -DLIBRARY=.../libquendralxxx.so
#   -DPROGRAM=OUTPUT -P compile_and_run.cmake
get_filename_component(library_dir ${LIBRARY} DIRECTORY)
foreach(step IN ITEMS compile run)
  if(step STREQUAL "compile")
    set(command ${CC} ${FLAGS} -I${INCLUDE} ${SOURCE} -o ${PROGRAM} -L${library_dir}
                -lquendralxxx -Wl,-rpath,${library_dir})
  else()
    set(command ${PROGRAM})
  endif()
  execute_process(COMMAND ${command} OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}")
  endif()
endforeach()
message(STATUS "${CC}: ${out}")
