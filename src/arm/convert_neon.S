/*
 * 32-bit ARM NEON kernels (armeabi-v7a). Assembles as Thumb-2 (the default of Debian's
 * armhf compiler and of the NDK) and as ARM code, with GNU as and with clang's integrated
 * assembler.
 *
 * void convert10to16_neon(const uint8_t *src, uint8_t *dst, int width, int rows,
 *                         ptrdiff_t src_skip, ptrdiff_t dst_skip);
 * void convert10to16lsb_neon(same parameters);
 * void convert10to8_neon (same parameters);
 *     two groups in flight: each group's successor is read before the group is stored.
 *     For buffers that do not overlap, and for 8-bit output written at or below its
 *     source (in place), whose writes stay behind the reads. Nothing of a row is read
 *     before the previous row is written, and nothing past the row's last group.
 *
 * void convert10to16lsb_split_neon(const uint8_t *src, uint8_t *dst_u, uint8_t *dst_v,
 *                                  int width);
 * void convert10to8_split_neon (same parameters);
 *     one interleaved chroma row (U, V, U, V...) into a U row and a V row of width / 2
 *     samples each, the same two groups in flight. For buffers that do not overlap.
 *
 * `width` is a positive multiple of 32, `rows` at least 1. The rows kernels use only d0-d7
 * and d16-d31, so the callee-saved d8-d15 need no saving; the split kernels have one shift
 * vector more and save and restore d8-d9 for it.
 *
 * How a group is converted. Sample s starts at bit 10s: in byte 10s / 8, at bit offset
 * o = 2 (s mod 4), that is 0, 2, 4 or 6. So its ten bits lie within the little-endian
 * 16-bit word made of that byte and the next, and a table lookup (VTBL) gathers those two
 * bytes into the sample's own 16-bit lane. Shifting the lane left by 6 - o (VSHL by the
 * lane shifts 6, 4, 2, 0) puts the sample in bits 15..6 and pushes the next sample's bits
 * out at the top. Clearing bits 5..0 then leaves sample x 64, the sixteen-bit output; the
 * high byte alone (VSHRN #8) is sample >> 2, the eight-bit output. For the sample as is,
 * the lane is shifted right by o instead (VSHL by -o) and bits 15..10, the next sample's,
 * are cleared.
 *
 * Four lanes hold a unit of five bytes, four samples (unit u is group bytes 5u to 5u + 4):
 * the lanes name unit bytes 0,1 1,2 2,3 3,4. The group's 40 bytes sit in d0-d4, and each
 * unit is looked up in the one register, or the two, that hold it: units 0, 2, 5 and 7 lie
 * within d0, d1, d3 and d4, units 1, 3, 4 and 6 straddle d0/d1, d1/d2, d2/d3 and d3/d4.
 * One-register lookups cost some cores less (llvm-mca's Swift model: half the cycles).
 *
 * A split kernel gathers each row's samples straight into that row's lanes, so nothing
 * is deinterleaved after the lookup. A unit's U samples are its samples 0 and 2 (bit
 * offsets 0 and 4, unit bytes 0,1 and 2,3), its V samples 1 and 3 (offsets 2 and 6, bytes
 * 1,2 and 3,4): the U lanes of units 2k and 2k + 1 are the unit pair's bytes 0,1 2,3 5,6
 * 7,8, its V lanes one byte further, and every pair is looked up in the two registers that
 * hold its ten bytes, {d0, d1}, {d1, d2}, {d2, d3} and {d3, d4}. U lanes and V lanes get
 * shift vectors of their own: q3 for U, q4 for V.
 *
 * scripts/arm-cycles.sh gives each group loop's cycles on llvm-mca's models of Cortex-A57,
 * Cortex-A9 and Swift.
 *
 * Registers of the rows kernels:
 *   d0-d4    group bytes 0-39               q3 (d6-d7)  the lane shifts (left or right)
 *   d24-d31  index vectors of units 0-7     q8-q11      lanes of units 0-7, unit u in d16+u
 *   r0 src, r1 dst, r2 width, r3 rows, r4 src_skip, r5 dst_skip, r12 sample counter
 * Registers of the split kernels, where they differ:
 *   d24-d27  index vectors of the U lanes of unit pairs 0-3, d28-d31 of their V lanes
 *   q3 (d6-d7)  the U lanes' shifts           q4 (d8-d9)  the V lanes' shifts
 *   q8-q9    U lanes, pair p in d16+p         q10-q11     V lanes, pair p in d20+p
 *   r0 src, r1 dst_u, r2 dst_v, r3 width, r12 sample counter
 */
#include "arm/asm.h"

        .text

/*
 * Index vector of unit u: unit bytes 0,1 1,2 2,3 3,4, offset by where the unit starts in
 * the register or pair it is looked up in: units 0-7 start at bytes 0, 5, 10, 15, 20, 25,
 * 30 and 35, in d0, {d0, d1}, d1, {d1, d2}, {d2, d3}, d3, {d3, d4} and d4.
 */
        .p2align 3
gather_units_table:
        .irp    base, 0, 5, 2, 7, 4, 1, 6, 3
        .byte   \base+0, \base+1, \base+1, \base+2, \base+2, \base+3, \base+3, \base+4
        .endr
/* Left shifts of the four 16-bit lanes of a unit: 6 - bit offset of each sample. */
lane_shifts:
        .hword  6, 4, 2, 0, 6, 4, 2, 0
/* Right shifts of the same lanes, by the bit offsets: the samples into bits 9..0. */
lane_shifts_lsb:
        .hword  0, -2, -4, -6, 0, -2, -4, -6

/*
 * The start of a kernel: r4 and r5 saved (the unwind table's one entry for the kernel),
 * the stack arguments into them, the index vectors and the shifts (`shifts`, lane_shifts
 * or lane_shifts_lsb) into their registers, once per call. adr is PC-relative: no
 * relocation in the text for the loader.
 */
        .macro  kernel_entry shifts
        push            {r4, r5}
        .save           {r4, r5}
        ldr             r4, [sp, #8]
        ldr             r5, [sp, #12]
        adr             r12, gather_units_table
        vld1.8          {d24-d27}, [r12]!
        vld1.8          {d28-d31}, [r12]
        adr             r12, \shifts
        vld1.16         {d6-d7}, [r12]
        .endm

        .macro  kernel_return
        pop             {r4, r5}
        bx              lr
        .endm

/* The group at r0 into d0-d4; r0 moves on by 40. */
        .macro  load_group
        vld1.8          {d0-d3}, [r0]!
        vld1.8          {d4}, [r0]!
        .endm

/* The units of the group in d0-d4 into the lanes of q8-q11. */
        .macro  gather_units
        vtbl.8          d16, {d0}, d24
        vtbl.8          d17, {d0, d1}, d25
        vtbl.8          d18, {d1}, d26
        vtbl.8          d19, {d1, d2}, d27
        vtbl.8          d20, {d2, d3}, d28
        vtbl.8          d21, {d3}, d29
        vtbl.8          d22, {d3, d4}, d30
        vtbl.8          d23, {d4}, d31
        .endm

/*
 * The gathered group's 64 sixteen-bit or 32 eight-bit output bytes, stored at r1 (moved
 * on); `out` is 16 (sample x 64), 16lsb (the sample) or 8. The lanes were gathered before:
 * d0-d4 may already hold the next group.
 */
        .macro  store_group out
        vshl.u16        q8, q8, q3
        vshl.u16        q9, q9, q3
        vshl.u16        q10, q10, q3
        vshl.u16        q11, q11, q3
        .ifc \out, 16
        vbic.i16        q8, #0x3f
        vbic.i16        q9, #0x3f
        vbic.i16        q10, #0x3f
        vbic.i16        q11, #0x3f
        vst1.8          {d16-d19}, [r1]!
        vst1.8          {d20-d23}, [r1]!
        .else
        .ifc \out, 16lsb
        vbic.i16        q8, #0xfc00
        vbic.i16        q9, #0xfc00
        vbic.i16        q10, #0xfc00
        vbic.i16        q11, #0xfc00
        vst1.8          {d16-d19}, [r1]!
        vst1.8          {d20-d23}, [r1]!
        .else
        vshrn.i16       d16, q8, #8
        vshrn.i16       d17, q9, #8
        vshrn.i16       d18, q10, #8
        vshrn.i16       d19, q11, #8
        vst1.8          {d16-d19}, [r1]!
        .endif
        .endif
        .endm

/*
 * The start and the end of a split kernel: d8-d9 saved, the index vectors into d24-d31 and
 * the U and V lanes' shifts (`shifts`) into q3 and q4.
 */
        .macro  split_entry shifts
        vpush           {d8-d9}
        .vsave          {d8-d9}
        adr             r12, split_pairs_table
        vld1.8          {d24-d27}, [r12]!
        vld1.8          {d28-d31}, [r12]
        adr             r12, \shifts
        vld1.16         {d6-d9}, [r12]
        .endm

        .macro  split_return
        vpop            {d8-d9}
        bx              lr
        .endm

/* The U lanes of the group in d0-d4 into q8-q9, its V lanes into q10-q11. */
        .macro  gather_pairs
        vtbl.8          d16, {d0, d1}, d24
        vtbl.8          d17, {d1, d2}, d25
        vtbl.8          d18, {d2, d3}, d26
        vtbl.8          d19, {d3, d4}, d27
        vtbl.8          d20, {d0, d1}, d28
        vtbl.8          d21, {d1, d2}, d29
        vtbl.8          d22, {d2, d3}, d30
        vtbl.8          d23, {d3, d4}, d31
        .endm

/*
 * The gathered group's 16 U and 16 V samples, stored at r1 and r2 (moved on); `out` is
 * 16lsb (the sample in 16-bit words) or 8 (sample >> 2 in bytes). As in store_group,
 * d0-d4 may hold the next group.
 */
        .macro  store_split out
        vshl.u16        q8, q8, q3
        vshl.u16        q9, q9, q3
        vshl.u16        q10, q10, q4
        vshl.u16        q11, q11, q4
        .ifc \out, 16lsb
        vbic.i16        q8, #0xfc00
        vbic.i16        q9, #0xfc00
        vbic.i16        q10, #0xfc00
        vbic.i16        q11, #0xfc00
        vst1.8          {d16-d19}, [r1]!
        vst1.8          {d20-d23}, [r2]!
        .else
        vshrn.i16       d16, q8, #8
        vshrn.i16       d17, q9, #8
        vshrn.i16       d18, q10, #8
        vshrn.i16       d19, q11, #8
        vst1.8          {d16-d17}, [r1]!
        vst1.8          {d18-d19}, [r2]!
        .endif
        .endm

/* The end of a row: on to the next one, if any. */
        .macro  next_row row_loop
        add             r0, r0, r4
        add             r1, r1, r5
        subs            r3, r3, #1
        bne             \row_loop
        .endm

/*
 * The kernels. Per row: the first group is read, then each group is gathered, the
 * next one read into d0-d4 while the gathered one is shifted and stored, and the row's last
 * group is converted without reading on. r12 is the number of samples after the group in
 * d0-d4, less 64: the loop, two groups a pass, runs while it is not negative, and it leaves
 * the loop as -64 (the group in d0-d4 is the row's last) or -32 (one more follows).
 */
        .macro  rows_kernel name, out, shifts, row_loop, group_loop
function \name
        kernel_entry    \shifts
\row_loop:
        load_group
        subs            r12, r2, #96
        blt             .LRowEnd\out
\group_loop:
        gather_units
        load_group
        subs            r12, r12, #64
        store_group     \out
        gather_units
        load_group
        store_group     \out
        bge             \group_loop
.LRowEnd\out:
        tst             r12, #32
        beq             .LLastGroup\out
        gather_units
        load_group
        store_group     \out
.LLastGroup\out:
        gather_units
        store_group     \out
        next_row        \row_loop
        kernel_return
endfunc \name
        .endm

/* A split kernel: the loop of a rows kernel over its one row. */
        .macro  split_kernel name, out, shifts, group_loop
function \name
        split_entry     \shifts
        load_group
        subs            r12, r3, #96
        blt             .LSplitEnd\out
\group_loop:
        gather_pairs
        load_group
        subs            r12, r12, #64
        store_split     \out
        gather_pairs
        load_group
        store_split     \out
        bge             \group_loop
.LSplitEnd\out:
        tst             r12, #32
        beq             .LSplitLast\out
        gather_pairs
        load_group
        store_split     \out
.LSplitLast\out:
        gather_pairs
        store_split     \out
        split_return
endfunc \name
        .endm

        rows_kernel convert10to16_neon, 16, lane_shifts, .LLoopH16low0, .LLoopI16low0
        rows_kernel convert10to16lsb_neon, 16lsb, lane_shifts_lsb, .LLoopH16lsb, .LLoopI16lsb
        rows_kernel convert10to8_neon, 8, lane_shifts, .LLoopH, .LLoopI

/*
 * The split kernels' tables, here beside them: in ARM code, adr reaches at most 1020 bytes
 * (an eight-bit value times four), and the tables above lie further away.
 *
 * Index vectors of the split kernels: the U lanes of unit pair p (group bytes 10p to
 * 10p + 9), pair bytes 0,1 2,3 5,6 7,8, offset by where the pair starts in the two
 * registers it is looked up in ({d0, d1}, {d1, d2}, {d2, d3}, {d3, d4}: bytes 0, 2, 4 and
 * 6); then the V lanes, one byte further.
 */
        .p2align 3
split_pairs_table:
        .irp    base, 0, 2, 4, 6, 1, 3, 5, 7
        .byte   \base+0, \base+1, \base+2, \base+3, \base+5, \base+6, \base+7, \base+8
        .endr
/* Right shifts of the U lanes (offsets 0, 4), then of the V lanes (2, 6). */
split_shifts_lsb:
        .hword  0, -4, 0, -4, 0, -4, 0, -4
        .hword  -2, -6, -2, -6, -2, -6, -2, -6
/* Left shifts of the U lanes, 6 - offset, then of the V lanes: the sample in bits 15..6. */
split_shifts:
        .hword  6, 2, 6, 2, 6, 2, 6, 2
        .hword  4, 0, 4, 0, 4, 0, 4, 0

        split_kernel convert10to16lsb_split_neon, 16lsb, split_shifts_lsb, .LSplitLoop16lsb
        split_kernel convert10to8_split_neon, 8, split_shifts, .LSplitLoop8

        .section .note.GNU-stack, "", %progbits
