# What the static archive needs: every symbol its objects leave undefined that no object
# of it defines must be none of a C++ run time's (mangled names such as operator new,
# __cxa_*, __gxx_personality*, the unwinder's _Unwind_*); they are listed. A C program
# linked with it (PROGRAM) must need at run time what a C program of the build that uses
# no library (PLAIN_PROGRAM) needs, the C library among it; a sanitizer build needs the
# sanitizer's run time besides, and its objects call the sanitizer.
#   -DARCHIVE=libquendral.a -DPROGRAM=... -DPLAIN_PROGRAM=... -DNM=... -DREADELF=...
#   -P check_static_library.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

# POSIX format: "name type [value size]" per symbol, "archive[member]:" before each member.
run(symbols ${NM} -P ${ARCHIVE})
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(defined)
set(undefined)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^ ]+) ([A-Za-z])( |$)")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(type ${CMAKE_MATCH_2})
  if(type STREQUAL "U")
    list(APPEND undefined ${name})
  elseif(NOT type MATCHES "^[wv]$")  # weak undefined: defines nothing
    list(APPEND defined ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES undefined)
set(needed)
foreach(name IN LISTS undefined)
  if(name IN_LIST defined OR name MATCHES "^__(asan|ubsan|tsan|sanitizer)_")
    continue()
  endif()
  if(name MATCHES "^(_Z|__cxa_|__gxx_|_Unwind_|__cxx)")
    message(FATAL_ERROR "the archive needs ${name}, of a C++ run time")
  endif()
  list(APPEND needed ${name})
endforeach()
list(SORT needed)
list(JOIN needed ", " list)
message(STATUS "the archive needs: ${list}")

function(needed_libraries program out)
  run(dynamic ${READELF} -d ${program})
  string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" libraries "${dynamic}")
  list(FILTER libraries EXCLUDE REGEX "\\[lib(a|ub|t|l)san\\.so")
  string(REGEX REPLACE "Shared library: \\[([^]]*)\\]" "\\1" libraries "${libraries}")
  set(${out} "${libraries}" PARENT_SCOPE)
endfunction()
needed_libraries(${PROGRAM} with_archive)
needed_libraries(${PLAIN_PROGRAM} without)
if(NOT "libc.so.6" IN_LIST without)
  message(FATAL_ERROR "a C program without the archive needs: ${without}")
endif()
if(NOT with_archive STREQUAL without)
  message(FATAL_ERROR "a C program linked with the archive needs ${with_archive}; without it, ${without}")
endif()
message(STATUS "a C program linked with the archive needs what one without it does: ${without}")
