/*
 * int bti_probe(void);   returns 1
 *
 * A leaf in a shared library of its own, linked as the library is, whose second
 * instruction is no landing pad: the branch-protection tests call it there through a
 * pointer, which must fault once the loader has guarded the library's pages.
 */
#include "aarch64/asm.h"

        .text
function bti_probe, export=1
        mov     w0, #1
        ret
endfunc bti_probe

        .section .note.GNU-stack, "", %progbits
