/*
 * The MCU power state machine of the always-on domain at 0x24048100:
 * MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE (the wake-up source enables),
 * MCU_FSM_PERI_CONFIG_REG, GPIO_WAKEUP_REGISTER (wake-up pins and the reset
 * cause) and MCU_FSM_CLK_ENS_AND_FIRST_BOOTUP (the always-on clock enables,
 * the 32 kHz crystal's among them).
 *
 * GPIO_WAKEUP_REGISTER: bits 0 to 4 are read-write; a one arms always-on pin
 * n as a wake-up source, and after a deep sleep the pin that woke the chip
 * reads as the only one. Bit 16 reads one after a power-on reset and bit 17
 * after a reset-line reset; both are read only. The other bits are storage.
 *
 * What survives which reset (the state a boot starts from):
 *
 *   word                  power-on   reset line   software reset   deep-sleep wake
 *   SLEEP_CTRLS, PERI,    0          0            kept             kept
 *     CLK_ENS
 *   WAKEUP bits 0-4       0          0            kept             the waking pin only
 *   WAKEUP bit 16         1          0            0                0
 *   WAKEUP bit 17         0          1            0                0
 *   WAKEUP other bits     0          0            kept             kept
 *
 * So a wake-up cause survives the software reset that answers it: the
 * firmware drops the pin bits once it has read them, and the boot after
 * that reset reads no cause at all (reset source Unknown).
 *
 * Where it differs from the chip:
 * - The machine does nothing by itself: no sleep, no wake-up and no clock
 *   is started by these words; the 32 kHz enable is storage. Entering deep
 *   sleep and waking from it belong to the network processor's stand-in,
 *   which uses the state carried across resets (vchip_power.h).
 * - A reset is not a model event: the simulator ends the run on a reset
 *   request and starts the next boot from power_state_after_reset. Without
 *   that, every power_on is a cold power-on.
 * - Other offsets of the block are plain storage, zero at every boot.
 */
#include "vchip_power.h"

#include <cstdio>
#include <map>

#include "vchip.h"
#include "vchip_internal.h"

namespace vchip {
namespace {

constexpr uint32_t kBase = 0x24048100u, kSize = 0x100u;
constexpr uint32_t kSleepCtrls = 0x00, kPeri = 0x04, kWakeup = 0x08, kClkEns = 0x20;
constexpr uint32_t kPins = 0x1Fu;
constexpr uint32_t kPowerOnFlag = 1u << 16, kResetLineFlag = 1u << 17;
constexpr uint32_t kFlags = kPowerOnFlag | kResetLineFlag;

PowerState cold(uint32_t flag)
{
    PowerState s;
    s.wakeup = flag;
    return s;
}

class Power : public Model {
public:
    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case kSleepCtrls: return s.sleep_ctrls;
        case kPeri: return s.peri_config;
        case kWakeup: return s.wakeup;
        case kClkEns: return s.clk_ens;
        default: {
            auto it = other.find(off);
            return it == other.end() ? 0 : it->second;
        }
        }
    }
    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case kSleepCtrls: s.sleep_ctrls = v; return;
        case kPeri: s.peri_config = v; return;
        case kWakeup: s.wakeup = (s.wakeup & kFlags) | (v & ~kFlags); return;
        case kClkEns: s.clk_ens = v; return;
        default: other[off] = v; return;
        }
    }

    PowerState s = cold(kPowerOnFlag);
    std::map<uint32_t, uint32_t> other;
    bool has_next = false;
    PowerState next;
};

Power g_power;

/* Deep sleep and the kind of the reset that ends the run; a power-on
 * starts awake, and a reset request is a software reset unless a wake-up
 * says otherwise. */
struct Sleep {
    bool asleep = false;
    ResetKind kind = ResetKind::Software;
    unsigned wake_pin = 0;
};
Sleep g_sleep;

} // namespace

void power_set_asleep(bool asleep) { g_sleep.asleep = asleep; }
bool power_asleep() { return g_sleep.asleep; }
void power_set_reset_kind(ResetKind kind, unsigned wake_pin)
{
    g_sleep.kind = kind;
    g_sleep.wake_pin = wake_pin;
}
ResetKind power_reset_kind(unsigned *wake_pin)
{
    if (wake_pin) *wake_pin = g_sleep.wake_pin;
    return g_sleep.kind;
}

void power_on_power()
{
    g_power.s = g_power.has_next ? g_power.next : cold(kPowerOnFlag);
    g_power.has_next = false;
    g_power.other.clear();
    g_sleep = Sleep();
    bus_map(kBase, kSize, &g_power);
}

PowerState power_state_after_reset(ResetKind kind, unsigned wake_pin)
{
    PowerState s = g_power.s;
    switch (kind) {
    case ResetKind::PowerOn: return cold(kPowerOnFlag);
    case ResetKind::ResetLine: return cold(kResetLineFlag);
    case ResetKind::Software: s.wakeup &= ~kFlags; return s;
    case ResetKind::Wakeup:
        s.wakeup &= ~(kFlags | kPins);
        s.wakeup |= (1u << wake_pin) & kPins;
        return s;
    }
    return s;
}

void power_set_next_boot(const PowerState &state)
{
    g_power.next = state;
    g_power.has_next = true;
}

std::string power_state_encode(const PowerState &s)
{
    char buf[96];
    snprintf(buf, sizeof buf, "power-state 1 %08x %08x %08x %08x", s.sleep_ctrls, s.peri_config, s.wakeup, s.clk_ens);
    return buf;
}

bool power_state_decode(const std::string &text, PowerState *out)
{
    PowerState s;
    char tail;
    if (sscanf(text.c_str(), "power-state 1 %8x %8x %8x %8x %c", &s.sleep_ctrls, &s.peri_config, &s.wakeup, &s.clk_ens,
               &tail) != 4)
        return false;
    *out = s;
    return true;
}

void power_set_wakeup_register(uint32_t value) { g_power.s.wakeup = value; }
uint32_t power_wakeup_register() { return g_power.s.wakeup; }
PowerState power_state() { return g_power.s; }

} // namespace vchip
