// The project's version, the one place it is written: CMakeLists.txt reads it from here,
// and quendral_version() returns it.
#ifndef QUENDRAL_VERSION_H
#define QUENDRAL_VERSION_H

#define QUENDRAL_VERSION_MAJOR 1
#define QUENDRAL_VERSION_MINOR 0
#define QUENDRAL_VERSION_PATCH 0
#define QUENDRAL_VERSION_NUMBER \
  (QUENDRAL_VERSION_MAJOR * 10000 + QUENDRAL_VERSION_MINOR * 100 + QUENDRAL_VERSION_PATCH)

#endif
