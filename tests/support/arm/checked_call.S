/*
 * int checked_call(void (*fn)(), const uint32_t args[6]);
 *
 * Calls fn(args[0], ..., args[5]) with known values in every callee-saved register
 * (r4-r11, d8-d15) and returns a bit mask of those the call changed: bits 0-7 for
 * r4-r11, bits 8-15 for d8-d15. 0 means the callee kept the procedure-call standard.
 */
        .syntax unified
        .arch   armv7-a
        .fpu    neon
#if defined(__thumb__)
        .thumb
#define FUNCTION_TYPE .thumb_func
#else
        .arm
#define FUNCTION_TYPE
#endif
        .text
        .p2align 3
canaries:
        .quad   0x0808080808080808, 0x0909090909090909, 0x0a0a0a0a0a0a0a0a
        .quad   0x0b0b0b0b0b0b0b0b, 0x0c0c0c0c0c0c0c0c, 0x0d0d0d0d0d0d0d0d
        .quad   0x0e0e0e0e0e0e0e0e, 0x0f0f0f0f0f0f0f0f
        .word   0x44444444, 0x55555555, 0x66666666, 0x77777777
        .word   0x88888888, 0x99999999, 0xaaaaaaaa, 0xbbbbbbbb

        .macro check_d reg, canary, bit
        veor            d0, \reg, \canary
        vmov            r1, r2, d0
        orrs            r1, r1, r2
        it              ne
        orrne           r0, r0, #\bit
        .endm

        .p2align 2
        .global checked_call
        .type   checked_call, %function
        FUNCTION_TYPE
checked_call:
        push            {r4-r11, lr}
        vpush           {d8-d15}
        sub             sp, sp, #12             @ stack arguments 4 and 5, sp 8-aligned
        ldr             r2, [r1, #16]
        str             r2, [sp]
        ldr             r2, [r1, #20]
        str             r2, [sp, #4]
        mov             r12, r0
        ldr             r0, [r1]
        ldr             r2, [r1, #8]
        ldr             r3, [r1, #12]
        ldr             r1, [r1, #4]
        adr             r11, canaries
        vldm            r11, {d8-d15}
        add             r11, r11, #64
        ldm             r11, {r4-r11}
        blx             r12
        /* Compare r4-r11 and d8-d15 with the canaries; collect a mask in r0. */
        adr             r12, canaries
        vldm            r12, {d16-d23}
        add             r12, r12, #64
        mov             r0, #0
        ldr             r1, [r12], #4
        cmp             r4, r1
        it              ne
        orrne           r0, r0, #1
        ldr             r1, [r12], #4
        cmp             r5, r1
        it              ne
        orrne           r0, r0, #2
        ldr             r1, [r12], #4
        cmp             r6, r1
        it              ne
        orrne           r0, r0, #4
        ldr             r1, [r12], #4
        cmp             r7, r1
        it              ne
        orrne           r0, r0, #8
        ldr             r1, [r12], #4
        cmp             r8, r1
        it              ne
        orrne           r0, r0, #16
        ldr             r1, [r12], #4
        cmp             r9, r1
        it              ne
        orrne           r0, r0, #32
        ldr             r1, [r12], #4
        cmp             r10, r1
        it              ne
        orrne           r0, r0, #64
        ldr             r1, [r12], #4
        cmp             r11, r1
        it              ne
        orrne           r0, r0, #128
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
        .size   checked_call, . - checked_call

/* Two deliberate offenders, to show that the check catches them. */
        .p2align 2
        .global clobbers_d9
        .type   clobbers_d9, %function
        FUNCTION_TYPE
clobbers_d9:
        vmov.i8         d9, #0
        bx              lr
        .size   clobbers_d9, . - clobbers_d9

        .p2align 2
        .global clobbers_r6
        .type   clobbers_r6, %function
        FUNCTION_TYPE
clobbers_r6:
        mov             r6, #0
        bx              lr
        .size   clobbers_r6, . - clobbers_r6

        .section .note.GNU-stack, "", %progbits
