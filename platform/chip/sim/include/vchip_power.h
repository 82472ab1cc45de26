#pragma once
/*
 * The power-management model as the simulator and tests drive it: what of
 * the always-on domain survives each kind of reset, and carrying it into the
 * next boot.
 *
 * A device reset ends a run with Stop::Reset. To restart the device, take
 * `power_state_after_reset(ResetKind::Software)`, hand it to
 * `power_set_next_boot` and power on again (in this process or, through
 * `power_state_encode`/`power_state_decode`, in a fresh one); the next
 * power_on starts from it instead of a cold power-on.
 */
#include <cstdint>
#include <string>

namespace vchip {

/* The always-on domain's power-management words. */
struct PowerState {
    uint32_t sleep_ctrls = 0; /* MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE */
    uint32_t peri_config = 0; /* MCU_FSM_PERI_CONFIG_REG */
    uint32_t wakeup = 0;      /* GPIO_WAKEUP_REGISTER */
    uint32_t clk_ens = 0;     /* MCU_FSM_CLK_ENS_AND_FIRST_BOOTUP */
    bool operator==(const PowerState &) const = default;
};

enum class ResetKind {
    PowerOn,   /* supply applied: everything cleared, reset cause bit 16 */
    ResetLine, /* the external reset line: everything cleared, bit 17 */
    Software,  /* a system reset request: the always-on words are kept, bits 16 and 17 clear */
    Wakeup,    /* the end of deep sleep: kept; the pin bits name the pin that woke the chip */
};

/* The state the next boot starts from after a reset of `kind` now;
 * `wake_pin` (0 to 4) is the always-on pin that ended a deep sleep. */
PowerState power_state_after_reset(ResetKind kind = ResetKind::Software, unsigned wake_pin = 0);

/* The next power_on (only that one) starts from `state`. */
void power_set_next_boot(const PowerState &state);

/* A one-line text form of a state, for a state file, and back. */
std::string power_state_encode(const PowerState &state);
bool power_state_decode(const std::string &text, PowerState *state);

/* GPIO_WAKEUP_REGISTER as the firmware's next read sees it, reset-cause
 * bits included; for tests. */
void power_set_wakeup_register(uint32_t value);
uint32_t power_wakeup_register();

/* The live state. */
PowerState power_state();

/* Deep sleep, as the network processor's model enters and ends it: while
 * asleep the core is powered down and time runs on; a wake-up ends the run
 * with Stop::Reset. The kind of that reset (Software for every other reset
 * request) and the pin that woke the chip, for the next boot's state. */
void power_set_asleep(bool asleep);
bool power_asleep();
void power_set_reset_kind(ResetKind kind, unsigned wake_pin = 0);
ResetKind power_reset_kind(unsigned *wake_pin = nullptr);

} // namespace vchip
