#pragma once
/*
 * The Matter JavaScript packages as a second, independent judge of the
 * device's commissioning data: the script in tests/interop/matter_js asks
 * the packages pinned there (`make setup` installs them into that folder).
 * Questions and answers are those of the Python oracle script:
 *   "verifier PASSCODE SALT_HEX ITERATIONS"        -> "W0 W1 VERIFIER" (hex)
 *   "reduce HEX"                                   -> HEX mod n, 32 bytes
 *   "mul SCALAR_HEX G"                             -> (scalar mod n) G, 65 bytes
 *   "qr VID PID FLOW CAPS DISCRIMINATOR PASSCODE"  -> the QR text
 *   "manual VID PID FLOW DISCRIMINATOR PASSCODE"   -> the manual code
 * Host code: call it from a test's body, outside the firmware. When node or
 * the packages are missing, or a question has no answer, the calling test
 * fails with the reason and the answers are empty.
 */
#include <string>
#include <vector>

namespace mattertest {

/* The answer to one question. */
std::string matter_js(const std::string &question);

/* The first judge: the Python oracle script (tests/support/matter_oracle.py),
 * the same questions, one answer line (a failed run fails the test). */
std::string matter_oracle(const std::string &question);

/* The answers to several questions, in their order, from one run (loading
 * the packages takes most of a second). */
std::vector<std::string> matter_js(const std::vector<std::string> &questions);

} // namespace mattertest
