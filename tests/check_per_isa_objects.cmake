# The objects of a library build without inlining (-O0), checked for code that the linker
# could share between instruction sets: a weak definition (an inline function or template
# with external linkage, a static member) in a file compiled for one instruction set, that
# another object defines as well. The linker keeps one of them for every caller, so a
# baseline caller, or an AVX2 kernel, can end up running AVX-512 instructions.
#   -DNM=... -DISA_OBJECTS=a.o|b.o -DOTHER_OBJECTS=c.o|d.o -P check_per_isa_objects.cmake
include(${CMAKE_CURRENT_LIST_DIR}/run_command.cmake)

# The weak symbols an object defines (nm types W, V and u), one per line in `out`.
function(weak_definitions out object)
  run(symbols ${NM} --defined-only ${object})
  string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
  set(weak)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* +[WVu] (.+)$")
      list(APPEND weak "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${weak}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" isa_objects "${ISA_OBJECTS}")
string(REPLACE "|" ";" other_objects "${OTHER_OBJECTS}")
list(LENGTH isa_objects isa_count)
if(isa_count LESS 2)
  message(FATAL_ERROR "expected the objects of at least two instruction sets: ${isa_objects}")
endif()

# Each weak symbol of a per-instruction-set object is remembered with its object; any
# later object that defines it again is an offence.
set(shared "")
foreach(object IN LISTS isa_objects other_objects)
  list(FIND isa_objects ${object} isa_index)
  weak_definitions(weak ${object})
  foreach(symbol IN LISTS weak)
    string(MAKE_C_IDENTIFIER "${symbol}" key)
    if(DEFINED seen_${key})
      string(APPEND shared "  ${symbol}\n    in ${seen_${key}}\n    and ${object}\n")
    elseif(NOT isa_index EQUAL -1)
      set(seen_${key} ${object})
    endif()
  endforeach()
endforeach()
if(shared)
  message(FATAL_ERROR "weak definitions shared with a file compiled per instruction set:\n${shared}")
endif()
message(STATUS "no weak definition of ${isa_count} per-instruction-set objects is defined twice")
