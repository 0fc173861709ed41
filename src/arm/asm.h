/*
 * Common header of the 32-bit ARM assembly files: the instruction set, the ARM or
 * Thumb-2 state that the compiler was asked for, and function boilerplate.
 */
#ifndef QUENDRAL_ARM_ASM_H
#define QUENDRAL_ARM_ASM_H

        .syntax unified
        .arch   armv7-a
        .fpu    neon
#if defined(__thumb__)
        .thumb
#else
        .arm
#endif

/*
 * function name[, export]: a global function, hidden unless it is exported, with its
 * entry in the unwind table (.ARM.exidx). A function that pushes registers or moves sp
 * says so after its prologue (.save, .vsave, .pad); one that does neither, a leaf that
 * keeps its return address in lr, needs nothing more.
 */
        .macro  function name, export=0
        .p2align 2
        .global \name
        .if     \export == 0
        .hidden \name
        .endif
        .type   \name, %function
#if defined(__thumb__)
        .thumb_func
#endif
\name:
        .fnstart
        .endm

        .macro  endfunc name
        .fnend
        .size   \name, . - \name
        .endm

#endif
