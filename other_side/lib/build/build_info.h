#pragma once
/*
 * Facts of the build this program comes from, shared with the firmware
 * image of the same build.
 */

namespace other_side {

/* The short git hash the firmware of this build answers the handshake
 * with: the other side of the same build is configured with it. */
const char *build_git_hash();

} // namespace other_side
