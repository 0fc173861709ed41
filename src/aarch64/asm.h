/*
 * Common header of the AArch64 assembly files: the instruction set, function boilerplate
 * with its unwind information and landing pad, and the GNU property note.
 *
 * Built with -mbranch-protection (as Android builds arm64 code), every function begins
 * with a BTI landing pad, since callers reach functions through pointers (the plane
 * walker its kernels, the tests their callees), and every object carries the property
 * note that says so: the linker marks the library for BTI only when all of its objects
 * carry the note. PAC is declared too when the build signs return addresses; a function
 * that keeps its return address on the stack signs it with sign_return_address.
 */
#ifndef QUENDRAL_AARCH64_ASM_H
#define QUENDRAL_AARCH64_ASM_H

        .arch   armv8-a

#if defined(__ARM_FEATURE_BTI_DEFAULT) && __ARM_FEATURE_BTI_DEFAULT
#define QUENDRAL_BTI 1
#else
#define QUENDRAL_BTI 0
#endif
#if defined(__ARM_FEATURE_PAC_DEFAULT) && __ARM_FEATURE_PAC_DEFAULT
#define QUENDRAL_PAC 1
#else
#define QUENDRAL_PAC 0
#endif

#if QUENDRAL_BTI || QUENDRAL_PAC
        .pushsection .note.gnu.property, "a"
        .p2align 3
        .word   4                       /* name size */
        .word   16                      /* descriptor size */
        .word   5                       /* NT_GNU_PROPERTY_TYPE_0 */
        .asciz  "GNU"
        .word   0xc0000000              /* GNU_PROPERTY_AARCH64_FEATURE_1_AND */
        .word   4
        .word   QUENDRAL_BTI | (QUENDRAL_PAC << 1)      /* BTI 1, PAC 2 */
        .word   0
        .popsection
#endif

/*
 * function name[, export[, align]]: a global function, hidden unless it is exported, that
 * starts with its landing pad (hint space: a no-op on cores without BTI). The unwind
 * information starts here too; a leaf that keeps its return address in x30 and leaves sp
 * alone needs nothing more, the others describe their frame with .cfi_ directives.
 */
        .macro  function name, export=0, align=2
        .p2align \align
        .global \name
        .if     \export == 0
        .hidden \name
        .endif
        .type   \name, %function
\name:
        .cfi_startproc
#if QUENDRAL_BTI
        hint    #34                     /* bti c */
#endif
        .endm

        .macro  endfunc name
        .cfi_endproc
        .size   \name, . - \name
        .endm

/*
 * Return-address signing for a function that saves x30, where the build asks for it:
 * sign_return_address before x30 is saved, authenticate_return_address after it is
 * restored (hint space: no-ops on cores without PAC).
 */
        .macro  sign_return_address
#if QUENDRAL_PAC
        hint    #25                     /* paciasp */
        .cfi_negate_ra_state
#endif
        .endm

        .macro  authenticate_return_address
#if QUENDRAL_PAC
        hint    #29                     /* autiasp */
        .cfi_negate_ra_state
#endif
        .endm

#endif
