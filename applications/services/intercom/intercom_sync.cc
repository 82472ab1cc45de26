/*
 * Presence and handshake. Both share one budget counted from the start of
 * intercom_sync_serial; nothing is retried.
 *
 * The other side shows its presence by holding our CTS low. The handshake
 * then sends our git hash one character at a time, each only after the
 * other side has sent the same character back from its own copy, so a build
 * mismatch leaves us waiting until the budget is spent.
 */
#include "intercom_sync.h"

#include <string.h>

#include "core/kernel.h"
#include "core/log.h"
#include "version.h"

#define TAG "IntercomSync"

extern "C" const char *intercom_get_version_string(void) { return version_get_githash(version_get()); }

extern "C" uint32_t intercom_sync_get_timeout_left(uint32_t start_time)
{
    uint32_t elapsed = vetu_get_tick() - start_time;
    return elapsed < INTERCOM_SYNC_TIMEOUT ? INTERCOM_SYNC_TIMEOUT - elapsed : 0;
}

extern "C" bool intercom_sync_wait_for_other_side(VetuHalSerialHandle *serial, uint32_t start_time)
{
    /* A high sample undoes a low one, so a floating or bouncing line does
     * not pass. */
    int32_t confidence = 0;
    while (intercom_sync_get_timeout_left(start_time) > 0) {
        if (vetu_hal_serial_get_pin_state(serial, VetuHalSerialPinCts)) {
            confidence = confidence > 0 ? confidence - 1 : 0;
        } else {
            confidence++;
        }
        if (confidence >= INTERCOM_SYNC_PRESENCE_CONFIDENCE) return true;
        vetu_delay_tick(vetu_ms_to_ticks(1));
    }
    return false;
}

extern "C" bool intercom_sync_send_char(VetuHalSerialHandle *serial, uint8_t ch, uint32_t start_time)
{
    if (vetu_hal_serial_tx(serial, &ch, 1, intercom_sync_get_timeout_left(start_time)) != 1) return false;
    return vetu_hal_serial_tx_wait_complete(serial, intercom_sync_get_timeout_left(start_time));
}

extern "C" bool intercom_sync_wait_for_char(VetuHalSerialHandle *serial, uint8_t ch, uint32_t start_time)
{
    /* Polled without sleeping: the answer follows within a few character
     * times when the other side is there. */
    while (intercom_sync_get_timeout_left(start_time) > 0) {
        if (vetu_hal_serial_rx_available(serial) && vetu_hal_serial_rx(serial) == ch) return true;
    }
    return false;
}

extern "C" bool intercom_sync_do_handshake(VetuHalSerialHandle *serial, uint32_t start_time)
{
    const char *version = intercom_get_version_string();
    size_t length = strlen(version);
    for (size_t i = 0; i < length; i++) {
        uint8_t ch = (uint8_t)version[i];
        if (!intercom_sync_send_char(serial, ch, start_time)) return false;
        if (!intercom_sync_wait_for_char(serial, ch, start_time)) return false;
    }
    return true;
}

extern "C" bool intercom_sync_serial(VetuHalSerialHandle *serial)
{
    uint32_t start_time = vetu_get_tick();
    if (!intercom_sync_wait_for_other_side(serial, start_time)) {
        VETU_LOG_E(TAG, "No presence signal from the other side");
        return false;
    }
    if (!intercom_sync_do_handshake(serial, start_time)) {
        VETU_LOG_E(TAG, "Handshake failure, possible version mismatch");
        return false;
    }
    return true;
}
