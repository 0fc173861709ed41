/*
 * 32-bit ARM NEON kernels (armeabi-v7a). Assembles as Thumb-2 (the default of Debian's
 * armhf compiler and of the NDK) and as ARM code.
 *
 * void convert10to16_neon(const uint8_t *src, uint8_t *dst, int width, int rows,
 *                         ptrdiff_t src_skip, ptrdiff_t dst_skip);
 * void convert10to8_neon (same parameters);
 *
 * `width` is a positive multiple of 32, `rows` at least 1. Each loop tests at its bottom.
 * Only d0-d7 and d16-d31 are used, so the callee-saved d8-d15 need no saving.
 */
#include "arm/asm.h"

        .text

/*
 * A group of 40 packed bytes is four ten-byte blocks of eight samples, each block read
 * as five little-endian 16-bit words. Index vector v gathers word v of every block into
 * the 16-bit lane j = block number: lanes 2j and 2j+1 name bytes 10j+2v and 10j+2v+1.
 * Entries 32..39 lie beyond the 32-byte VTBX table; those lanes are loaded directly.
 */
        .p2align 3
gather10to16_table:
        .byte    0,  1, 10, 11, 20, 21, 30, 31
        .byte    2,  3, 12, 13, 22, 23, 32, 33
        .byte    4,  5, 14, 15, 24, 25, 34, 35
        .byte    6,  7, 16, 17, 26, 27, 36, 37
        .byte    8,  9, 18, 19, 28, 29, 38, 39

/*
 * The group as eight five-byte units of four samples: index vector v gathers byte v of
 * unit i into lane i (entry 5i + v). Entries 32..39 are loaded straight into their lanes.
 */
gather10to8_table:
        .byte    0,  5, 10, 15, 20, 25, 30, 35
        .byte    1,  6, 11, 16, 21, 26, 31, 36
        .byte    2,  7, 12, 17, 22, 27, 32, 37
        .byte    3,  8, 13, 18, 23, 28, 33, 38
        .byte    4,  9, 14, 19, 24, 29, 34, 39

/*
 * Registers of the sixteen-bit kernel:
 *   d0-d3, d25  index vectors 0-4           d16-d19  lookup table: group bytes 0-31
 *   d20-d24     gather vectors 0-4 (lane j of vector v: word v of block j)
 *   d28-d31     output vectors 0-3          d4-d7    output vectors 4-7
 *               (lane j of output vector k: sample 8j + k of the group, times 64)
 *   r0 src, r1 dst, r2 width, r3 rows, r4 src_skip, r5 dst_skip, r12 group counter
 */
function convert10to16_neon
        push            {r4, r5}
        ldr             r4, [sp, #8]
        ldr             r5, [sp, #12]
        adr             r12, gather10to16_table
        vld1.8          {d0-d3}, [r12]!
        vld1.8          {d25}, [r12]
LoopH16low0:
        mov             r12, r2
LoopI16low0:
        vld1.8          {d16-d19}, [r0]!
        /* Bytes 32-39 are words 1-4 of block 3: straight into lane 3 of gathers 1-4. */
        vld4.16         {d21[3], d22[3], d23[3], d24[3]}, [r0]!
        vtbx.8          d20, {d16-d19}, d0
        vtbx.8          d21, {d16-d19}, d1
        vtbx.8          d22, {d16-d19}, d2
        vtbx.8          d23, {d16-d19}, d3
        vtbx.8          d24, {d16-d19}, d25
        /*
         * Sample k of a block starts at bit o of word a. Shifting right by o and left by 6
         * leaves its low 16 - o bits in place with zeros below; when o > 6 the high bits
         * come from word a + 1, inserted shifted left by 22 - o.
         */
        vshl.i16        d28, d20, #6
        vshr.u16        d29, d20, #10
        vshl.i16        d29, d29, #6
        vsli.16         d29, d21, #12
        vshr.u16        d30, d21, #4
        vshl.i16        d30, d30, #6
        vshr.u16        d31, d21, #14
        vshl.i16        d31, d31, #6
        vsli.16         d31, d22, #8
        vshr.u16        d4, d22, #8
        vshl.i16        d4, d4, #6
        vsli.16         d4, d23, #14
        vshr.u16        d5, d23, #2
        vshl.i16        d5, d5, #6
        vshr.u16        d6, d23, #12
        vshl.i16        d6, d6, #6
        vsli.16         d6, d24, #10
        vshr.u16        d7, d24, #6
        vshl.i16        d7, d7, #6
        /* Lane j of the eight outputs is block j: samples 8j..8j+7, in order. */
        vst4.16         {d28[0], d29[0], d30[0], d31[0]}, [r1]!
        vst4.16         {d4[0], d5[0], d6[0], d7[0]}, [r1]!
        vst4.16         {d28[1], d29[1], d30[1], d31[1]}, [r1]!
        vst4.16         {d4[1], d5[1], d6[1], d7[1]}, [r1]!
        vst4.16         {d28[2], d29[2], d30[2], d31[2]}, [r1]!
        vst4.16         {d4[2], d5[2], d6[2], d7[2]}, [r1]!
        vst4.16         {d28[3], d29[3], d30[3], d31[3]}, [r1]!
        vst4.16         {d4[3], d5[3], d6[3], d7[3]}, [r1]!
        subs            r12, r12, #32
        bne             LoopI16low0
        add             r0, r0, r4
        add             r1, r1, r5
        subs            r3, r3, #1
        bne             LoopH16low0
        pop             {r4, r5}
        bx              lr
endfunc convert10to16_neon

/*
 * Registers of the eight-bit kernel:
 *   d0-d4    index vectors 0-4              d16-d19  lookup table: group bytes 0-31
 *   d20-d24  gather vectors 0-4 (lane i of vector v: byte v of unit i); after the shifts
 *            d21-d24 hold output bytes 4i, 4i+1, 4i+2 and 4i+3
 *   r0 src, r1 dst, r2 width, r3 rows, r4 src_skip, r5 dst_skip, r12 group counter
 */
function convert10to8_neon
        push            {r4, r5}
        ldr             r4, [sp, #8]
        ldr             r5, [sp, #12]
        adr             r12, gather10to8_table
        vld1.8          {d0-d3}, [r12]!
        vld1.8          {d4}, [r12]
LoopH:
        mov             r12, r2
LoopI:
        vld1.8          {d16-d19}, [r0]!
        /* Byte j of 32..39 lands in gather vector j mod 5, lane j / 5. */
        vld3.8          {d22[6], d23[6], d24[6]}, [r0]!
        vld4.8          {d20[7], d21[7], d22[7], d23[7]}, [r0]!
        vld1.8          {d24[7]}, [r0]!
        vtbx.8          d20, {d16-d19}, d0
        vtbx.8          d21, {d16-d19}, d1
        vtbx.8          d22, {d16-d19}, d2
        vtbx.8          d23, {d16-d19}, d3
        vtbx.8          d24, {d16-d19}, d4
        /* Each update reads the next lower gather vector before that one changes. */
        vshl.i8         d23, d23, #2
        vsri.8          d23, d22, #6
        vshl.i8         d22, d22, #4
        vsri.8          d22, d21, #4
        vshl.i8         d21, d21, #6
        vsri.8          d21, d20, #2
        vst4.8          {d21, d22, d23, d24}, [r1]!
        subs            r12, r12, #32
        bne             LoopI
        add             r0, r0, r4
        add             r1, r1, r5
        subs            r3, r3, #1
        bne             LoopH
        pop             {r4, r5}
        bx              lr
endfunc convert10to8_neon

        .section .note.GNU-stack, "", %progbits
