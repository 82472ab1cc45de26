#pragma once
/*
 * A simulated commissioner for Matter tests and scenarios. Given the
 * passcode a user would type, it runs the prover's side of the passcode
 * session with the real arithmetic of the port's crypto layer (w0s and w1s
 * by PBKDF2 of the passcode over the salt and iteration count the device
 * announces), so a session that succeeds proves the device's verifier and
 * hooks. Then it arms the fail-safe, adds a fresh fabric (a P-256 root key
 * of its own), completes the commissioning, and can remove its fabric
 * again. It talks to the server through the test entry points, from any
 * firmware thread, and does not care who started the stack or the server.
 * Its own arithmetic runs on the calling thread, which needs the room of
 * the crypto layer's deepest calls (the tests give it 16 KB).
 */
#include <cstdint>
#include <string>

#include "credentials/FabricTable.h"
#include "lib/core/CHIPError.h"

namespace mattertest {

class Commissioner {
public:
    explicit Commissioner(uint32_t passcode) : m_passcode(passcode) { }

    /* One passcode session: parameter request, pake1, pake3. The result is
     * the device's first refusal, CHIP_NO_ERROR once the session is
     * established. Pake3 is sent even when the device's confirmation did
     * not match this side's (device_confirmed() tells), so that the device
     * judges the attempt itself. */
    CHIP_ERROR pase();
    /* Whether the device's confirmation in the last pase() matched. */
    bool device_confirmed() const { return m_device_confirmed; }

    CHIP_ERROR arm_fail_safe(uint16_t seconds = 60);
    /* AddNOC for a fabric of its own: a new root key pair each call. */
    CHIP_ERROR add_noc(uint64_t fabric_id = 0x2906C908D115D362ull, chip::NodeId node_id = 0x0000000012344321ull,
                       const std::string &label = "Velmo test");
    CHIP_ERROR complete();
    /* pase, arm_fail_safe, add_noc and complete; the first error. */
    CHIP_ERROR commission();
    /* RemoveFabric of the fabric it added. */
    CHIP_ERROR remove_fabric();
    /* Waits in virtual time until the fail-safe is no longer armed, for at
     * most `max_ms`; true when it expired. */
    bool wait_for_fail_safe_expiry(uint32_t max_ms = 1000000);

    chip::FabricIndex fabric_index() const { return m_fabric_index; }
    /* The fabric it last asked for in add_noc. */
    const chip::FabricInfo &fabric() const { return m_fabric; }

private:
    uint32_t m_passcode;
    bool m_device_confirmed = false;
    chip::FabricInfo m_fabric;
    chip::FabricIndex m_fabric_index = chip::kUndefinedFabricIndex;
};

} // namespace mattertest
