#pragma once
/*
 * Power save and sleep: the network processor's power-save profile for
 * Wi-Fi and BLE, the application core's RAM retention, and entering sleep.
 */
#include <stdint.h>

#include "sl_status.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    HIGH_PERFORMANCE = 0,
    ASSOCIATED_POWER_SAVE = 1,
    ASSOCIATED_POWER_SAVE_LOW_LATENCY = 2,
    SL_WIFI_SYSTEM_DEEP_SLEEP_WITHOUT_RAM_RETENTION = 3,
    SL_WIFI_SYSTEM_DEEP_SLEEP_WITH_RAM_RETENTION = 4,
} sl_wifi_performance_profile_type_t;

typedef struct {
    sl_wifi_performance_profile_type_t profile;
    uint8_t dtim_aligned_type;
    uint8_t num_of_dtim_skip;
    uint16_t listen_interval;
    uint16_t monitor_interval;
    uint8_t beacon_miss_ignore_limit;
} sl_wifi_performance_profile_t;

typedef struct {
    sl_wifi_performance_profile_type_t profile;
} sl_bt_performance_profile_t;

typedef enum : uint8_t {
    SLEEP_WITH_RETENTION = 0,
    SLEEP_WITHOUT_RETENTION = 1,
} SLEEP_TYPE_T;

/* Asks the network processor into the profiles; waits for its answer. */
sl_status_t sli_si91x_send_power_save_request(const sl_wifi_performance_profile_t *wifi_profile,
                                              const sl_bt_performance_profile_t *bt_profile);

/* Which RAMs the application core uses and whether they keep their
 * contents during sleep. */
void sl_si91x_configure_ram_retention(uint32_t rams_in_use, uint32_t rams_retention_during_sleep);

/* Enters sleep: returns only when the chip refused (non-zero). */
uint32_t sl_si91x_trigger_sleep(SLEEP_TYPE_T sleepType, uint8_t lf_clk_mode, uint32_t stack_address,
                                uint32_t jump_cb_address, uint32_t vector_offset, uint32_t mode);

#ifdef __cplusplus
}
#endif
