/*
 * Power save and sleep: the profile request is a command to the network
 * processor; RAM retention and the sleep request are the sleep handshake's
 * registers (si91x_nwp_power.h), written with interrupts as the caller has
 * them (the sleep is entered from a critical section).
 */
#include "sl_si91x_power.h"

#include "si91x_nwp_power.h"
#include "sli_si91x_host.h"

#define SL_SI91X_POWER_SAVE_TIMEOUT_MS 1000u

extern "C" sl_status_t sli_si91x_send_power_save_request(const sl_wifi_performance_profile_t *wifi_profile,
                                                         const sl_bt_performance_profile_t *bt_profile)
{
    if (!wifi_profile || !bt_profile) return SL_STATUS_NULL_POINTER;
    NWP_PowerSaveRecord record = {};
    record.wifi_profile = wifi_profile->profile;
    record.ble_profile = bt_profile->profile;
    return sli_si91x_host_command(NWP_CMD_POWER_SAVE, &record, sizeof record, NULL, 0, NULL,
                                  SL_SI91X_POWER_SAVE_TIMEOUT_MS);
}

extern "C" void sl_si91x_configure_ram_retention(uint32_t rams_in_use, uint32_t rams_retention_during_sleep)
{
    NWP_POWER->NWP_RAM_RETENTION = (rams_in_use & 0xFFu) | (rams_retention_during_sleep ? 1u << 8 : 0u);
}

extern "C" uint32_t sl_si91x_trigger_sleep(SLEEP_TYPE_T sleepType, uint8_t lf_clk_mode, uint32_t stack_address,
                                           uint32_t jump_cb_address, uint32_t vector_offset, uint32_t mode)
{
    NWP_POWER->NWP_SLEEP_TYPE = sleepType;
    NWP_POWER->NWP_SLEEP_LF_CLK = lf_clk_mode;
    NWP_POWER->NWP_SLEEP_STACK = stack_address;
    NWP_POWER->NWP_SLEEP_JUMP = jump_cb_address;
    NWP_POWER->NWP_SLEEP_VECTORS = vector_offset;
    NWP_POWER->NWP_SLEEP_MODE = mode;
    NWP_POWER->NWP_SLEEP_TRIGGER = 1;
    return NWP_POWER->NWP_SLEEP_STATUS;
}
