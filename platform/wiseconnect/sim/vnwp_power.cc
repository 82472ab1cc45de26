/*
 * The network processor's power part: the power-save profiles the host
 * asks for (NWP_CMD_POWER_SAVE) and the sleep handshake of the application
 * core (si91x_nwp_power.h), which powers the core down until a wake-up.
 *
 * What is modelled, and where it differs from the chip:
 * - A power-save request answers Ok after the processor's command time and
 *   is remembered; only a deep-sleep profile (3 or 4) for Wi-Fi makes a
 *   later sleep trigger valid. The radio is not switched off: it simply
 *   hears nothing more from a host that sleeps.
 * - The trigger with a valid profile powers the core down on the spot:
 *   nothing of the firmware runs again in this boot, while time and the
 *   world outside run on. The wake-up sources are read at the trigger:
 *   with GPIO_BASED_WAKEUP set in MCU_FSM_SLEEP_CTRLS_AND_WAKEUP_MODE, each
 *   always-on pin armed in GPIO_WAKEUP_REGISTER wakes the chip on a rising
 *   edge of its pad (the only condition this firmware arms; the armed edge
 *   of the pin's interrupt is not consulted). Without a source the core
 *   sleeps for good (the run goes idle).
 * - A wake-up ends the run with a reset of kind Wakeup naming the pin
 *   (vchip_power.h); the simulator then boots the firmware again from that
 *   state. RAM retention and the other sleep parameters are recorded only.
 * - A trigger without an accepted deep-sleep profile is refused:
 *   NWP_SLEEP_STATUS reads NWP_SLEEP_REFUSED and the core goes on.
 */
#include <algorithm>
#include <cstring>
#include <memory>

#include "si91x_nwp_power.h"
#include "vchip.h"
#include "vchip_gpio.h"
#include "vchip_internal.h"
#include "vchip_power.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

constexpr uint32_t kBase = NWP_POWER_BASE, kSize = 0x100;
constexpr uint32_t kGpioBasedWakeup = 1u << 20;
constexpr unsigned kWakePins = 5;
constexpr uint8_t kDeepSleepWithout = 3, kDeepSleepWith = 4;

class PowerPart : public Part, public vchip::Model {
public:
    const char *name() const override { return "power"; }

    void power_on() override
    {
        regs = SleepParams();
        status = NWP_SLEEP_NONE;
        wifi_profile = ble_profile = 0;
        requests = 0;
        woken = false;
        wake_pin = 0;
        listeners.reset();
        vchip::bus_map(kBase, kSize, this);
    }

    bool command(uint32_t token, uint32_t code, const std::vector<uint8_t> &payload) override
    {
        if (code != NWP_CMD_POWER_SAVE) return false;
        if (payload.size() != sizeof(NWP_PowerSaveRecord)) {
            processor().respond(token, code, NWP_STATUS_INVALID_PARAMETER, nullptr, 0, world().timing.command_ms);
            return true;
        }
        NWP_PowerSaveRecord record;
        memcpy(&record, payload.data(), sizeof record);
        wifi_profile = record.wifi_profile;
        ble_profile = record.ble_profile;
        requests++;
        processor().respond(token, code, NWP_STATUS_OK, nullptr, 0, world().timing.command_ms);
        return true;
    }

    uint32_t read(uint32_t off, unsigned) override
    {
        if (off == offsetof(NWP_POWER_Type, NWP_SLEEP_STATUS)) return status;
        if (off < sizeof(uint32_t) * 7) return regs.words[off / 4];
        return 0;
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        if (off == offsetof(NWP_POWER_Type, NWP_SLEEP_TRIGGER)) {
            if (v & 1) trigger();
            return;
        }
        if (off < sizeof(uint32_t) * 7) regs.words[off / 4] = v;
    }

    SleepRecord record() const
    {
        SleepRecord r;
        r.requests = requests;
        r.wifi_profile = wifi_profile;
        r.ble_profile = ble_profile;
        r.ram_retention = regs.words[0];
        r.sleep_type = regs.words[1];
        r.lf_clk_mode = regs.words[2];
        r.stack_address = regs.words[3];
        r.jump_address = regs.words[4];
        r.vector_offset = regs.words[5];
        r.mode = regs.words[6];
        r.asleep = vchip::power_asleep();
        return r;
    }

private:
    struct SleepParams {
        uint32_t words[7] = {};
    };

    void trigger()
    {
        if (wifi_profile != kDeepSleepWithout && wifi_profile != kDeepSleepWith) {
            status = NWP_SLEEP_REFUSED;
            return;
        }
        status = NWP_SLEEP_NONE;
        arm_wake_pins();
        vchip::power_set_asleep(true);
        sleep_until_woken();
    }

    void arm_wake_pins()
    {
        vchip::PowerState s = vchip::power_state();
        if (!(s.sleep_ctrls & kGpioBasedWakeup)) return;
        listeners = std::make_unique<vchip::Owner>();
        for (unsigned pin = 0; pin < kWakePins; pin++) {
            if (!(s.wakeup & (1u << pin))) continue;
            vchip::gpio_on_level(
                vchip::PinDomain::Uulp, pin,
                [this, pin](bool level) {
                    if (!level || woken) return;
                    woken = true;
                    wake_pin = pin;
                },
                listeners->id());
        }
    }

    /* On the core's own context: the core is powered down, so it only lets
     * time pass until a wake-up; then the chip resets. */
    [[noreturn]] void sleep_until_woken()
    {
        for (;;) {
            if (woken) {
                vchip::power_set_asleep(false);
                vchip::power_set_reset_kind(vchip::ResetKind::Wakeup, wake_pin);
                listeners.reset();
                vchip::park_terminal(vchip::Stop::Reset);
            }
            uint64_t t = std::min(vchip::C.next_event, vchip::C.stop_at);
            if (t == UINT64_MAX) {
                vchip::stop_here(vchip::Stop::Idle);
                continue;
            }
            if (t > vchip::C.cycles) vchip::C.cycles = t;
            vchip::due_work();
        }
    }

    SleepParams regs;
    uint32_t status = NWP_SLEEP_NONE;
    uint8_t wifi_profile = 0, ble_profile = 0;
    uint32_t requests = 0;
    bool woken = false;
    unsigned wake_pin = 0;
    std::unique_ptr<vchip::Owner> listeners;
};

PowerPart g_power_part;

} // namespace

Part &power_part() { return g_power_part; }

SleepRecord sleep_record() { return g_power_part.record(); }

} // namespace vnwp
