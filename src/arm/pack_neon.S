/*
 * 32-bit ARM NEON packing kernels (armeabi-v7a): 32 samples into a group of 40 packed bytes.
 * Thumb-2 or ARM code as the compiler was asked for, with GNU as and with clang's
 * integrated assembler, like src/arm/convert_neon.S.
 *
 * void convert16msbto10_neon(const uint8_t *src, uint8_t *dst, int width, int rows,
 *                            ptrdiff_t src_skip, ptrdiff_t dst_skip);
 *     words holding sample << 6 (P010, P210): the top ten bits of each word
 * void convert16lsbto10_neon(same parameters);
 *     words holding the sample (I010 and I210 luma): the low ten bits of each word
 * void convert8to10_neon(same parameters);
 *     bytes (NV12, NV16 and 8-bit luma): each byte x 4
 * void convert16lsbto10_merge_neon(const uint8_t *src_u, const uint8_t *src_v, uint8_t *dst,
 *                                  int width);
 * void convert8to10_merge_neon(same parameters);
 *     a U row and a V row of width / 2 samples each into one packed chroma row, U first
 *
 * `width` counts the packed row's samples, a positive multiple of 32; `rows` is at least 1.
 * One group at a time, read whole before any of its bytes is stored: nothing is read past a
 * row's last group, and every byte stored belongs to the group being converted. For buffers
 * that do not overlap.
 *
 * A packed unit is four samples s0..s3 in five bytes, the 40-bit number
 * s0 | s1 << 10 | s2 << 20 | s3 << 30. Each unit is built as a 32-bit word of its first four
 * bytes (bits 0..31) and its fifth byte (s3 >> 2) apart, and a table lookup (VTBL) then
 * gathers the group's five output registers from those words and bytes.
 *
 * Sixteen-bit sources. VLD2.16 splits 16 words (four units) into the units' even samples
 * (U: s0 and s2 of unit k in the two halves of 32-bit lane k) and their odd ones (V: s1 and
 * s3). In each 16-bit half, s0 | s1 << 10 (and s2 | s3 << 10) is one shift-insert of V
 * into U (for words holding sample << 6, V << 4 with U >> 6 inserted below it). The unit's
 * word is then the low half as it is, the high half moved up by 4 (to bits 20..31), and in
 * bits 16..19 the top four bits of s1, which one 32-bit shift of V puts there; two bit
 * selects (VBIT) join the three. The fifth byte is s3 >> 2, the odd bytes of V narrowed by
 * 2 (by 8 for sample << 6). The shifts run on one NEON pipeline of Cortex-A57 and the
 * selects on the other, so the two are balanced against each other.
 * A merge's U and V rows, loaded as they are, are these two registers.
 *
 * The words of units 0-3 go to d22-d23, those of units 4-7 to d26-d27, and their fifth
 * bytes (the odd bytes) to d24 and d25 between them: every eight output bytes then lie
 * within three or four consecutive registers, one VTBL each.
 *
 * Eight-bit sources. VLD4.8 splits the group's 32 bytes into four byte planes c0..c3 (c_j
 * holding sample j of each of the eight units). A unit's bytes are then c0 << 2,
 * c0 >> 6 | c1 << 4, c1 >> 4 | c2 << 6, c2 >> 2 and c3 (the two zero bits of each sample x 4
 * fall in place), five byte planes b0..b4 that a VTBL of b0-b3 and a VTBX of b4 interleave
 * into the output.
 * A merge's planes are the even and the odd bytes of its U row (c0, c2) and of its V row
 * (c1, c3), which VLD2.8 splits.
 *
 * scripts/arm-cycles.sh gives each group loop's cycles on llvm-mca's models of Cortex-A57,
 * Cortex-A9 and Swift.
 *
 * Registers of the sixteen-bit kernels (d8-d15 saved and restored):
 *   q0/q1  U and V of units 0-3 (a merge: q0 U of units 0-3, q1 of units 4-7)
 *   q2/q3  U and V of units 4-7 (a merge: q2 V of units 0-3, q3 of units 4-7)
 *   q10, q7  the halves s0 | s1 << 10 of sample << 6 words, units 0-3 and 4-7
 *   q8, q9   s1's top bits in bits 16..19      q11, q13  the unit words; d24, d25 fifth bytes
 *   q14  0x0000ffff   q15  0x000f0000          d8-d12  index vectors   d16-d20  output
 *   r0 src (src_u), r1 dst (src_v), r2 width (dst), r3 rows (width), r4 src_skip,
 *   r5 dst_skip, r12 samples left in the row
 *
 * An instruction that modifies a register in place does so to one written whole earlier in
 * the pass (or to the first register of a load's list), and the output registers are none
 * of the loaded ones: nothing then waits on the pass before, in the cores or in llvm-mca's
 * models of them.
 *
 * Registers of the eight-bit kernels:
 *   d0-d3  the planes c0..c3    d16-d19  b0..b3 (b4 is c3)    d4-d7, d30  output
 *   d20-d24  VTBL index vectors    d25-d29  VTBX index vectors
 */
#include "arm/asm.h"

        .text

/*
 * Index vectors of the sixteen-bit kernels, one per eight output bytes: unit u's bytes 0-3
 * are bytes 0-3 of its word, byte 4 its fifth byte, counted in the registers the eight
 * bytes are looked up in: {d22-d24} for output bytes 0-15, {d23-d26} for 16-23, {d25-d27}
 * for 24-39.
 */
        .p2align 3
pack_words_table:
        .byte   0, 1, 2, 3, 17, 4, 5, 6         /* unit 0, unit 1 bytes 0-2 */
        .byte   7, 19, 8, 9, 10, 11, 21, 12     /* unit 1 bytes 3-4, unit 2, unit 3 byte 0 */
        .byte   5, 6, 7, 15, 24, 25, 26, 27     /* unit 3 bytes 1-4, unit 4 bytes 0-3 */
        .byte   1, 12, 13, 14, 15, 3, 16, 17    /* unit 4 byte 4, unit 5, unit 6 bytes 0-1 */
        .byte   18, 19, 5, 20, 21, 22, 23, 7    /* unit 6 bytes 2-4, unit 7 */

/*
 * The start of a sixteen-bit kernel: d8-d15 saved (the index vectors and q7), the index
 * vectors and the masks loaded once per call. adr is PC-relative: no relocation in the text.
 */
        .macro  words_entry
        vpush           {d8-d15}
        .vsave          {d8-d15}
        adr             r12, pack_words_table
        vld1.8          {d8-d11}, [r12]!
        vld1.8          {d12}, [r12]
        vmov.i32        q14, #0xffff
        vmov.i32        q15, #0xf0000
        .endm

/*
 * The unit words and fifth bytes of eight units from their even samples (ua, ub) and their
 * odd ones (va, vb), units 0-3 in ua/va and 4-7 in ub/vb; `form` is msb (sample << 6) or
 * lsb (the sample in the low ten bits). The two halves are interleaved for in-order cores.
 */
        .macro  unit_words form, ua, va, ub, vb
        .ifc \form, lsb
        vsli.16         \ua, \va, #10           /* s0 | s1 << 10, s2 | s3 << 10 */
        vsli.16         \ub, \vb, #10
        vshl.i32        q8, \va, #10            /* s1 bits 6..9 to bits 16..19 */
        vshl.i32        q9, \vb, #10
        vshrn.i16       d24, \va, #2            /* s3 >> 2 in the odd bytes */
        vshrn.i16       d25, \vb, #2
        vshl.i32        q11, \ua, #4
        vshl.i32        q13, \ub, #4
        vbit            q11, \ua, q14
        vbit            q13, \ub, q14
        .else
        vshl.i16        q10, \va, #4            /* s1 bits 0..5 to bits 10..15 */
        vshl.i16        q7, \vb, #4
        vshl.i32        q8, \va, #4             /* s1 bits 6..9 (word bits 12..15) */
        vsri.16         q10, \ua, #6            /* s0 below them */
        vsri.16         q7, \ub, #6
        vshl.i32        q9, \vb, #4
        vshl.i32        q11, q10, #4
        vshl.i32        q13, q7, #4
        vshrn.i16       d24, \va, #8            /* s3 >> 2, the word's high byte */
        vbit            q11, q10, q14
        vbit            q13, q7, q14
        vshrn.i16       d25, \vb, #8
        .endif
        vbit            q11, q8, q15
        vbit            q13, q9, q15
        .endm

/* The group's 40 bytes from the unit words and fifth bytes, stored at `dst` (moved on). */
        .macro  store_words dst
        vtbl.8          d16, {d22-d24}, d8
        vtbl.8          d17, {d22-d24}, d9
        vtbl.8          d18, {d23-d26}, d10
        vtbl.8          d19, {d25-d27}, d11
        vtbl.8          d20, {d25-d27}, d12
        vst1.8          {d16-d19}, [\dst]!
        vst1.8          {d20}, [\dst]!
        .endm

/* A rows kernel of sixteen-bit words: a group a pass, the rows one after the other. */
        .macro  words_kernel name, form
function \name
        push            {r4, r5}
        .save           {r4, r5}
        ldr             r4, [sp, #8]
        ldr             r5, [sp, #12]
        words_entry
1:      mov             r12, r2
2:      vld2.16         {d0-d3}, [r0]!
        vld2.16         {d4-d7}, [r0]!
        unit_words      \form, q0, q1, q2, q3
        store_words     r1
        subs            r12, r12, #32
        bgt             2b
        add             r0, r0, r4
        add             r1, r1, r5
        subs            r3, r3, #1
        bgt             1b
        vpop            {d8-d15}
        pop             {r4, r5}
        bx              lr
endfunc \name
        .endm

        words_kernel convert16msbto10_neon, msb
        words_kernel convert16lsbto10_neon, lsb

function convert16lsbto10_merge_neon
        words_entry
1:      vld1.16         {d0-d3}, [r0]!          /* U of units 0-3 and 4-7 */
        vld1.16         {d4-d7}, [r1]!          /* V */
        unit_words      lsb, q0, q2, q1, q3
        store_words     r2
        subs            r3, r3, #32
        bgt             1b
        vpop            {d8-d15}
        bx              lr
endfunc convert16lsbto10_merge_neon

/*
 * Index vectors of the eight-bit kernels, here beside them (in ARM code adr reaches only
 * 1020 bytes). Output byte 5u + j is byte u of plane b_j: for the VTBL of {b0-b3} (d16-d19)
 * index 8j + u, out of range for j = 4 (32 + u, which leaves a zero); for the VTBX of b4
 * (c3 as loaded, d3) index u for j = 4 and 255 for the others, which keeps what the VTBL
 * put there.
 */
        .p2align 3
pack_planes_table:
        .byte   0, 8, 16, 24, 32, 1, 9, 17
        .byte   25, 33, 2, 10, 18, 26, 34, 3
        .byte   11, 19, 27, 35, 4, 12, 20, 28
        .byte   36, 5, 13, 21, 29, 37, 6, 14
        .byte   22, 30, 38, 7, 15, 23, 31, 39
        .byte   255, 255, 255, 255, 0, 255, 255, 255
        .byte   255, 1, 255, 255, 255, 255, 2, 255
        .byte   255, 255, 255, 3, 255, 255, 255, 255
        .byte   4, 255, 255, 255, 255, 5, 255, 255
        .byte   255, 255, 6, 255, 255, 255, 255, 7

        .macro  planes_entry
        adr             r12, pack_planes_table
        vld1.8          {d20-d23}, [r12]!
        vld1.8          {d24-d27}, [r12]!
        vld1.8          {d28-d29}, [r12]
        .endm

/*
 * The byte planes b0..b3 of eight units from their planes c0..c3 in d0-d3 (b4 is c3), and
 * the group's 40 bytes stored at `dst` (moved on).
 */
        .macro  store_planes dst
        vshl.i8         d16, d0, #2             /* b0 = c0 << 2 */
        vshr.u8         d17, d0, #6             /* b1 = c0 >> 6 | c1 << 4 */
        vshr.u8         d18, d1, #4             /* b2 = c1 >> 4 | c2 << 6 */
        vshr.u8         d19, d2, #2             /* b3 = c2 >> 2 */
        vsli.8          d17, d1, #4
        vsli.8          d18, d2, #6
        vtbl.8          d4, {d16-d19}, d20
        vtbl.8          d5, {d16-d19}, d21
        vtbl.8          d6, {d16-d19}, d22
        vtbl.8          d7, {d16-d19}, d23
        vtbl.8          d30, {d16-d19}, d24
        vtbx.8          d4, {d3}, d25
        vtbx.8          d5, {d3}, d26
        vtbx.8          d6, {d3}, d27
        vtbx.8          d7, {d3}, d28
        vtbx.8          d30, {d3}, d29
        vst1.8          {d4-d7}, [\dst]!
        vst1.8          {d30}, [\dst]!
        .endm

function convert8to10_neon
        push            {r4, r5}
        .save           {r4, r5}
        ldr             r4, [sp, #8]
        ldr             r5, [sp, #12]
        planes_entry
1:      mov             r12, r2
2:      vld4.8          {d0-d3}, [r0]!
        store_planes    r1
        subs            r12, r12, #32
        bgt             2b
        add             r0, r0, r4
        add             r1, r1, r5
        subs            r3, r3, #1
        bgt             1b
        pop             {r4, r5}
        bx              lr
endfunc convert8to10_neon

/* U samples 2i and 2i + 1 are c0 and c2 of unit i, V's c1 and c3. */
function convert8to10_merge_neon
        planes_entry
1:      vld2.8          {d0, d2}, [r0]!
        vld2.8          {d1, d3}, [r1]!
        store_planes    r2
        subs            r3, r3, #32
        bgt             1b
        bx              lr
endfunc convert8to10_merge_neon

        .section .note.GNU-stack, "", %progbits
