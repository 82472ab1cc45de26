#include "build/build_info.h"

/* Written by the build, the same text the firmware's version record holds. */
extern "C" const char velmo_build_git_hash[];

namespace other_side {

const char *build_git_hash() { return velmo_build_git_hash; }

} // namespace other_side
