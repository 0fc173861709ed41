# Checks an AArch64 library built with -mbranch-protection, as Android builds arm64 code:
#   the GNU property note that marks it for BTI (BTI=ON) and PAC (PAC=ON), which the linker
#   writes only when every object linked in carries it (a start file or a libgcc member
#   without it drops it for the whole library), and a BTI landing pad at the start of every
#   kernel and exported function, since callers reach them through pointers: one without
#   dies with SIGILL where the loader guards the library's pages.
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

run(notes ${READELF} -n ${LIBRARY})
set(features)
if(BTI)
  list(APPEND features BTI)
endif()
if(PAC)
  list(APPEND features PAC)
endif()
list(JOIN features ", " features)
if(NOT notes MATCHES "[Aa][Aa]rch64 feature: ${features}\n")
  message(FATAL_ERROR "the library is not marked for ${features}:\n${notes}")
endif()
message(STATUS "property note: AArch64 feature: ${features}")

if(NOT BTI)
  return()
endif()
run(symbols ${NM} --defined-only ${LIBRARY})
# The kernels, and the drop-in's C++ or libquendral's C functions.
string(REGEX MATCHALL "[0-9a-f]+ [Tt] (convert[0-9a-z]+to[0-9a-z_]*_neon|_Z[0-9]+quendralxxx[0-9]*[A-Za-z_]*|quendral_[a-z_]+)\n"
  entries "${symbols}")
list(LENGTH entries count)
if(count LESS 4)
  message(FATAL_ERROR "kernels or exported functions missing:\n${symbols}")
endif()
run(disassembly ${OBJDUMP} -d ${LIBRARY})
foreach(entry IN LISTS entries)
  string(REGEX REPLACE ".* [Tt] |\n" "" name "${entry}")
  # GNU objdump says "bti c" (or "paciasp", which lands a call too); llvm-objdump without
  # the BTI feature says "hint #34".
  if(NOT disassembly MATCHES "<${name}>:\n[^\n]*\t(bti[ \t]+c|paciasp|hint[ \t]+#(34|25))")
    message(FATAL_ERROR "${name} does not begin with a BTI landing pad")
  endif()
  message(STATUS "${name}: BTI landing pad")
endforeach()
