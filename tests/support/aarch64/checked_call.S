/*
 * int checked_call(void (*fn)(), const uintptr_t args[6], unsigned int_args);
 *
 * Calls fn(args[0], ..., args[5]) with known values in every callee-saved register
 * (x19-x29 and d8-d15, the low halves of v8-v15) and returns a bit mask of those the call
 * changed: bit n for dn (bits 8-15, as on 32-bit ARM), bits 16-26 for x19-x29. 0 means
 * the callee kept the procedure-call standard.
 *
 * Registers that carry no argument are set to garbage first, so that a callee relying on
 * a value it never wrote goes wrong: v0-v7 and v16-v31, x6-x15, and the upper halves of
 * the arguments that are 32-bit ints (bit n of `int_args` for args[n]): the standard
 * leaves the upper 32 bits of such an argument unspecified.
 *
 * Every function here has a landing pad and unwind information, as the library's do, so
 * that the kernel tests run under BTI and a fault inside a kernel unwinds through here.
 */
#include "aarch64/asm.h"

        .section .rodata
        .p2align 3
canaries:
        .irp    n, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29
        .quad   0x0101010101010101 * \n
        .endr
        .irp    n, 8, 9, 10, 11, 12, 13, 14, 15
        .quad   0x0102030405060708 * \n
        .endr

        .text
function checked_call, export=1
        /* Save what the caller expects back: x19-x30 and d8-d15. */
        sign_return_address
        stp     x29, x30, [sp, #-160]!
        .cfi_def_cfa_offset 160
        .cfi_offset x29, -160
        .cfi_offset x30, -152
        stp     x19, x20, [sp, #16]
        .cfi_offset x19, -144
        .cfi_offset x20, -136
        stp     x21, x22, [sp, #32]
        .cfi_offset x21, -128
        .cfi_offset x22, -120
        stp     x23, x24, [sp, #48]
        .cfi_offset x23, -112
        .cfi_offset x24, -104
        stp     x25, x26, [sp, #64]
        .cfi_offset x25, -96
        .cfi_offset x26, -88
        stp     x27, x28, [sp, #80]
        .cfi_offset x27, -80
        .cfi_offset x28, -72
        stp     d8, d9, [sp, #96]
        .cfi_offset d8, -64
        .cfi_offset d9, -56
        stp     d10, d11, [sp, #112]
        .cfi_offset d10, -48
        .cfi_offset d11, -40
        stp     d12, d13, [sp, #128]
        .cfi_offset d12, -32
        .cfi_offset d13, -24
        stp     d14, d15, [sp, #144]
        .cfi_offset d14, -16
        .cfi_offset d15, -8

        mov     x16, x0
        mov     x17, x1
        mov     w15, w2
        adrp    x9, canaries
        add     x9, x9, :lo12:canaries
        ldp     x19, x20, [x9]
        ldp     x21, x22, [x9, #16]
        ldp     x23, x24, [x9, #32]
        ldp     x25, x26, [x9, #48]
        ldp     x27, x28, [x9, #64]
        ldr     x29, [x9, #80]
        ldp     d8, d9, [x9, #88]
        ldp     d10, d11, [x9, #104]
        ldp     d12, d13, [x9, #120]
        ldp     d14, d15, [x9, #136]
        .irp    r, 0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31
        movi    v\r\().16b, #0xa5
        .endr
        .irp    r, 6, 7, 8, 9, 10, 11, 12, 13
        mov     x\r, #0x5a5a
        .endr
        ldp     x0, x1, [x17]
        ldp     x2, x3, [x17, #16]
        ldp     x4, x5, [x17, #32]
        movz    w14, #0xdead, lsl #16
        movk    w14, #0xbeef
        .irp    n, 0, 1, 2, 3, 4, 5
        tbz     w15, #\n, 1f
        bfi     x\n, x14, #32, #32
1:
        .endr
        mov     x14, #0x5a5a
        mov     x15, #0x5a5a
        blr     x16

        /* Compare with the canaries; collect the mask in w0. */
        adrp    x9, canaries
        add     x9, x9, :lo12:canaries
        mov     w0, #0
        .irp    n, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29
        ldr     x10, [x9, #8 * (\n - 19)]
        cmp     x\n, x10
        cset    w11, ne
        orr     w0, w0, w11, lsl #(16 + \n - 19)
        .endr
        .irp    n, 8, 9, 10, 11, 12, 13, 14, 15
        ldr     x10, [x9, #88 + 8 * (\n - 8)]
        fmov    x12, d\n
        cmp     x12, x10
        cset    w11, ne
        orr     w0, w0, w11, lsl #\n
        .endr

        ldp     d14, d15, [sp, #144]
        ldp     d12, d13, [sp, #128]
        ldp     d10, d11, [sp, #112]
        ldp     d8, d9, [sp, #96]
        ldp     x27, x28, [sp, #80]
        ldp     x25, x26, [sp, #64]
        ldp     x23, x24, [sp, #48]
        ldp     x21, x22, [sp, #32]
        ldp     x19, x20, [sp, #16]
        ldp     x29, x30, [sp], #160
        .cfi_def_cfa_offset 0
        .irp    r, x19, x20, x21, x22, x23, x24, x25, x26, x27, x28, x29, x30, d8, d9, d10, d11, d12, d13, d14, d15
        .cfi_restore \r
        .endr
        authenticate_return_address
        ret
endfunc checked_call

/* Two deliberate offenders, to show that the check catches them. */
function clobbers_d9, export=1
        movi    d9, #0
        ret
endfunc clobbers_d9

function clobbers_x21, export=1
        mov     x21, #0
        ret
endfunc clobbers_x21

        .section .note.GNU-stack, "", %progbits
