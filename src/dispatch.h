// The kernel sets and the one place that picks among them (dispatch.cc).
#ifndef QUENDRAL_DISPATCH_H
#define QUENDRAL_DISPATCH_H

#include "kernels.h"

namespace quendral {

// One kernel per row operation.
struct Kernels {
  convert_rows_fn to16;         // packed into sample << 6 (P010, P210)
  convert_rows_fn to16lsb;      // packed into the sample (I010, I210 luma)
  convert_rows_fn to8;          // packed into sample >> 2
  split_row_fn to16lsb_split;   // a packed chroma row into U and V rows of samples
  split_row_fn to8_split;       // ... of sample >> 2
  // The packing operations, into packed rows:
  convert_rows_fn from16msb;       // words of sample << 6 (P010, P210)
  convert_rows_fn from16lsb;       // words of the sample (I010, I210 luma)
  convert_rows_fn from8;           // bytes, sample >> 2 (NV12, NV16; I420, I422 luma)
  merge_row_fn from16lsb_merge;    // a U row and a V row of samples into a packed chroma row
  merge_row_fn from8_merge;        // ... of bytes
};

struct KernelSet {
  const char* name;  // the value of QUENDRAL_CPU that selects it
  Kernels kernels;   // ordinary stores, through the caches
  // The same operations with non-temporal stores, for destinations nobody reads soon, a
  // kernel for every operation; null for a set that always stores through the caches.
  const Kernels* streaming;
  // Orders a call's streaming stores before it returns, so that its output is seen as
  // after ordinary stores; null where `streaming` is.
  void (*fence)();
};

// The portable set: the reference kernels, exact however the buffers overlap.
const KernelSet& portable_kernels();

// The kernel sets this build carries, the portable one first and the fastest last; each
// needs what the ones before it need and more. Returns their number.
int built_kernel_sets(const KernelSet* const** sets);

// The leading part of the built sets that the running CPU can execute (at least the
// portable one). Returns their number.
int usable_kernel_sets(const KernelSet* const** sets);

// The set both libraries use: the fastest usable one, or the one that QUENDRAL_CPU names if
// that is usable and lower. Chosen once per process.
const KernelSet& active_kernels();

// The choice behind active_kernels(), for a given QUENDRAL_CPU value (null: unset).
const KernelSet& choose_kernels(const char* requested);

// The same choice on a CPU that runs only the first `usable` built sets: a name of a
// later set, or an unknown name, gives the last of them.
const KernelSet& choose_kernels(const char* requested, int usable);

}  // namespace quendral

#endif
