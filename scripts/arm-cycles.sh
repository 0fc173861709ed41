#!/usr/bin/env bash
# The NEON kernels' group loops on llvm-mca's models of ARM cores: builds the armv7 and
# arm64 presets (the library only) and prints, for every NEON kernel of each built library,
# the cycles per 32 samples of its group loop in the steady state, and whether the loop
# meets its budget.
#   scripts/arm-cycles.sh [--no-build]
#
# The group loop of a kernel is found in the library's disassembly: from the function's
# symbol to its first backward branch (the row loop closes after it). Samples per pass are
# the bytes the loop stores (a split kernel's to its U and V rows together), over 2 per
# sample for sixteen-bit output and 1 for eight-bit; a packing kernel (convert*to10*)
# stores 40 bytes for every 32 samples.
# Steady state: (cycles of 2N passes - cycles of N passes) / N, which leaves out the
# pipeline's filling and draining.
#
# The models are llvm-mca's scheduling models of the cores: issue width, pipelines,
# latencies and throughputs of each instruction. They have no memory system (every load
# hits the L1 cache, no bandwidth limit, no store buffer filling up), no branch predictor
# and no front end beyond the number of instructions issued per cycle, and they are not
# measurements of silicon: they rank forms of a loop and show what bounds it, not how fast
# a phone is.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/common.sh
need_host_preset  # configuring a preset configures its tests too
need_command arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
need_command aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
need_command llvm-mca-14 llvm-14
install_missing

build=1
[ "${1:-}" != --no-build ] || build=0

# Budgets, cycles per 32 samples, by preset, kernel and model ("-": none): the
# kernels, which every call on buffers that do not overlap runs; the packing kernels'
# are those of the packing issue. On AArch64 the Cortex-A57
# budgets are the cycles of the pair loops before they were ordered for in-order cores.
budget() {
  case "$1 $2 $3" in
    "armv7 convert10to16_neon cortex-a57") echo 12 ;;
    "armv7 convert10to16_neon cortex-a9") echo 24 ;;
    "armv7 convert10to16_neon swift") echo 24 ;;
    "armv7 convert10to16lsb_neon cortex-a57") echo 9.5 ;;
    "armv7 convert10to16lsb_neon cortex-a9") echo 17.5 ;;
    "armv7 convert10to16lsb_split_neon cortex-a57") echo 10.5 ;;
    "armv7 convert10to16lsb_split_neon cortex-a9") echo 18.5 ;;
    "armv7 convert10to8_neon cortex-a57") echo 12 ;;
    "armv7 convert10to8_neon cortex-a9") echo 22 ;;
    "armv7 convert10to8_neon swift") echo 28 ;;
    "armv7 convert10to8_split_neon cortex-a57") echo 9.5 ;;
    "armv7 convert10to8_split_neon cortex-a9") echo 18 ;;
    "armv7 convert16msbto10_neon cortex-a57" | "armv7 convert16lsbto10_neon cortex-a57" | \
      "armv7 convert16lsbto10_merge_neon cortex-a57" | "armv7 convert8to10_neon cortex-a57" | \
      "armv7 convert8to10_merge_neon cortex-a57") echo 14 ;;
    "armv7 convert16msbto10_neon cortex-a9" | "armv7 convert16lsbto10_neon cortex-a9" | \
      "armv7 convert16lsbto10_merge_neon cortex-a9" | "armv7 convert8to10_neon cortex-a9" | \
      "armv7 convert8to10_merge_neon cortex-a9") echo 24 ;;
    "arm64 convert10to16_neon cortex-a55") echo 17.5 ;;
    "arm64 convert10to16_neon cortex-a57") echo 16.5 ;;
    "arm64 convert10to16lsb_neon cortex-a55") echo 16 ;;
    "arm64 convert10to16lsb_neon cortex-a57") echo 16 ;;
    "arm64 convert10to16lsb_split_neon cortex-a55") echo 17 ;;
    "arm64 convert10to16lsb_split_neon cortex-a57") echo 17 ;;
    "arm64 convert10to8_neon cortex-a55") echo 14.5 ;;
    "arm64 convert10to8_neon cortex-a57") echo 15 ;;
    "arm64 convert10to8_split_neon cortex-a55") echo 15 ;;
    "arm64 convert10to8_split_neon cortex-a57") echo 16.5 ;;
    "arm64 convert16msbto10_neon cortex-a55") echo 18 ;;
    "arm64 convert16msbto10_neon cortex-a57") echo 18 ;;
    "arm64 convert16lsbto10_neon cortex-a55") echo 18 ;;
    "arm64 convert16lsbto10_neon cortex-a57") echo 18 ;;
    "arm64 convert16lsbto10_merge_neon cortex-a55") echo 18 ;;
    "arm64 convert16lsbto10_merge_neon cortex-a57") echo 18 ;;
    "arm64 convert8to10_neon cortex-a55") echo 18 ;;
    "arm64 convert8to10_neon cortex-a57") echo 18 ;;
    "arm64 convert8to10_merge_neon cortex-a55") echo 18 ;;
    "arm64 convert8to10_merge_neon cortex-a57") echo 18 ;;
    *) echo - ;;
  esac
}

# The group loop of function $2 in library $1 (objdump $3), as assembly text for llvm-mca
# with the loop's label .Lloop, followed by a line "#stored N": the bytes one pass stores.
group_loop() {
  "$3" -d --no-show-raw-insn --disassemble="$2" "$1" | awk '
    function hex(s,   i, v) {
      v = 0
      for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
      return v
    }
    # The register list of a load or store: "{d16-d19}, [r0]!" -> "d16-d19"
    function register_list(args) {
      sub(/^\{/, "", args)
      sub(/\}.*/, "", args)
      return args
    }
    # Bytes a store writes: the registers it lists (one element each for lanes), or
    # the register or pair it names.
    function stored(op, args,   list, regs, count, i, r, lo, hi, bytes, element) {
      if (op ~ /^vst[1-4]/) {
        element = substr(op, index(op, ".") + 1) / 8
        count = split(register_list(args), regs, ",")
        for (i = 1; i <= count; i++) {
          r = regs[i]
          if (r ~ /\[/) { bytes += element; continue }
          lo = hi = 0
          if (r ~ /-/) {
            lo = r; sub(/-.*/, "", lo); sub(/^ *[dq]/, "", lo)
            hi = r; sub(/.*-[dq]/, "", hi)
          }
          bytes += (hi - lo + 1) * (r ~ /q/ ? 16 : 8)
        }
        return bytes
      }
      if (op ~ /^(stp|stnp)$/) return 2 * (args ~ /^q/ ? 16 : args ~ /^[dx]/ ? 8 : 4)
      if (op ~ /^(str|stur)$/) return args ~ /^q/ ? 16 : args ~ /^[dx]/ ? 8 : 4
      if (op ~ /^st[1-4]$/) {
        # "v24.16b, v25.16b" or a range, "v24.16b-v27.16b" (registers wrap after v31)
        list = register_list(args)
        element = list ~ /\.(16b|8h|4s|2d)/ ? 16 : 8
        if (list ~ /-/) {
          lo = list; sub(/\..*/, "", lo); sub(/^ *v/, "", lo)
          hi = list; sub(/.*-v/, "", hi); sub(/\..*/, "", hi)
          return element * ((hi - lo + 32) % 32 + 1)
        }
        return element * gsub(/\.(16b|8h|4s|2d|8b|4h|2s|1d)/, "", list)
      }
      return 0
    }
    # "  1c:\tvld1.8\t{d16-d19}, [r0]!\t@ comment" -> address, mnemonic, operands
    /^ *[0-9a-f]+:\t/ {
      split($0, f, "\t")
      address = f[1]
      gsub(/[ :]/, "", address)
      n++; at[n] = hex(address); op[n] = f[2]; args[n] = f[3]
      sub(/[ \t]*(@|\/\/).*$/, "", args[n])
      if (op[n] ~ /^(b(\.?(eq|ne|cs|hs|cc|lo|mi|pl|vs|vc|hi|ls|ge|lt|gt|le|al))?|cbn?z|tbn?z)(\.[nw])?$/ &&
          match(args[n], /[0-9a-f]+ </) && !found) {
        target = hex(substr(args[n], RSTART, RLENGTH - 2))
        if (target <= at[n]) { found = 1; first = target; last = n }
      }
    }
    END {
      if (!found) exit 1
      print ".Lloop:"
      for (i = 1; i <= last; i++) {
        if (at[i] < first) continue
        a = args[i]
        if (i == last) sub(/[0-9a-f]+ <[^>]*>/, ".Lloop", a)
        print "\t" op[i] "\t" a
        total += stored(op[i], a)
      }
      print "#stored " total
    }'
}

# llvm-mca's total cycles for $3 passes of the loop in file $4, triple $1, model $2.
mca_cycles() {
  llvm-mca-14 -mtriple="$1" -mattr=+neon -mcpu="$2" -iterations="$3" "$4" 2>/dev/null |
    awk '/^Total Cycles:/ { print $3 }'
}

passes=100
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
missed=0
echo "llvm-mca $(llvm-mca-14 --version | awk '/LLVM version/ { print $NF }'), $(date +%F)." \
  "Cycles per 32 samples in the steady state of each group loop; a budget in brackets."
for preset in armv7 arm64; do
  case $preset in
    armv7) triple=thumbv7a-linux-gnueabihf; tools=arm-linux-gnueabihf
           models=(cortex-a57 cortex-a9 swift) ;;
    arm64) triple=aarch64-linux-gnu; tools=aarch64-linux-gnu; models=(cortex-a55 cortex-a57) ;;
  esac
  [ $build = 0 ] || build_preset $preset quendralxxx
  library=build/$preset/src/libquendralxxx.so
  echo
  echo "$preset, $library:"
  echo
  header="| kernel | group loop |"
  rule="| --- | --- |"
  for model in "${models[@]}"; do header+=" $model |"; rule+=" ---: |"; done
  echo "$header"
  echo "$rule"
  for kernel in $("$tools-nm" "$library" | awk '$3 ~ /^convert[0-9a-z]+to[0-9a-z_]*_neon$/ { print $3 }' | sort); do
    group_loop "$library" "$kernel" "$tools-objdump" >"$work/loop.s"
    stored=$(awk '/^#stored/ { print $2 }' "$work/loop.s")
    instructions=$(grep -c $'^\t' "$work/loop.s")
    case $kernel in
      convert*to10*) samples=$((stored * 32 / 40)) ;;
      convert10to16*) samples=$((stored / 2)) ;;
      *) samples=$stored ;;
    esac
    row="| \`$kernel\` | $instructions instructions, $samples samples |"
    for model in "${models[@]}"; do
      once=$(mca_cycles $triple "$model" $passes "$work/loop.s")
      twice=$(mca_cycles $triple "$model" $((2 * passes)) "$work/loop.s")
      cycles=$(awk -v a="$once" -v b="$twice" -v n=$passes -v s="$samples" \
        'BEGIN { printf "%.1f", (b - a) / n * 32 / s }')
      limit=$(budget $preset "$kernel" "$model")
      if [ "$limit" = - ]; then
        row+=" $cycles |"
      elif awk -v c="$cycles" -v l="$limit" 'BEGIN { exit !(c <= l) }'; then
        row+=" $cycles [≤ $limit met] |"
      else
        row+=" $cycles [≤ $limit MISSED] |"
        missed=$((missed + 1))
      fi
    done
    echo "$row"
  done
done
echo
if [ $missed = 0 ]; then echo "Every budget met."; else echo "$missed budgets missed."; exit 1; fi
