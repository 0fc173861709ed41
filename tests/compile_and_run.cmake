# Compiles a program against a built library with another compiler than the build's, then
# runs it; what either prints is shown when it fails.
#   -DCC=... -DFLAGS=a;b -DSOURCE=... -DINCLUDE=DIR -DLIBRARY=.../libquendralxxx.so
#   -DPROGRAM=OUTPUT -P compile_and_run.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

get_filename_component(library_dir ${LIBRARY} DIRECTORY)
run(ignored ${CC} ${FLAGS} -I${INCLUDE} ${SOURCE} -o ${PROGRAM} ${LIBRARY}
    -Wl,-rpath,${library_dir})
run(output ${PROGRAM})
message(STATUS "${CC}: ${output}")
