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

/* function name[, export]: a global function, hidden unless it is exported. */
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
        .endm

        .macro  endfunc name
        .size   \name, . - \name
        .endm

#endif
