// The C consumer of quendral.h compiled as C++, which it is written to be.
#include "quendral_c_consumer.c"
