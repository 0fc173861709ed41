// The fence of the x86 sets' streaming stores: non-temporal stores are weakly ordered, so
// a call that streamed ends with an sfence, after which its output is seen by other
// threads as after ordinary stores.
#include <xmmintrin.h>

#include "../kernels.h"

extern "C" void quendral_x86_store_fence(void) { _mm_sfence(); }
