/*
 * int checked_call(void (*fn)(), const uint32_t args[6], unsigned int_args);
 *
 * `int_args` (which arguments are ints) matters only on AArch64: here every argument is
 * a 32-bit word.
 *
 * Calls fn(args[0], ..., args[5]) with known values in every callee-saved register
 * (r4-r11, d8-d15) and returns a bit mask of those the call changed: bits 0-7 for
 * r4-r11, bits 8-15 for d8-d15. 0 means the callee kept the procedure-call standard.
 *
 * Registers that carry no argument are set to garbage first, so that a callee relying on
 * a value it never wrote goes wrong: r12, d0-d7 and d16-d31. The callee is reached
 * through lr (blx lr), so that no register of its own holds its address.
 *
 * Every function here has unwind information, as the library's do, so that a fault inside
 * a kernel unwinds through here.
 */
#include "arm/asm.h"

        .text
        .p2align 3
canaries:
        .quad   0x0808080808080808, 0x0909090909090909, 0x0a0a0a0a0a0a0a0a
        .quad   0x0b0b0b0b0b0b0b0b, 0x0c0c0c0c0c0c0c0c, 0x0d0d0d0d0d0d0d0d
        .quad   0x0e0e0e0e0e0e0e0e, 0x0f0f0f0f0f0f0f0f
        .word   0x44444444, 0x55555555, 0x66666666, 0x77777777
        .word   0x88888888, 0x99999999, 0xaaaaaaaa, 0xbbbbbbbb

        /* Compare a core register with the next canary word (r12 walks the words). */
        .macro check_r reg, bit
        ldr             r1, [r12], #4
        cmp             \reg, r1
        it              ne
        orrne           r0, r0, #\bit
        .endm

        /* Compare a double register with its canary (held in d16-d23). */
        .macro check_d reg, canary, bit
        veor            d0, \reg, \canary
        vmov            r1, r2, d0
        orrs            r1, r1, r2
        it              ne
        orrne           r0, r0, #\bit
        .endm

function checked_call, export=1
        push            {r4-r11, lr}
        .save           {r4-r11, lr}
        vpush           {d8-d15}
        .vsave          {d8-d15}
        sub             sp, sp, #12             @ stack arguments 4 and 5, sp 8-aligned
        .pad            #12
        ldr             r2, [r1, #16]
        str             r2, [sp]
        ldr             r2, [r1, #20]
        str             r2, [sp, #4]
        mov             lr, r0
        ldr             r0, [r1]
        ldr             r2, [r1, #8]
        ldr             r3, [r1, #12]
        ldr             r1, [r1, #4]
        .irp            q, q0, q1, q2, q3, q8, q9, q10, q11, q12, q13, q14, q15
        vmov.i8         \q, #0xa5
        .endr
        movw            r12, #0x5a5a
        movt            r12, #0x5a5a
        adr             r11, canaries
        vldm            r11, {d8-d15}
        add             r11, r11, #64
        ldm             r11, {r4-r11}
        blx             lr
        /* Compare r4-r11 and d8-d15 with the canaries; collect a mask in r0. */
        adr             r12, canaries
        vldm            r12, {d16-d23}
        add             r12, r12, #64
        mov             r0, #0
        check_r         r4, 1
        check_r         r5, 2
        check_r         r6, 4
        check_r         r7, 8
        check_r         r8, 16
        check_r         r9, 32
        check_r         r10, 64
        check_r         r11, 128
        check_d         d8,  d16, 0x100
        check_d         d9,  d17, 0x200
        check_d         d10, d18, 0x400
        check_d         d11, d19, 0x800
        check_d         d12, d20, 0x1000
        check_d         d13, d21, 0x2000
        check_d         d14, d22, 0x4000
        check_d         d15, d23, 0x8000
        add             sp, sp, #12
        vpop            {d8-d15}
        pop             {r4-r11, pc}
endfunc checked_call

/* Two deliberate offenders, to show that the check catches them. */
function clobbers_d9, export=1
        vmov.i8         d9, #0
        bx              lr
endfunc clobbers_d9

function clobbers_r6, export=1
        mov             r6, #0
        bx              lr
endfunc clobbers_r6

        .section .note.GNU-stack, "", %progbits
