# The x86 streaming kernels as built: every kernel that kernels.h declares with streaming
# stores (a name ending in _streaming) must be in the library and store with non-temporal
# moves (movnt*, vmovnt*), in its own code or in a function of the library that it calls
# or jumps to, and the kernel sets' fence must hold an sfence. Their output is the same
# with ordinary stores, so no kernel test sees a streaming kernel that lost its streaming
# stores, or a fence that orders nothing.
#   -DOBJDUMP=... -DLIBRARY=... -DKERNELS_H=... -P check_streaming_stores.cmake
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

file(READ ${KERNELS_H} header)
string(REGEX MATCHALL "(convert_rows_kernel|split_row_kernel|merge_row_kernel) [a-z0-9_]+_streaming" declared
  "${header}")
list(TRANSFORM declared REPLACE "^[a-z_]+ " "")
if(NOT declared)
  message(FATAL_ERROR "no streaming kernel declared in ${KERNELS_H}")
endif()

# The library's functions, one block each: "0000000000005b70 <name>:" and its lines.
run(disassembly ${OBJDUMP} -d --no-show-raw-insn ${LIBRARY})
string(REPLACE ";" "," disassembly "${disassembly}")
string(REGEX REPLACE "\n\n+" ";" blocks "${disassembly}")
foreach(block IN LISTS blocks)
  if(block MATCHES "^\n?[0-9a-f]+ <([^>]+)>:")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
    set(code_${key} "${block}")
  endif()
endforeach()

# Whether `name`, or a library function it reaches by calls and jumps, holds `instruction`.
function(reaches out name instruction)
  set(queue ${name})
  set(seen)
  while(queue)
    list(POP_FRONT queue function)
    string(MAKE_C_IDENTIFIER "${function}" key)
    if(function IN_LIST seen OR NOT DEFINED code_${key})
      continue()
    endif()
    list(APPEND seen ${function})
    if(code_${key} MATCHES "\t${instruction}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    # GNU objdump writes "call   faa0 <f>", llvm-objdump (the clang presets') "callq\t0xfaa0 <f>".
    string(REGEX MATCHALL "\t(call|j[a-z]+)q?[ \t]+(0x)?[0-9a-f]+ <[^>+]+" targets "${code_${key}}")
    list(TRANSFORM targets REPLACE ".*<" "")
    list(APPEND queue ${targets})
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(faults "")
foreach(kernel IN LISTS declared)
  string(MAKE_C_IDENTIFIER "${kernel}" key)
  if(NOT DEFINED code_${key})
    string(APPEND faults "  ${kernel}: not in the library\n")
    continue()
  endif()
  reaches(streams ${kernel} "v?movnt")
  if(NOT streams)
    string(APPEND faults "  ${kernel}: no non-temporal store (movnt*)\n")
  endif()
endforeach()
if(NOT DEFINED code_quendral_x86_store_fence)
  string(APPEND faults "  quendral_x86_store_fence: not in the library\n")
elseif(NOT code_quendral_x86_store_fence MATCHES "\tsfence")
  string(APPEND faults "  quendral_x86_store_fence: no sfence\n")
endif()
if(faults)
  message(FATAL_ERROR "in ${LIBRARY}:\n${faults}")
endif()
list(LENGTH declared count)
message(STATUS "${count} streaming kernels store non-temporally; the fence is an sfence")
