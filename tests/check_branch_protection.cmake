# The AArch64 kernels assembled with -mbranch-protection=standard, as Android builds
# arm64 code. The object must carry the BTI and PAC property note (without it the linker
# drops branch protection for the whole library), and every kernel must begin with a
# BTI landing pad, since the plane walker calls kernels through pointers: a kernel
# without one dies with SIGILL on a device that enforces BTI.
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

set(target_flag)
if(TARGET)
  set(target_flag --target=${TARGET})
endif()
run(ignored ${ASM} ${target_flag} -mbranch-protection=standard -c ${SOURCE} -o ${OBJECT})

run(notes ${READELF} -n ${OBJECT})
if(NOT notes MATCHES "[Aa][Aa]rch64 feature: BTI, PAC")
  message(FATAL_ERROR "no BTI and PAC property note in ${OBJECT}:\n${notes}")
endif()

run(symbols ${NM} --defined-only ${OBJECT})
string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z0-9_]+" kernels "${symbols}")
if(NOT kernels)
  message(FATAL_ERROR "no kernels in ${OBJECT}")
endif()
run(disassembly ${OBJDUMP} -d ${OBJECT})
foreach(kernel IN LISTS kernels)
  string(REGEX REPLACE ".* T " "" name "${kernel}")
  # GNU objdump says "bti c"; llvm-objdump without the BTI feature says "hint #34".
  if(NOT disassembly MATCHES "<${name}>:\n[^\n]*\t(bti[ \t]+c|hint[ \t]+#34)")
    message(FATAL_ERROR "${name} does not begin with a BTI landing pad")
  endif()
  message(STATUS "${name}: BTI landing pad")
endforeach()
