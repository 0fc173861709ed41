/*
 * AArch64 NEON kernels (arm64-v8a), in GNU as syntax that clang's integrated assembler
 * also accepts.
 *
 * void convert10to16_neon(const uint8_t *src, uint8_t *dst, int width, int rows,
 *                         ptrdiff_t src_skip, ptrdiff_t dst_skip);
 * void convert10to16lsb_neon (same parameters);
 * void convert10to8_neon (same parameters);
 *     two groups per step, the next pair read while the current one is converted and
 *     stored: for buffers that do not overlap, and for 8-bit output written at or below
 *     its source (in place), whose writes stay behind the reads. A row with an odd number
 *     of groups ends in one single-group step.
 * void convert10to16lsb_split_neon(const uint8_t *src, uint8_t *dst_u, uint8_t *dst_v,
 *                                  int width);
 * void convert10to8_split_neon (same parameters);
 *     one interleaved chroma row into its U and V rows, two groups per step in the same
 *     way; for buffers that do not overlap.
 *
 * `width` is a positive multiple of 32, `rows` at least 1. Nothing is read or written
 * outside the 40-byte groups of a row and their output. Only v0-v7 and v16-v31 and the
 * argument and scratch registers are used: none of the callee-saved x19-x29 and d8-d15.
 * The kernels are leaves that keep their return address in x30 and never move sp: their
 * unwind information is that of a function's entry throughout, and with return-address
 * signing they have nothing to sign.
 *
 * How a group is converted. Sample s starts at bit 10s: in byte 10s / 8, at bit offset
 * o = 2 (s mod 4), that is 0, 2, 4 or 6. So its ten bits lie within the little-endian
 * 16-bit word made of that byte and the next, and a table lookup (TBL) gathers those two
 * bytes into the sample's own 16-bit lane. Shifting the lane left by 6 - o (USHL, counts
 * 6, 4, 2, 0 repeating) puts the sample in bits 15..6 and pushes the next sample's bits
 * out at the top. Clearing bits 5..0 then leaves sample x 64, the sixteen-bit output;
 * the high byte alone is sample >> 2, the eight-bit output (UZP2 picks the high bytes).
 * For the sample as is the lane is shifted right by o instead (counts 0, -2, -4, -6),
 * and bits 15..10, the start of the next sample, are cleared.
 *
 * Eight lanes hold a block of ten bytes, eight samples (block j is group bytes 10j to
 * 10j + 9): the lanes name block bytes 0,1 1,2 2,3 3,4 5,6 6,7 7,8 8,9, the same for
 * every block, offset by where the block starts in the one or two registers that serve
 * as its table. Loads never pass the end of the group: one group is read as bytes 0-15,
 * 16-31 and 24-39, a pair as five registers of 16 bytes.
 *
 * scripts/arm-cycles.sh gives each group loop's cycles on llvm-mca's models of Cortex-A55
 * (in order, as most phones' small cores) and Cortex-A57 (out of order).
 */
#include "aarch64/asm.h"

        .section .rodata
        .p2align 4
/*
 * Shifts of the eight 16-bit lanes of a block: left by 6 - bit offset of each sample
 * (sample x 64 in the top ten bits), or right by the offset (the sample in the low ten).
 */
lane_shifts:
        .hword  6, 4, 2, 0, 6, 4, 2, 0
lane_shifts_lsb:
        .hword  0, -2, -4, -6, 0, -2, -4, -6
/*
 * Index vectors: the block pattern offset by 0, 10, 4, 6, 14, 8, 2 and 12. One group
 * uses the first four (block 0 in {v0}, block 1 in {v0, v1}, block 2 in {v1} from byte
 * 16, block 3 in {v2} from byte 24); a pair uses all eight (blocks 4-7 of the pair in
 * {v2, v3}, {v3}, {v3, v4} and {v4}, registers that start at bytes 32, 48 and 64).
 */
gather_words_table:
        .irp    base, 0, 10, 4, 6, 14, 8, 2, 12
        .byte   \base+0, \base+1, \base+1, \base+2, \base+2, \base+3, \base+3, \base+4
        .byte   \base+5, \base+6, \base+6, \base+7, \base+7, \base+8, \base+8, \base+9
        .endr

/*
 * The split kernels' constants. A register of U samples is multiplied lane by lane by
 * 2 ^ (6 - bit offset), 64 and 4 (offsets 0 and 4): sample x 64 in the lane; one of V
 * samples (offsets 2 and 6) is shifted by the counts of the output, right by the offset
 * (the sample as is) or by the offset + 2 (the sample >> 2 in the low byte). Then the
 * index vectors of two blocks j, j + 1 of a table at offset 0, 4, 8 and 12, U then V
 * each: the U samples of a block are its samples 0, 2, 4, 6, in block bytes 0,1 2,3 5,6
 * 7,8, the V samples 1, 3, 5, 7 in bytes 1,2 3,4 6,7 8,9.
 */
split_lsb_factors:
        .hword  64, 4, 64, 4, 64, 4, 64, 4
        .hword  -2, -6, -2, -6, -2, -6, -2, -6
split8_factors:
        .hword  64, 4, 64, 4, 64, 4, 64, 4
        .hword  -4, -8, -4, -8, -4, -8, -4, -8
split_gather_table:
        .irp    base, 0, 4, 8, 12
        .byte   \base+0, \base+1, \base+2, \base+3, \base+5, \base+6, \base+7, \base+8
        .byte   \base+10, \base+11, \base+12, \base+13, \base+15, \base+16, \base+17, \base+18
        .byte   \base+1, \base+2, \base+3, \base+4, \base+6, \base+7, \base+8, \base+9
        .byte   \base+11, \base+12, \base+13, \base+14, \base+16, \base+17, \base+18, \base+19
        .endr

        .text

/*
 * The shifts into v5 and the index vectors into v16-v23, read once per call. adrp/add
 * is position-independent and leaves no relocation in the text for the loader.
 */
        .macro  load_constants shifts
        adrp    x9, \shifts
        add     x9, x9, :lo12:\shifts
        ld1     {v5.8h}, [x9]
        adrp    x9, gather_words_table
        add     x9, x9, :lo12:gather_words_table
        ld1     {v16.16b, v17.16b, v18.16b, v19.16b}, [x9], #64
        ld1     {v20.16b, v21.16b, v22.16b, v23.16b}, [x9]
        .endm

/* One group from x0 (advanced by 40) into v0-v2, bytes 0-15, 16-31 and 24-39. */
        .macro  load_group
        ldr     q0, [x0], #40
        ldur    q1, [x0, #-24]
        ldur    q2, [x0, #-16]
        .endm

/*
 * The group in v0-v2 into v24-v27: lane i of v24 + j holds the word of sample 8j + i
 * shifted left by 6 - o; bits 5..0 are still to be cleared (sixteen bits) or only the
 * high bytes kept (eight bits).
 */
        .macro  gather_group_words
        tbl     v24.16b, {v0.16b}, v16.16b
        tbl     v25.16b, {v0.16b, v1.16b}, v17.16b
        tbl     v26.16b, {v1.16b}, v18.16b
        tbl     v27.16b, {v2.16b}, v19.16b
        ushl    v24.8h, v24.8h, v5.8h
        ushl    v25.8h, v25.8h, v5.8h
        ushl    v26.8h, v26.8h, v5.8h
        ushl    v27.8h, v27.8h, v5.8h
        .endm

/*
 * The bits of a sixteen-bit lane that are not its sample cleared: bits 5..0 for sample
 * x 64 (keep_high10), bits 15..10, the next sample's, for the sample as is (keep_low10).
 */
        .macro  keep_high10 reg
        bic     \reg\().8h, #0x3f
        .endm

        .macro  keep_low10 reg
        bic     \reg\().8h, #0xfc, lsl #8
        .endm

/* The 64 sixteen-bit output bytes of the group in v24-v27, stored at x1 (advanced). */
        .macro  store_group16 keep
        \keep  v24
        \keep  v25
        \keep  v26
        \keep  v27
        stp     q24, q25, [x1], #64
        stp     q26, q27, [x1, #-32]
        .endm

/* The 32 eight-bit output bytes of the group in v24-v27, stored at x1 (advanced). */
        .macro  store_group8
        uzp2    v24.16b, v24.16b, v25.16b
        uzp2    v25.16b, v26.16b, v27.16b
        stp     q24, q25, [x1], #32
        .endm

/* The eight blocks of the pair in v0-v4 into the lanes of v24-v31. */
        .macro  look_up_pair
        tbl     v24.16b, {v0.16b}, v16.16b
        tbl     v25.16b, {v0.16b, v1.16b}, v17.16b
        tbl     v26.16b, {v1.16b}, v18.16b
        tbl     v27.16b, {v1.16b, v2.16b}, v20.16b
        tbl     v28.16b, {v2.16b, v3.16b}, v21.16b
        tbl     v29.16b, {v3.16b}, v22.16b
        tbl     v30.16b, {v3.16b, v4.16b}, v23.16b
        tbl     v31.16b, {v4.16b}, v19.16b
        .endm

/*
 * The pair in v0-v4 into v24-v31, shifted as in gather_group_words: the last pair of a
 * row, which reads nothing more.
 */
        .macro  gather_pair_words
        look_up_pair
        ushl    v24.8h, v24.8h, v5.8h
        ushl    v25.8h, v25.8h, v5.8h
        ushl    v26.8h, v26.8h, v5.8h
        ushl    v27.8h, v27.8h, v5.8h
        ushl    v28.8h, v28.8h, v5.8h
        ushl    v29.8h, v29.8h, v5.8h
        ushl    v30.8h, v30.8h, v5.8h
        ushl    v31.8h, v31.8h, v5.8h
        .endm

/* The 128 sixteen-bit output bytes of the pair in v24-v31, stored at x1 (advanced). */
        .macro  store_pair16 keep
        \keep  v24
        \keep  v25
        \keep  v26
        \keep  v27
        stp     q24, q25, [x1], #128
        \keep  v28
        \keep  v29
        stp     q26, q27, [x1, #-96]
        \keep  v30
        \keep  v31
        stp     q28, q29, [x1, #-64]
        stp     q30, q31, [x1, #-32]
        .endm

/* The 64 eight-bit output bytes of the pair in v24-v31, stored at x1 (advanced). */
        .macro  store_pair8
        uzp2    v24.16b, v24.16b, v25.16b
        uzp2    v25.16b, v26.16b, v27.16b
        uzp2    v26.16b, v28.16b, v29.16b
        uzp2    v27.16b, v30.16b, v31.16b
        stp     q24, q25, [x1], #64
        stp     q26, q27, [x1, #-32]
        .endm

/*
 * One pass of a pair loop: the pair in v0-v4 gathered, shifted and stored at x1, the next
 * pair read from x0 into v0-v4 once the lookups are done with each register, x0 and x1
 * advanced, and w10 less 64 in the flags. These are the instructions of gather_pair_words
 * and store_pair, interleaved for in-order cores such as Cortex-A55 (as llvm-mca models
 * it): every result is read four or more instructions after the one that makes it, the
 * latency of these vector instructions; the loads and additions fill the cycles in which
 * the last stores wait for their results; and stores follow vector instructions, loads
 * follow stores or precede scalar instructions, pairs that such a core issues together.
 * x0 and x1 move by additions: a post-indexed load waits there for the vector
 * instructions before it, and a post-indexed store is not issued beside one.
 */
        .macro  pair_step16 keep
        look_up_pair
        ushl    v24.8h, v24.8h, v5.8h
        ushl    v25.8h, v25.8h, v5.8h
        ldr     q0, [x0]
        add     x0, x0, #80
        ushl    v26.8h, v26.8h, v5.8h
        ushl    v27.8h, v27.8h, v5.8h
        ushl    v28.8h, v28.8h, v5.8h
        \keep  v24
        ushl    v29.8h, v29.8h, v5.8h
        \keep  v25
        ushl    v30.8h, v30.8h, v5.8h
        \keep  v26
        ushl    v31.8h, v31.8h, v5.8h
        \keep  v27
        subs    w10, w10, #64
        ldur    q1, [x0, #-64]
        \keep  v28
        \keep  v29
        stp     q24, q25, [x1]
        add     x1, x1, #128
        ldur    q2, [x0, #-48]
        \keep  v30
        \keep  v31
        stp     q26, q27, [x1, #-96]
        ldur    q3, [x0, #-32]
        stp     q28, q29, [x1, #-64]
        ldur    q4, [x0, #-16]
        stp     q30, q31, [x1, #-32]
        .endm

        .macro  pair_step8
        tbl     v24.16b, {v0.16b}, v16.16b
        tbl     v25.16b, {v0.16b, v1.16b}, v17.16b
        tbl     v26.16b, {v1.16b}, v18.16b
        tbl     v27.16b, {v1.16b, v2.16b}, v20.16b
        ushl    v24.8h, v24.8h, v5.8h
        tbl     v28.16b, {v2.16b, v3.16b}, v21.16b
        ushl    v25.8h, v25.8h, v5.8h
        tbl     v29.16b, {v3.16b}, v22.16b
        ushl    v26.8h, v26.8h, v5.8h
        tbl     v30.16b, {v3.16b, v4.16b}, v23.16b
        ushl    v27.8h, v27.8h, v5.8h
        tbl     v31.16b, {v4.16b}, v19.16b
        ushl    v28.8h, v28.8h, v5.8h
        add     x1, x1, #64
        ldr     q0, [x0]
        ushl    v29.8h, v29.8h, v5.8h
        ldr     q1, [x0, #16]
        ushl    v30.8h, v30.8h, v5.8h
        ldr     q2, [x0, #32]
        add     x0, x0, #80
        ushl    v31.8h, v31.8h, v5.8h
        uzp2    v24.16b, v24.16b, v25.16b
        uzp2    v25.16b, v26.16b, v27.16b
        uzp2    v26.16b, v28.16b, v29.16b
        uzp2    v27.16b, v30.16b, v31.16b
        subs    w10, w10, #64
        ldur    q3, [x0, #-32]
        ldur    q4, [x0, #-16]
        stp     q24, q25, [x1, #-64]
        stp     q26, q27, [x1, #-32]
        .endm

/*
 * The kernels. Per row: the first pair is read, then each loop pass converts and
 * stores one pair while it reads the next; the last pair is converted without reading
 * on, and an odd group at the end of the row goes through the single-group step. w10 is
 * the number of samples after the pair in v0-v4, less 64: the loop runs while it is not
 * negative, and it leaves the loop as -64 (the row is done) or -32 (one group is left).
 * `shifts` are the lanes' shifts, `bits` the output (16 or 8) and for sixteen bits `keep`
 * what is cleared after the shift.
 */
        .macro  rows_kernel name, shifts, bits, keep
function \name, align=4
        load_constants \shifts
.L\name\()_row:
        cmp     w2, #64
        b.lt    .L\name\()_single
        ldr     q1, [x0, #16]
        ldr     q2, [x0, #32]
        ldr     q3, [x0, #48]
        ldr     q4, [x0, #64]
        ldr     q0, [x0], #80
        subs    w10, w2, #128
        b.lt    .L\name\()_last_pair
.L\name\()_pair_loop:
        pair_step\bits \keep
        b.ge    .L\name\()_pair_loop
.L\name\()_last_pair:
        gather_pair_words
        store_pair\bits \keep
        tbz     w10, #5, .L\name\()_next_row
.L\name\()_single:
        load_group
        gather_group_words
        store_group\bits \keep
.L\name\()_next_row:
        add     x0, x0, x4
        add     x1, x1, x5
        subs    w3, w3, #1
        b.ne    .L\name\()_row
        ret
endfunc \name
        .endm

        rows_kernel convert10to16_neon, lane_shifts, 16, keep_high10
        rows_kernel convert10to16lsb_neon, lane_shifts_lsb, 16, keep_low10
        rows_kernel convert10to8_neon, lane_shifts, 8

/*
 * The split kernels. A register gathers the U or the V samples of two neighbouring
 * blocks, sixteen output bytes in their order, from a table of two registers: in a pair
 * blocks 0,1 in {v0, v1} at offset 0, 2,3 in {v1, v2} at 4, 4,5 in {v2, v3} at 8 and
 * 6,7 in {v3, v4} at 12; a single group is read as bytes 0-31 and 8-39, blocks 2,3 at
 * offset 12 of the second. U is multiplied by the factors in v5, V shifted by the counts
 * in v6; the index vectors are in v16-v23: U, V for offset 0, then 4, 8 and 12. U and V
 * take different instructions so that a core with two vector pipelines, only one of
 * which shifts by register (Cortex-A57), keeps both busy; on in-order cores the two cost
 * the same.
 *
 * Sixteen bits: U shifted right by 6, V's bits 15..10 cleared; U in v24-v27 (one store of
 * four registers), V in v28-v31. Eight bits: the high bytes of U (SHRN), the low bytes of
 * V (XTN); U in v24, v26, v28, v30, V in v25, v27, v29, v31, narrowed into v24, v7 (U)
 * and v25, v28 (V).
 */
        .macro  load_split_constants factors
        adrp    x9, \factors
        add     x9, x9, :lo12:\factors
        ld1     {v5.8h, v6.8h}, [x9]
        adrp    x9, split_gather_table
        add     x9, x9, :lo12:split_gather_table
        ld1     {v16.16b, v17.16b, v18.16b, v19.16b}, [x9], #64
        ld1     {v20.16b, v21.16b, v22.16b, v23.16b}, [x9]
        .endm

/* The pair in v0-v4 into registers for U of blocks 0,1 2,3 4,5 6,7, then V, scaled. */
        .macro  split_pair u01, u23, u45, u67, v01, v23, v45, v67
        tbl     v\u01\().16b, {v0.16b, v1.16b}, v16.16b
        tbl     v\u23\().16b, {v1.16b, v2.16b}, v18.16b
        tbl     v\v01\().16b, {v0.16b, v1.16b}, v17.16b
        tbl     v\v23\().16b, {v1.16b, v2.16b}, v19.16b
        tbl     v\u45\().16b, {v2.16b, v3.16b}, v20.16b
        tbl     v\u67\().16b, {v3.16b, v4.16b}, v22.16b
        tbl     v\v45\().16b, {v2.16b, v3.16b}, v21.16b
        tbl     v\v67\().16b, {v3.16b, v4.16b}, v23.16b
        mul     v\u01\().8h, v\u01\().8h, v5.8h
        mul     v\u23\().8h, v\u23\().8h, v5.8h
        ushl    v\v01\().8h, v\v01\().8h, v6.8h
        ushl    v\v23\().8h, v\v23\().8h, v6.8h
        mul     v\u45\().8h, v\u45\().8h, v5.8h
        mul     v\u67\().8h, v\u67\().8h, v5.8h
        ushl    v\v45\().8h, v\v45\().8h, v6.8h
        ushl    v\v67\().8h, v\v67\().8h, v6.8h
        .endm

/* A single group from x0 (advanced by 40), as split_pair for blocks 0,1 and 2,3. */
        .macro  split_group u01, u23, v01, v23
        ldr     q0, [x0]
        ldr     q1, [x0, #16]
        ldur    q2, [x0, #8]
        ldr     q3, [x0, #24]
        add     x0, x0, #40
        tbl     v\u01\().16b, {v0.16b, v1.16b}, v16.16b
        tbl     v\v01\().16b, {v0.16b, v1.16b}, v17.16b
        tbl     v\u23\().16b, {v2.16b, v3.16b}, v22.16b
        tbl     v\v23\().16b, {v2.16b, v3.16b}, v23.16b
        mul     v\u01\().8h, v\u01\().8h, v5.8h
        mul     v\u23\().8h, v\u23\().8h, v5.8h
        ushl    v\v01\().8h, v\v01\().8h, v6.8h
        ushl    v\v23\().8h, v\v23\().8h, v6.8h
        .endm

/* The last pair of the row: 64 U and 64 V output bytes stored at x1 and x2 (advanced). */
        .macro  last_split_pair16lsb
        split_pair 24, 25, 26, 27, 28, 29, 30, 31
        ushr    v24.8h, v24.8h, #6
        ushr    v25.8h, v25.8h, #6
        ushr    v26.8h, v26.8h, #6
        ushr    v27.8h, v27.8h, #6
        keep_low10 v28
        keep_low10 v29
        keep_low10 v30
        keep_low10 v31
        st1     {v24.16b, v25.16b, v26.16b, v27.16b}, [x1], #64
        stp     q28, q29, [x2], #64
        stp     q30, q31, [x2, #-32]
        .endm

/* The last pair of the row: 32 U and 32 V output bytes stored at x1 and x2 (advanced). */
        .macro  last_split_pair8
        split_pair 24, 26, 28, 30, 25, 27, 29, 31
        shrn    v24.8b, v24.8h, #8
        xtn     v25.8b, v25.8h
        shrn    v7.8b, v28.8h, #8
        xtn     v28.8b, v29.8h
        shrn2   v24.16b, v26.8h, #8
        xtn2    v25.16b, v27.8h
        shrn2   v7.16b, v30.8h, #8
        xtn2    v28.16b, v31.8h
        stp     q24, q7, [x1], #32
        stp     q25, q28, [x2], #32
        .endm

/* A single group: 32 U and 32 V output bytes stored at x1 and x2. */
        .macro  split_single16lsb
        split_group 24, 25, 28, 29
        ushr    v24.8h, v24.8h, #6
        ushr    v25.8h, v25.8h, #6
        keep_low10 v28
        keep_low10 v29
        stp     q24, q25, [x1]
        stp     q28, q29, [x2]
        .endm

/* A single group: 16 U and 16 V output bytes stored at x1 and x2. */
        .macro  split_single8
        split_group 24, 26, 25, 27
        shrn    v24.8b, v24.8h, #8
        xtn     v25.8b, v25.8h
        shrn2   v24.16b, v26.8h, #8
        xtn2    v25.16b, v27.8h
        str     q24, [x1]
        str     q25, [x2]
        .endm

/*
 * One pass of a split loop: the pair in v0-v4 converted and stored, the next one read,
 * x0-x2 advanced and w10 less 64 in the flags. The instructions of the last pair's
 * macros in an order that suits both kinds of core, as llvm-mca models them: on
 * Cortex-A55 (in order) every result is read four or more instructions after the one
 * that makes it and loads pair with scalar instructions; on Cortex-A57 (out of order, at
 * most three micro-operations dispatched per cycle) an instruction of five is followed
 * by one of one.
 */
        .macro  split_step16lsb
        tbl     v27.16b, {v3.16b, v4.16b}, v22.16b
        tbl     v25.16b, {v1.16b, v2.16b}, v18.16b
        tbl     v24.16b, {v0.16b, v1.16b}, v16.16b
        tbl     v29.16b, {v1.16b, v2.16b}, v19.16b
        tbl     v28.16b, {v0.16b, v1.16b}, v17.16b
        tbl     v30.16b, {v2.16b, v3.16b}, v21.16b
        tbl     v31.16b, {v3.16b, v4.16b}, v23.16b
        mul     v25.8h, v25.8h, v5.8h
        ushl    v28.8h, v28.8h, v6.8h
        mul     v24.8h, v24.8h, v5.8h
        tbl     v26.16b, {v2.16b, v3.16b}, v20.16b
        ldr     q0, [x0]
        add     x0, x0, #80
        mul     v27.8h, v27.8h, v5.8h
        ushl    v29.8h, v29.8h, v6.8h
        bic     v28.8h, #0xfc, lsl #8
        mul     v26.8h, v26.8h, v5.8h
        ushr    v24.8h, v24.8h, #6
        bic     v29.8h, #0xfc, lsl #8
        ushl    v30.8h, v30.8h, v6.8h
        ushl    v31.8h, v31.8h, v6.8h
        ushr    v25.8h, v25.8h, #6
        subs    w10, w10, #64
        ldur    q1, [x0, #-64]
        ushr    v26.8h, v26.8h, #6
        ldur    q2, [x0, #-48]
        ushr    v27.8h, v27.8h, #6
        bic     v31.8h, #0xfc, lsl #8
        stp     q28, q29, [x2]
        bic     v30.8h, #0xfc, lsl #8
        add     x2, x2, #64
        ldur    q3, [x0, #-32]
        ldur    q4, [x0, #-16]
        st1     {v24.16b, v25.16b, v26.16b, v27.16b}, [x1]
        add     x1, x1, #64
        stp     q30, q31, [x2, #-32]
        .endm

        .macro  split_step8
        tbl     v28.16b, {v2.16b, v3.16b}, v20.16b
        tbl     v24.16b, {v0.16b, v1.16b}, v16.16b
        tbl     v25.16b, {v0.16b, v1.16b}, v17.16b
        tbl     v30.16b, {v3.16b, v4.16b}, v22.16b
        tbl     v27.16b, {v1.16b, v2.16b}, v19.16b
        tbl     v26.16b, {v1.16b, v2.16b}, v18.16b
        tbl     v29.16b, {v2.16b, v3.16b}, v21.16b
        mul     v24.8h, v24.8h, v5.8h
        tbl     v31.16b, {v3.16b, v4.16b}, v23.16b
        ushl    v25.8h, v25.8h, v6.8h
        ushl    v27.8h, v27.8h, v6.8h
        mul     v26.8h, v26.8h, v5.8h
        ushl    v29.8h, v29.8h, v6.8h
        ldr     q2, [x0, #32]
        ldr     q0, [x0]
        mul     v28.8h, v28.8h, v5.8h
        shrn    v24.8b, v24.8h, #8
        mul     v30.8h, v30.8h, v5.8h
        ushl    v31.8h, v31.8h, v6.8h
        ldr     q1, [x0, #16]
        add     x0, x0, #80
        xtn     v25.8b, v25.8h
        shrn    v7.8b, v28.8h, #8
        subs    w10, w10, #64
        add     x2, x2, #32
        xtn     v28.8b, v29.8h
        ldur    q3, [x0, #-32]
        shrn2   v24.16b, v26.8h, #8
        shrn2   v7.16b, v30.8h, #8
        xtn2    v25.16b, v27.8h
        ldur    q4, [x0, #-16]
        xtn2    v28.16b, v31.8h
        stp     q24, q7, [x1]
        add     x1, x1, #32
        stp     q25, q28, [x2, #-32]
        .endm

/*
 * One row, as in rows_kernel: w3 (`width`, an int: only its low 32 bits are read) less
 * the samples read, less 64, in w10.
 */
        .macro  split_kernel name, factors, bits
function \name, align=4
        load_split_constants \factors
        cmp     w3, #64
        b.lt    .L\name\()_single
        ldr     q1, [x0, #16]
        ldr     q2, [x0, #32]
        ldr     q3, [x0, #48]
        ldr     q4, [x0, #64]
        ldr     q0, [x0], #80
        subs    w10, w3, #128
        b.lt    .L\name\()_last_pair
.L\name\()_pair_loop:
        split_step\bits
        b.ge    .L\name\()_pair_loop
.L\name\()_last_pair:
        last_split_pair\bits
        tbz     w10, #5, .L\name\()_done
.L\name\()_single:
        split_single\bits
.L\name\()_done:
        ret
endfunc \name
        .endm

        split_kernel convert10to16lsb_split_neon, split_lsb_factors, 16lsb
        split_kernel convert10to8_split_neon, split8_factors, 8

        .section .note.GNU-stack, "", %progbits
