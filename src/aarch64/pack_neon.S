/*
 * AArch64 NEON packing kernels (arm64-v8a): 32 samples into a group of 40 packed bytes.
 *
 * void convert16msbto10_neon(const uint8_t *src, uint8_t *dst, int width, int rows,
 *                            ptrdiff_t src_skip, ptrdiff_t dst_skip);
 *     words holding sample << 6 (P010, P210): the top ten bits of each word.
 * void convert16lsbto10_neon (same parameters);
 *     words holding the sample (I010, I210): the low ten bits of each word.
 * void convert8to10_neon (same parameters);
 *     bytes (NV12, NV16, I420, I422): each byte x 4.
 * void convert16lsbto10_merge_neon(const uint8_t *src_u, const uint8_t *src_v,
 *                                  uint8_t *dst, int width);
 * void convert8to10_merge_neon (same parameters);
 *     a U row and a V row of width / 2 samples each into one packed chroma row, U first.
 *
 * `width` is a positive multiple of 32 and `rows` at least 1, ints whose upper halves are
 * garbage: only w2, w3 are read. Two groups per pass of the group loop, each group's
 * lookups and stores beside the next group's loads and shifts (the pass also loads the
 * first group of the next pass); the row's last pair or last group is packed after the
 * loop, so nothing is read or written outside a row's source samples and its 40-byte
 * groups. The buffers do not overlap (the library refuses packing calls that would).
 * The loops use v8-v15, so d8-d15 are saved on the stack for the call.
 *
 * On in-order cores (llvm-mca's Cortex-A55 model) the order of a pass decides its speed:
 * a 128-bit NEON operation holds one of the two NEON pipelines for two cycles and issues
 * beside no load, a load issues beside the operation after it but not the one before it
 * (results are written in program order), and a step that needs a result of the last
 * four cycles waits, with every step after it. Each group macro is in the order the
 * model runs fastest.
 *
 * How a group is packed. Unit u (group bytes 5u to 5u + 4) holds samples s0..s3 of the
 * group's samples 4u to 4u + 3 in its 40 bits: s0 in bits 0..9, s1 in 10..19, and so on.
 * Each sample k first goes into a 16-bit lane as s_k << 2k (one USHL per register of
 * eight samples; for P010 words that is a shift right by 6 - 2k). The lane's low byte L_k
 * then holds the bits that begin byte k of the unit, its high byte H_k the bits that end
 * byte k + 1: byte 0 = L0, byte k = H_(k-1) | L_k for k = 1..3, byte 4 = H3. Each eight
 * bytes of output are two table lookups (TBL), one of the L bytes and one of the H bytes,
 * and a bitwise insert (BIT) of the H bytes' low 2k bits: the insert also drops the bits
 * that are not samples (a P010 word's low six bits end up below L_k, an I010 word's top
 * six above H_k). Bytes are packed the same way, in 8-bit lanes: b << 2 shifted by a
 * further 2k makes L_k and H_k directly, already clean, so an ORR joins them.
 *
 * The lookups produce eight bytes each (the 64-bit form is the cheap one on Cortex-A57)
 * from one or two registers of lanes; the index vectors, masks and shifts stay in v16-v31
 * for the call. The merging sixteen-bit kernel builds unit words instead (see phase16m).
 * scripts/arm-cycles.sh gives each group loop's cycles on llvm-mca's models of
 * Cortex-A55 and Cortex-A57.
 */
#include "aarch64/asm.h"

        .section .rodata
        .p2align 4
/*
 * Sixteen-bit rows: the lanes of two units per register. Index vectors of output bytes
 * 0-7, 8-15, 16-23, 24-31, 32-39 (of the L bytes, then of the H bytes) into T0, {T0, T1},
 * {T1, T2}, {T2, T3} and T3, the registers of units 0,1 2,3 4,5 6,7; then the masks of
 * the bits taken from the H bytes; then the shifts of the four samples of a unit.
 */
pack16_tables:
        .byte   0, 2, 4, 6, 255, 8, 10, 12
        .byte   14, 255, 16, 18, 20, 22, 255, 24
        .byte   10, 12, 14, 255, 16, 18, 20, 22
        .byte   255, 8, 10, 12, 14, 255, 16, 18
        .byte   4, 6, 255, 8, 10, 12, 14, 255
        .byte   255, 1, 3, 5, 7, 255, 9, 11
        .byte   13, 15, 255, 17, 19, 21, 23, 255
        .byte   9, 11, 13, 15, 255, 17, 19, 21
        .byte   7, 255, 9, 11, 13, 15, 255, 17
        .byte   3, 5, 7, 255, 9, 11, 13, 15
pack16_masks:
        .byte   0, 3, 15, 63, 255, 0, 3, 15
        .byte   63, 255, 0, 3, 15, 63, 255, 0
        .byte   3, 15, 63, 255, 0, 3, 15, 63
        .byte   255, 0, 3, 15, 63, 255, 0, 3
        .byte   15, 63, 255, 0, 3, 15, 63, 255
pack16msb_shifts:
        .hword  -6, -4, -2, 0, -6, -4, -2, 0
pack16lsb_shifts:
        .hword  0, 2, 4, 6, 0, 2, 4, 6
/*
 * Merging sixteen-bit rows as unit words: registers W0, F0, W1, F1 of the words of
 * units 0-3 (bytes 0-3 of each unit), the fifth bytes of units 0-3 (the odd bytes),
 * and the same of units 4-7. Index vectors of output bytes 0-7, 8-15 into {W0, F0},
 * 16-23 into {W0, F0, W1}, 24-31 and 32-39 into {W1, F1}.
 */
merge16_words_tables:
        .byte   0, 1, 2, 3, 17, 4, 5, 6
        .byte   7, 19, 8, 9, 10, 11, 21, 12
        .byte   13, 14, 15, 23, 32, 33, 34, 35
        .byte   17, 4, 5, 6, 7, 19, 8, 9
        .byte   10, 11, 21, 12, 13, 14, 15, 23
/*
 * Byte rows: registers L0, L1 of the L bytes of units 0-3 and 4-7 (byte k of a unit
 * shifted left by 2k + 2, byte 3 as it is: it is the unit's byte 4) and H0, H1 of the H
 * bytes (shifted right by 6 - 2k). Index vectors into L0, L0, {L0, L1}, L1, L1 and the
 * same H registers; then the shifts, L and H.
 */
pack8_tables:
        .byte   0, 1, 2, 255, 3, 4, 5, 6
        .byte   255, 7, 8, 9, 10, 255, 11, 12
        .byte   13, 14, 255, 15, 16, 17, 18, 255
        .byte   3, 4, 5, 6, 255, 7, 8, 9
        .byte   10, 255, 11, 12, 13, 14, 255, 15
        .byte   255, 0, 1, 2, 255, 255, 4, 5
        .byte   6, 255, 255, 8, 9, 10, 255, 255
        .byte   12, 13, 14, 255, 255, 16, 17, 18
        .byte   255, 255, 4, 5, 6, 255, 255, 8
        .byte   9, 10, 255, 255, 12, 13, 14, 255
pack8_shifts:
        .byte   2, 4, 6, 0, 2, 4, 6, 0, 2, 4, 6, 0, 2, 4, 6, 0
        .byte   -6, -4, -2, -8, -6, -4, -2, -8, -6, -4, -2, -8, -6, -4, -2, -8
/*
 * Merging byte rows: {LU, LV} and {HU, HV}, the L and H bytes of the U row (bytes 0 and
 * 2 of units 0-7) and of the V row (bytes 1 and 3). Index vectors, then the shifts: L of
 * U and of V, H of U and of V.
 */
merge8_tables:
        .byte   0, 16, 1, 255, 17, 2, 18, 3
        .byte   255, 19, 4, 20, 5, 255, 21, 6
        .byte   22, 7, 255, 23, 8, 24, 9, 255
        .byte   25, 10, 26, 11, 255, 27, 12, 28
        .byte   13, 255, 29, 14, 30, 15, 255, 31
        .byte   255, 0, 16, 1, 255, 255, 2, 18
        .byte   3, 255, 255, 4, 20, 5, 255, 255
        .byte   6, 22, 7, 255, 255, 8, 24, 9
        .byte   255, 255, 10, 26, 11, 255, 255, 12
        .byte   28, 13, 255, 255, 14, 30, 15, 255
merge8_shifts:
        .byte   2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6, 2, 6
        .byte   4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0, 4, 0
        .byte   -6, -2, -6, -2, -6, -2, -6, -2, -6, -2, -6, -2, -6, -2, -6, -2
        .byte   -4, -8, -4, -8, -4, -8, -4, -8, -4, -8, -4, -8, -4, -8, -4, -8

        .text

/* d8-d15 onto the stack and back, with their unwind information (DWARF v8 = 72). */
        .macro  save_d8_d15
        stp     d8, d9, [sp, #-64]!
        .cfi_def_cfa_offset 64
        .cfi_offset 72, -64
        .cfi_offset 73, -56
        stp     d10, d11, [sp, #16]
        .cfi_offset 74, -48
        .cfi_offset 75, -40
        stp     d12, d13, [sp, #32]
        .cfi_offset 76, -32
        .cfi_offset 77, -24
        stp     d14, d15, [sp, #48]
        .cfi_offset 78, -16
        .cfi_offset 79, -8
        .endm

        .macro  restore_d8_d15
        ldp     d10, d11, [sp, #16]
        ldp     d12, d13, [sp, #32]
        ldp     d14, d15, [sp, #48]
        ldp     d8, d9, [sp], #64
        .cfi_restore 72
        .cfi_restore 73
        .cfi_restore 74
        .cfi_restore 75
        .cfi_restore 76
        .cfi_restore 77
        .cfi_restore 78
        .cfi_restore 79
        .cfi_def_cfa_offset 0
        .endm

/* The ten index vectors at `tables` into v16-v25 (x9 is left past them). */
        .macro  load_index tables
        adrp    x9, \tables
        add     x9, x9, :lo12:\tables
        ld1     {v16.8b, v17.8b, v18.8b, v19.8b}, [x9], #32
        ld1     {v20.8b, v21.8b, v22.8b, v23.8b}, [x9], #32
        ld1     {v24.8b, v25.8b}, [x9], #16
        .endm

/* The five masks into v26-v30. */
        .macro  load_masks
        adrp    x9, pack16_masks
        add     x9, x9, :lo12:pack16_masks
        ld1     {v26.8b, v27.8b, v28.8b, v29.8b}, [x9], #32
        ld1     {v30.8b}, [x9]
        .endm

/* Each kernel's constants, read once per call. */
        .macro  constants16 shifts
        load_index pack16_tables
        load_masks
        adrp    x9, \shifts
        add     x9, x9, :lo12:\shifts
        ldr     q31, [x9]
        .endm

        .macro  constants16msb
        constants16 pack16msb_shifts
        .endm

        .macro  constants16lsb
        constants16 pack16lsb_shifts
        .endm

        .macro  constants8
        load_index pack8_tables
        ld1     {v26.16b, v27.16b}, [x9]
        .endm

        .macro  constants_merge8
        load_index merge8_tables
        ld1     {v26.16b, v27.16b, v28.16b, v29.16b}, [x9]
        .endm

/*
 * Sixteen-bit rows, scheduled for in-order cores: one group's lookups, joins and stores
 * (registers s0-s3, already shifted; output at x1 + dd) with the next group's loads and
 * shifts (n0-n3, source at x0 + s; n0 = none: no next group) between them, `x` an
 * instruction of loop bookkeeping. The order is the one llvm-mca's Cortex-A55 model
 * runs fastest: a load issues beside the lookup after it, a shift (a 128-bit operation,
 * which holds a NEON pipeline for two cycles) beside a join, and every step waits for
 * no result of the four cycles before it. Bytes 32-39 go into s0 and s1 once their
 * lookups are done. v8-v15 hold the other output bytes.
 */
        .macro  phase16 s0, s1, s2, s3, n0, n1, n2, n3, s, dd, x
        .ifnc   \n0, none
        ldr     q\n0, [x0, #\s]
        .endif
        tbl     v9.8b, {v\s0\().16b}, v21.8b
        tbl     v8.8b, {v\s0\().16b}, v16.8b
        .ifnc   \n0, none
        ldr     q\n2, [x0, #\s + 32]
        .endif
        tbl     v10.8b, {v\s0\().16b, v\s1\().16b}, v17.8b
        tbl     v12.8b, {v\s1\().16b, v\s2\().16b}, v18.8b
        tbl     v11.8b, {v\s0\().16b, v\s1\().16b}, v22.8b
        .ifnc   \n0, none
        ldr     q\n3, [x0, #\s + 48]
        .endif
        tbl     v13.8b, {v\s1\().16b, v\s2\().16b}, v23.8b
        bit     v8.8b, v9.8b, v26.8b
        tbl     v\s0\().8b, {v\s3\().16b}, v20.8b
        tbl     v15.8b, {v\s2\().16b, v\s3\().16b}, v24.8b
        tbl     v\s1\().8b, {v\s3\().16b}, v25.8b
        bit     v10.8b, v11.8b, v27.8b
        tbl     v14.8b, {v\s2\().16b, v\s3\().16b}, v19.8b
        .ifnc   \n0, none
        ldr     q\n1, [x0, #\s + 16]
        ushl    v\n0\().8h, v\n0\().8h, v31.8h
        .endif
        bit     v12.8b, v13.8b, v28.8b
        \x
        bit     v\s0\().8b, v\s1\().8b, v30.8b
        .ifnc   \n0, none
        ushl    v\n3\().8h, v\n3\().8h, v31.8h
        .endif
        bit     v14.8b, v15.8b, v29.8b
        .ifnc   \n0, none
        ushl    v\n1\().8h, v\n1\().8h, v31.8h
        ushl    v\n2\().8h, v\n2\().8h, v31.8h
        .endif
        stp     d8, d10, [x1, #\dd]
        str     d12, [x1, #\dd + 16]
        stp     d14, d\s0, [x1, #\dd + 24]
        .endm

/*
 * The sixteen-bit rows kernels: a pair of groups a pass, A in v0-v3 and B in v4-v7, each
 * group's lookups beside the next one's loads. Each row's first group is loaded and
 * shifted before the pair loop, which packs A and B and loads the next pass's A, so it
 * runs while three groups are left: w10 is the samples of the row not yet packed, less
 * 96. It leaves the loop as -64 (one group left, loaded) or -32 (a pair left).
 */
        .macro  rows16_kernel name, constants
function \name, align=4
        save_d8_d15
        \constants
.L\name\()_row:
        ldp     q0, q1, [x0]
        ldp     q2, q3, [x0, #32]
        ushl    v0.8h, v0.8h, v31.8h
        ushl    v1.8h, v1.8h, v31.8h
        ushl    v2.8h, v2.8h, v31.8h
        ushl    v3.8h, v3.8h, v31.8h
        subs    w10, w2, #96
        b.lt    .L\name\()_short
.L\name\()_pair_loop:
        phase16 0, 1, 2, 3, 4, 5, 6, 7, 64, 0, "subs w10, w10, #64"
        phase16 4, 5, 6, 7, 0, 1, 2, 3, 128, 40, "add x0, x0, #128"
        add     x1, x1, #80
        b.ge    .L\name\()_pair_loop
.L\name\()_short:
        tbz     w10, #5, .L\name\()_single
        phase16 0, 1, 2, 3, 4, 5, 6, 7, 64, 0, ""
        phase16 4, 5, 6, 7, none, , , , 0, 40, "add x0, x0, #128"
        add     x1, x1, #80
        b       .L\name\()_next_row
.L\name\()_single:
        phase16 0, 1, 2, 3, none, , , , 0, 0, "add x0, x0, #64"
        add     x1, x1, #40
.L\name\()_next_row:
        add     x0, x0, x4
        add     x1, x1, x5
        subs    w3, w3, #1
        b.ne    .L\name\()_row
        restore_d8_d15
        ret
endfunc \name
        .endm

/*
 * Byte rows and merging byte rows, scheduled like phase16: one group's lookups, joins
 * and stores (L bytes in s0, s1, H bytes in s2, s3) with the next group's loads and
 * shifts (n0-n3; n0 = none: no next group), `form` rows (32 source bytes at x0 + s,
 * output at x1 + dd) or merge (16 U bytes at x0 + s and 16 V bytes at x1 + s, output
 * at x2 + dd). Bytes 32-39 go into s0 and s2 once their lookups are done.
 */
        .macro  lookup8 form, dst, lo, hi, index, k
        .ifc    \form, merge
        tbl     v\dst\().8b, {v\lo\().16b, v\hi\().16b}, v\index\().8b
        .else
        .if     \k < 2
        tbl     v\dst\().8b, {v\lo\().16b}, v\index\().8b
        .elseif \k == 2
        tbl     v\dst\().8b, {v\lo\().16b, v\hi\().16b}, v\index\().8b
        .else
        tbl     v\dst\().8b, {v\hi\().16b}, v\index\().8b
        .endif
        .endif
        .endm

        .macro  phase8 form, s0, s1, s2, s3, n0, n1, n2, n3, s, dd, x
        .ifc    \form, merge
        .ifnc   \n0, none
        ldr     q\n1, [x1, #\s]
        .endif
        .else
        .ifnc   \n0, none
        ldr     q\n1, [x0, #\s + 16]
        .endif
        .endif
        lookup8 \form, 13, \s2, \s3, 23, 2
        lookup8 \form, 8, \s0, \s1, 16, 0
        .ifnc   \n0, none
        ldr     q\n0, [x0, #\s]
        .endif
        lookup8 \form, 11, \s2, \s3, 22, 1
        lookup8 \form, 15, \s2, \s3, 24, 3
        lookup8 \form, 10, \s0, \s1, 17, 1
        lookup8 \form, 12, \s0, \s1, 18, 2
        lookup8 \form, 9, \s2, \s3, 21, 0
        lookup8 \form, \s2, \s2, \s3, 25, 4
        lookup8 \form, 14, \s0, \s1, 19, 3
        .ifnc   \n0, none
        .ifc    \form, merge
        ushl    v\n2\().16b, v\n0\().16b, v28.16b
        .else
        ushl    v\n2\().16b, v\n0\().16b, v27.16b
        .endif
        .endif
        lookup8 \form, \s0, \s0, \s1, 20, 4
        .ifnc   \n0, none
        .ifc    \form, merge
        ushl    v\n3\().16b, v\n1\().16b, v29.16b
        .else
        ushl    v\n3\().16b, v\n1\().16b, v27.16b
        .endif
        .endif
        \x
        .ifnc   \n0, none
        ushl    v\n0\().16b, v\n0\().16b, v26.16b
        .endif
        orr     v12.8b, v12.8b, v13.8b
        orr     v8.8b, v8.8b, v9.8b
        orr     v10.8b, v10.8b, v11.8b
        orr     v14.8b, v14.8b, v15.8b
        .ifnc   \n0, none
        .ifc    \form, merge
        ushl    v\n1\().16b, v\n1\().16b, v27.16b
        .else
        ushl    v\n1\().16b, v\n1\().16b, v26.16b
        .endif
        .endif
        orr     v\s0\().8b, v\s0\().8b, v\s2\().8b
        .ifc    \form, merge
        str     d12, [x2, #\dd + 16]
        stp     d8, d10, [x2, #\dd]
        stp     d14, d\s0, [x2, #\dd + 24]
        .else
        str     d12, [x1, #\dd + 16]
        stp     d8, d10, [x1, #\dd]
        stp     d14, d\s0, [x1, #\dd + 24]
        .endif
        .endm

/*
 * Merging sixteen-bit rows. A U register holds s0 | s2 << 16 of four units in its 32-bit
 * lanes, a V register s1 | s3 << 16. One shift-insert (SLI) of V into U makes each
 * 16-bit half s0 | s1 << 10 and s2 | s3 << 10 (the words' top six bits fall out); a
 * shift of the high halves by 4 (USHL by v21) and a bit select (BIT) of s1's top four
 * bits, which a 32-bit shift of V puts in bits 16-19, into the gap below them make the
 * unit's bytes 0-3 (the word W); its fifth byte, s3 >> 2, is the odd byte of V
 * narrowed by 2 (F). One lookup then makes each eight bytes of output.
 *
 * phase16m packs one group (p0, g0, p1, g1 = W0, F0, W1, F1) with the next group's
 * loads and steps between its lookups and stores (w0, f0, w1, f1 the same registers of
 * the next group, v0, v1 its V registers; w0 = none: no next group), in the order
 * llvm-mca's Cortex-A55 model runs fastest, like phase16. Source at x0 and x1 + s,
 * output at x2 + dd, `x` an instruction of loop bookkeeping.
 */
        .macro  phase16m p0, g0, p1, g1, w0, f0, w1, f1, v0, v1, s, dd, x
        .ifnc   \w0, none
        ldr     q\w0, [x0, #\s]
        ldr     q\v0, [x1, #\s]
        ldr     q\w1, [x0, #\s + 16]
        .endif
        tbl     v8.8b, {v\p0\().16b, v\g0\().16b}, v16.8b
        .ifnc   \w0, none
        ldr     q\v1, [x1, #\s + 16]
        .endif
        tbl     v9.8b, {v\p0\().16b, v\g0\().16b}, v17.8b
        tbl     v10.8b, {v\p0\().16b, v\g0\().16b, v\p1\().16b}, v18.8b
        .ifnc   \w0, none
        shrn    v\f0\().8b, v\v0\().8h, #2
        sli     v\w0\().8h, v\v0\().8h, #10
        .endif
        tbl     v12.8b, {v\p1\().16b, v\g1\().16b}, v20.8b
        .ifnc   \w0, none
        shrn    v\f1\().8b, v\v1\().8h, #2
        sli     v\w1\().8h, v\v1\().8h, #10
        .endif
        tbl     v11.8b, {v\p1\().16b, v\g1\().16b}, v19.8b
        .ifnc   \w0, none
        shl     v\v1\().4s, v\v1\().4s, #10
        ushl    v\w0\().8h, v\w0\().8h, v21.8h
        shl     v\v0\().4s, v\v0\().4s, #10
        ushl    v\w1\().8h, v\w1\().8h, v21.8h
        .endif
        stp     d10, d11, [x2, #\dd + 16]
        stp     d8, d9, [x2, #\dd]
        \x
        .ifnc   \w0, none
        bit     v\w0\().16b, v\v0\().16b, v22.16b
        .endif
        str     d12, [x2, #\dd + 32]
        .ifnc   \w0, none
        bit     v\w1\().16b, v\v1\().16b, v22.16b
        .endif

        .endm

        rows16_kernel convert16msbto10_neon, constants16msb
        rows16_kernel convert16lsbto10_neon, constants16lsb

/* The byte rows kernel, laid out like rows16_kernel (A in v0-v3, B in v4-v7). */
function convert8to10_neon, align=4
        save_d8_d15
        constants8
.Lconvert8to10_neon_row:
        ldp     q0, q1, [x0]
        ushl    v2.16b, v0.16b, v27.16b
        ushl    v3.16b, v1.16b, v27.16b
        ushl    v0.16b, v0.16b, v26.16b
        ushl    v1.16b, v1.16b, v26.16b
        subs    w10, w2, #96
        b.lt    .Lconvert8to10_neon_short
.Lconvert8to10_neon_pair_loop:
        phase8  rows, 0, 1, 2, 3, 4, 5, 6, 7, 32, 0, "subs w10, w10, #64"
        phase8  rows, 4, 5, 6, 7, 0, 1, 2, 3, 64, 40, "add x0, x0, #64"
        add     x1, x1, #80
        b.ge    .Lconvert8to10_neon_pair_loop
.Lconvert8to10_neon_short:
        tbz     w10, #5, .Lconvert8to10_neon_single
        phase8  rows, 0, 1, 2, 3, 4, 5, 6, 7, 32, 0, ""
        phase8  rows, 4, 5, 6, 7, none, , , , 0, 40, "add x0, x0, #64"
        add     x1, x1, #80
        b       .Lconvert8to10_neon_next_row
.Lconvert8to10_neon_single:
        phase8  rows, 0, 1, 2, 3, none, , , , 0, 0, "add x0, x0, #32"
        add     x1, x1, #40
.Lconvert8to10_neon_next_row:
        add     x0, x0, x4
        add     x1, x1, x5
        subs    w3, w3, #1
        b.ne    .Lconvert8to10_neon_row
        restore_d8_d15
        ret
endfunc convert8to10_neon

/*
 * The merging sixteen-bit kernel: one row, w3 (`width`) counted as w2 in the rows
 * kernels; group A in v0-v5, B in v24-v29, the output bytes in v8-v12.
 */
function convert16lsbto10_merge_neon, align=4
        save_d8_d15
        adrp    x9, merge16_words_tables
        add     x9, x9, :lo12:merge16_words_tables
        ld1     {v16.8b, v17.8b, v18.8b, v19.8b}, [x9], #32
        ld1     {v20.8b}, [x9]
        movi    v21.4s, #4, lsl #16
        movi    v22.4s, #15, lsl #16
        ldr     q0, [x0]
        ldr     q4, [x1]
        ldr     q2, [x0, #16]
        ldr     q5, [x1, #16]
        sli     v0.8h, v4.8h, #10
        sli     v2.8h, v5.8h, #10
        shrn    v1.8b, v4.8h, #2
        shrn    v3.8b, v5.8h, #2
        shl     v4.4s, v4.4s, #10
        shl     v5.4s, v5.4s, #10
        ushl    v0.8h, v0.8h, v21.8h
        ushl    v2.8h, v2.8h, v21.8h
        bit     v0.16b, v4.16b, v22.16b
        bit     v2.16b, v5.16b, v22.16b
        subs    w10, w3, #96
        b.lt    .Lconvert16lsbto10_merge_neon_short
.Lconvert16lsbto10_merge_neon_pair_loop:
        phase16m 0, 1, 2, 3, 24, 25, 26, 27, 28, 29, 32, 0, "subs w10, w10, #64"
        phase16m 24, 25, 26, 27, 0, 1, 2, 3, 4, 5, 64, 40, "add x0, x0, #64"
        add     x1, x1, #64
        add     x2, x2, #80
        b.ge    .Lconvert16lsbto10_merge_neon_pair_loop
.Lconvert16lsbto10_merge_neon_short:
        tbz     w10, #5, .Lconvert16lsbto10_merge_neon_single
        phase16m 0, 1, 2, 3, 24, 25, 26, 27, 28, 29, 32, 0, ""
        phase16m 24, 25, 26, 27, none, , , , , , 0, 40, ""
        b       .Lconvert16lsbto10_merge_neon_done
.Lconvert16lsbto10_merge_neon_single:
        phase16m 0, 1, 2, 3, none, , , , , , 0, 0, ""
.Lconvert16lsbto10_merge_neon_done:
        restore_d8_d15
        ret
endfunc convert16lsbto10_merge_neon

/* The merging byte rows kernel: one row, w3 (`width`) counted as w2 in convert8to10_neon. */
function convert8to10_merge_neon, align=4
        save_d8_d15
        constants_merge8
        ldr     q0, [x0]
        ldr     q1, [x1]
        ushl    v2.16b, v0.16b, v28.16b
        ushl    v3.16b, v1.16b, v29.16b
        ushl    v0.16b, v0.16b, v26.16b
        ushl    v1.16b, v1.16b, v27.16b
        subs    w10, w3, #96
        b.lt    .Lconvert8to10_merge_neon_short
.Lconvert8to10_merge_neon_pair_loop:
        phase8  merge, 0, 1, 2, 3, 4, 5, 6, 7, 16, 0, "subs w10, w10, #64"
        phase8  merge, 4, 5, 6, 7, 0, 1, 2, 3, 32, 40, "add x0, x0, #32"
        add     x1, x1, #32
        add     x2, x2, #80
        b.ge    .Lconvert8to10_merge_neon_pair_loop
.Lconvert8to10_merge_neon_short:
        tbz     w10, #5, .Lconvert8to10_merge_neon_single
        phase8  merge, 0, 1, 2, 3, 4, 5, 6, 7, 16, 0, ""
        phase8  merge, 4, 5, 6, 7, none, , , , 0, 40, ""
        b       .Lconvert8to10_merge_neon_done
.Lconvert8to10_merge_neon_single:
        phase8  merge, 0, 1, 2, 3, none, , , , 0, 0, ""
.Lconvert8to10_merge_neon_done:
        restore_d8_d15
        ret
endfunc convert8to10_merge_neon

        .section .note.GNU-stack, "", %progbits
