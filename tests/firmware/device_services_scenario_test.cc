/*
 * Device scenarios of the device services: the whole firmware boots on the
 * virtual chip on its board (buttons, mode switch, encoder, light), with the
 * other side's engine on its link. What is checked is what crosses the
 * boundary: Input, SlInfo and StatusLights payloads, the hub's
 * publications, the PWM's duty registers and the pins, the network
 * processor's sleep record, log lines, in virtual time. One boot per
 * process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "build/build_info.h"
#include "channels/device_channels.h"
#include "core/pubsub.h"
#include "core/record.h"
#include "firmware_test.h"
#include "input.h"
#include "intercom.h"
#include "keys_fixture.h"
#include "vnwp_ble.h"
#include "vnwp_crypto.h"
#include "link_vchip.h"
#include "sl_info.h"
#include "task.h"
#include "vboard.h"
#include "vchip_mcpwm.h"
#include "vchip_power.h"
#include "vnwp.h"

namespace os = other_side;
using fwtest::log;
using fwtest::now_ms;

namespace {

// Searches the text log() returns without remembering a position, so a line printed long before
// the call matches too. Tests that need a fresh line use run_until_log with a distinct text
// instead.
bool has_log(const std::string &text) { return log().find(text) != std::string::npos; }

/* ---- the hub "input_events", watched from inside ---- */

struct HubSeen {
    // Taken from the same virtual clock as the times in Device::input, so the two can be compared
    // directly.
    double at_ms;
    InputCommonEvent event;
};
// Grows for the whole process and is not cleared. The switch's two start events fill entries 0 and
// 1 in an InputRig test, so a test either indexes from 2 or remembers the size first.
std::vector<HubSeen> g_hub;

// Copies the event out of the message, so nothing here depends on how long the publisher keeps it.
void hub_callback(const void *message, void *) { g_hub.push_back({now_ms(), *(const InputCommonEvent *)message}); }

// The kernel uses the control block and the stack for as long as the task exists, so both live at
// file scope and not in Device's constructor.
StaticTask_t g_watch_task;
StackType_t g_watch_stack[1024];

// Subscribes once and then sleeps for good, because a FreeRTOS task must not return from its
// function. It has to be subscribed before the input service publishes its start events, or the
// indexes used on g_hub would shift.
void hub_watcher(void *)
{
    VetuPubSub *hub = (VetuPubSub *)vetu_record_open(RECORD_INPUT_EVENTS);
    vetu_pubsub_subscribe(hub, hub_callback, nullptr);
    for (;;) vTaskDelay(portMAX_DELAY);
}

/* ---- the light, sampled every millisecond ---- */

struct LightSample {
    double at_ms;
    uint16_t r, g, b; /* duty registers of channels 0, 2, 3 */
    bool on;          /* channel 0 running */
    // Leaves at_ms out on purpose. sample() compares with it to drop repeats, and the rainbow test
    // compares two moments 4096 ms apart.
    bool operator==(const LightSample &o) const { return r == o.r && g == o.g && b == o.b && on == o.on; }
};

// Records changes, not samples: a steady light adds nothing after its first entry. start() leaves
// a pending event that holds `this`, so the object has to stay at its address while virtual time
// runs.
struct LightTrace {
    std::vector<LightSample> changes;
    void start()
    {
        // The first sample is taken at once, so `changes` has an entry as soon as start() returns.
        // Calls to changes.back() in the tests rely on that.
        sample();
        // Re-arms itself after every sample and has no stop. Times are therefore known to about 1
        // ms, which is why the tests allow 1.5 ms on a step.
        vchip::schedule_in(vchip::ms_to_cycles(1), [this] { start(); });
    }
    void sample()
    {
        LightSample s {now_ms(), vchip::mcpwm_channel(0).duty, vchip::mcpwm_channel(2).duty,
                       vchip::mcpwm_channel(3).duty, vchip::mcpwm_channel(0).running};
        // The emptiness test must come first, since back() on an empty vector is undefined.
        if (changes.empty() || !(changes.back() == s)) changes.push_back(s);
    }
    /* The changes after `since` that lasted at least 1.5 ms (a preset's start passes
     * through an instant of duty 0). */
    std::vector<LightSample> settled(double since) const
    {
        std::vector<LightSample> out;
        for (size_t i = 0; i < changes.size(); i++) {
            // Exclusive: a change stamped exactly `since` is left out, whereas events_since()
            // includes its limit.
            if (changes[i].at_ms <= since) continue;
            // A state replaced by the next sample is skipped: changes at 100 and 101 ms give only
            // the one at 101, while 100 and 102 give both. The newest change has no successor to
            // measure against, so it is kept however short it has lasted.
            if (i + 1 < changes.size() && changes[i + 1].at_ms - changes[i].at_ms < 1.5) continue;
            out.push_back(changes[i]);
        }
        return out;
    }
    /* The last change at or before `ms`. */
    LightSample at(double ms) const
    {
        // Returned as it is, dark and stopped, when `ms` lies before the first sample.
        LightSample s {0, 0, 0, 0, false};
        // Entries are in time order, so the last one that passes the test is the state in force at
        // `ms`.
        for (const LightSample &c : changes)
            if (c.at_ms <= ms) s = c;
        return s;
    }
};

/* The duty a level gives at 180 MHz: (60000 x level) >> 16. */
uint16_t duty_of(uint32_t level) { return (uint16_t)((60000u * level) >> 16); }

/* ---- the device with its other side ---- */

struct Device {
    // Empty until attach(). link(), up() and send() dereference it without a check, so a test with
    // no other side must not call them.
    std::optional<os::LinkVchipAdapter> wire;
    // Arrival time on the other side with the decoded event, in order of arrival.
    std::vector<std::pair<double, os::InputEventDecoded>> input;
    // Kept as raw bytes, so that a test can check the padding behind the strings as well as the
    // decoded record.
    std::vector<std::vector<uint8_t>> sl_info;
    std::vector<uint8_t> opened;

    /* Boots with the hub watcher; `before` runs on the entry context first
     * (where the board can be set). */
    explicit Device(std::function<void()> before = {})
    {
        // The boot lambda below captures nothing, so the callable is handed over through a static,
        // which also outlives this constructor. It has to be filled before boot_firmware_with() is
        // called.
        static std::function<void()> g_before;
        g_before = std::move(before);
        fwtest::boot_firmware_with([] {
            // Calling an empty std::function throws, and most tests pass none.
            if (g_before) g_before();
            // The depth is counted in StackType_t elements, not bytes, hence the division.
            xTaskCreateStatic(hub_watcher, "HubWatch", sizeof(g_watch_stack) / sizeof(g_watch_stack[0]), nullptr,
                              tskIDLE_PRIORITY + 20, g_watch_stack, &g_watch_task);
        });
    }

    /* The other side arrives: its engine on the wire, announcing `channels`. */
    void attach(std::vector<uint8_t> channels)
    {
        os::LinkConfig cfg;
        cfg.git_hash = os::build_git_hash();
        // The callback holds `this`, so a Device must not be moved or copied once attached. Frames
        // reach record() through it.
        wire.emplace(cfg, [this](const os::LinkEvent &e) { record(e); });
        for (uint8_t ch : channels) wire->open_channel(ch);
        opened = channels;
    }

    // Runs virtual time until the link is Ok or `ms` have passed, then reads the status again to
    // tell the two apart. An Ok link does not mean that a given channel is ready; tests that send
    // on one wait for peer_channel_ready as well.
    bool up(uint64_t ms = 3000)
    {
        fwtest::run_ms(ms, [&] { return link().status() == os::IntercomStatusOk; });
        return link().status() == os::IntercomStatusOk;
    }

    const os::LinkEngine &link() const { return wire->engine(); }

    // Receives the engine's events and keeps the frames of two channels, Input decoded and SlInfo
    // raw. Frames on other channels are dropped here without a trace.
    void record(const os::LinkEvent &event)
    {
        // Gives null when the event is something other than a received frame.
        auto *e = std::get_if<os::LinkFrameReceived>(&event);
        if (!e) return;
        auto p = e->payload();
        if (e->channel_id() == os::IntercomChannelIdInput)
            input.push_back({now_ms(), os::input_decode_event(std::vector<uint8_t>(p.begin(), p.end()))});
        if (e->channel_id() == os::IntercomChannelIdSlInfo) sl_info.emplace_back(p.begin(), p.end());
    }

    void send(uint8_t channel, std::vector<uint8_t> payload) { wire->send(channel, payload.data(), payload.size()); }
};

// Builds the expected event for comparisons. Fields that do not belong to a button stay at their
// defaults, so an event that carries anything extra there does not compare equal.
os::InputEventDecoded button(os::InputButton b, os::InputAction a)
{
    os::InputEventDecoded e;
    e.device = os::InputDeviceButton;
    e.button = b;
    e.action = a;
    return e;
}

os::InputEventDecoded position(os::InputSwitchPosition p)
{
    os::InputEventDecoded e;
    e.device = os::InputDeviceSwitch;
    e.position = p;
    return e;
}

// Events that arrived at or after `ms`; with 0 it returns the whole history, start events
// included.
std::vector<os::InputEventDecoded> events_since(const Device &d, double ms)
{
    std::vector<os::InputEventDecoded> out;
    for (auto &[t, e] : d.input)
        if (t >= ms) out.push_back(e);
    return out;
}

/* A booted device with the other side on Input and the start's events
 * through: the switch at Velmo, reported twice. */
struct InputRig : Device {
    // Leaves a test with exactly the two start events in `input`, provided nothing else was active
    // at boot. `before` can add to them, as with a key held at start.
    InputRig(std::function<void()> before = {}) : Device(std::move(before))
    {
        attach({os::IntercomChannelIdInput});
        EXPECT_TRUE(up()) << log();
        // The escape sequence between tag and text is part of the log, so the search text has to
        // contain it. The wait itself is not checked; a missing line shows later as missing
        // events.
        fwtest::run_ms(500, [&] { return has_log("[Input] \033[0mReady"); });
        // Gives events sent around the log line time to cross the link, so that a test's own start
        // time falls after them.
        fwtest::run_ms(50);
    }
};

} // namespace

/* ---- input ---- */

TEST(InputScenario, ACleanPressAndReleaseArriveAbout22msAfterTheirEdges)
{
    InputRig d;
    ASSERT_EQ(events_since(d, 0),
              (std::vector<os::InputEventDecoded> {position(os::InputSwitchPositionVelmo),
                                                   position(os::InputSwitchPositionVelmo)}))
        << "a position active at start is reported twice";

    double pressed = now_ms();
    vboard::button_set(vboard::Button::Ok, true);
    // Two events are already there, so the press is the third; the predicate ends the run as soon
    // as it arrives and keeps the 100 ms as a limit.
    fwtest::run_ms(100, [&] { return d.input.size() == 3; });
    ASSERT_EQ(d.input.size(), 3u);
    EXPECT_EQ(d.input[2].second, button(os::InputButtonOk, os::InputActionPress));
    /* Ten agreeing 2 ms samples, the settle pass, and the frame's way. */
    EXPECT_GE(d.input[2].first - pressed, 20.0);
    // Ten samples at 2 ms make the 20 ms of the lower bound; the remaining 4 ms cover the settle
    // pass and the link.
    EXPECT_LE(d.input[2].first - pressed, 24.0);

    // Lets the press settle fully, so the release is timed from a stable state.
    fwtest::run_ms(30);
    double released = now_ms();
    vboard::button_set(vboard::Button::Ok, false);
    fwtest::run_ms(100, [&] { return d.input.size() == 4; });
    ASSERT_EQ(d.input.size(), 4u);
    EXPECT_EQ(d.input[3].second, button(os::InputButtonOk, os::InputActionRelease));
    EXPECT_GE(d.input[3].first - released, 20.0);
    EXPECT_LE(d.input[3].first - released, 24.0);

    /* The hub saw the same events, a little before the other side. */
    ASSERT_EQ(g_hub.size(), 4u);
    // Entries 0 and 1 are the switch's start events, so the press is at index 2 here as it is in
    // `input`.
    EXPECT_EQ(g_hub[2].event.device, InputDeviceButton);
    EXPECT_EQ(g_hub[2].event.button_event.action, InputActionPress);
    EXPECT_LE(g_hub[2].at_ms, d.input[2].first);
    EXPECT_GE(g_hub[2].at_ms - pressed, 20.0);
}

TEST(InputScenario, BouncingEdgesAndShortBlipsGiveOneEventOrNone)
{
    InputRig d;
    double t0 = now_ms();
    // The third argument makes the contact bounce at the edge; without it, as for Start below, the
    // edge is a single one.
    vboard::button_set(vboard::Button::Back, true, 6);
    fwtest::run_ms(60);
    vboard::button_set(vboard::Button::Back, false, 6);
    fwtest::run_ms(60);
    /* A 10 ms press never settles. */
    vboard::button_set(vboard::Button::Start, true);
    // 10 ms cover about five samples of 2 ms, half of the ten that must agree.
    fwtest::run_ms(10);
    vboard::button_set(vboard::Button::Start, false);
    // Far longer than the debounce time, so a late event of the short press would still be caught
    // by the comparison below.
    fwtest::run_ms(100);
    EXPECT_EQ(events_since(d, t0),
              (std::vector<os::InputEventDecoded> {button(os::InputButtonBack, os::InputActionPress),
                                                   button(os::InputButtonBack, os::InputActionRelease)}));
}

TEST(InputScenario, AKeyHeldAtStartIsReportedTwiceAndItsBouncyReleaseOnce)
{
    // The key is set before the firmware starts, so it is already down when the input service
    // first reads the pins.
    InputRig d([] { vboard::button_set(vboard::Button::Ok, true); });
    std::vector<os::InputEventDecoded> start = events_since(d, 0);
    // Counted rather than compared as a list, because the switch's start events are in the same
    // history.
    EXPECT_EQ(std::count(start.begin(), start.end(), button(os::InputButtonOk, os::InputActionPress)), 2);

    double t0 = now_ms();
    vboard::button_set(vboard::Button::Ok, false, 8);
    fwtest::run_ms(100);
    EXPECT_EQ(events_since(d, t0),
              (std::vector<os::InputEventDecoded> {button(os::InputButtonOk, os::InputActionRelease)}))
        << "the first release of a key held at start is debounced too";
}

TEST(InputScenario, SwitchPositionsAndEncoderDeltasReachTheOtherSideAndTheHub)
{
    InputRig d;
    double t0 = now_ms();
    // The hub already holds the start events, so the sums further down begin at this index.
    size_t hub0 = g_hub.size();
    vboard::switch_set(vboard::SwitchPosition::Status);
    // Well above the 22 ms or so a position needs to settle; a shorter wait could let the next
    // move hide this one.
    fwtest::run_ms(60);
    vboard::switch_set(vboard::SwitchPosition::Off);
    fwtest::run_ms(60);
    EXPECT_EQ(events_since(d, t0),
              (std::vector<os::InputEventDecoded> {position(os::InputSwitchPositionStatus),
                                                   position(os::InputSwitchPositionOff)}))
        << "one event per position entered, none for leaving one";

    double t1 = now_ms();
    vboard::encoder_turn(7, 3);
    fwtest::run_ms(200);
    vboard::encoder_turn(-4, 3);
    fwtest::run_ms(200);
    // Summed by sign, because one turn may arrive as several deltas. A single sum would let errors
    // in the two directions cancel out.
    int forward = 0, backward = 0;
    for (const os::InputEventDecoded &e : events_since(d, t1)) {
        // Also shows that turning the encoder produces no stray button or switch event.
        ASSERT_EQ(e.device, os::InputDeviceEncoder);
        (e.encoder_delta > 0 ? forward : backward) += e.encoder_delta;
    }
    EXPECT_EQ(forward, 7);
    EXPECT_EQ(backward, -4);

    int hub_delta = 0, hub_switch = 0;
    for (size_t i = hub0; i < g_hub.size(); i++) {
        if (g_hub[i].event.device == InputDeviceEncoder) hub_delta += g_hub[i].event.encoder_delta;
        if (g_hub[i].event.device == InputDeviceSwitch) hub_switch++;
    }
    // The net of both turns: 7 - 4 = 3.
    EXPECT_EQ(hub_delta, 3);
    // Status and Off, one event each; the start's reports lie before hub0.
    EXPECT_EQ(hub_switch, 2);
}

TEST(InputScenario, EventsWhileTheLinkIsDownReachTheHubButNotTheOtherSide)
{
    InputRig d;
    /* The other side stops reading: the firmware's link times out. */
    d.wire->set_rx_paused(true);
    ASSERT_TRUE(fwtest::run_until_log("Other side is not responding", 8000)) << log();
    // Taken after the timeout has been logged, so the counts cover only what happens while the
    // link is down.
    size_t seen = d.input.size(), hub0 = g_hub.size();
    vboard::button_set(vboard::Button::Start, true);
    fwtest::run_ms(50);
    vboard::button_set(vboard::Button::Start, false);
    fwtest::run_ms(50);
    d.wire->set_rx_paused(false);
    // Time for a queued frame to come out once reading resumes. An unchanged count shows that the
    // events were dropped and not merely delayed.
    fwtest::run_ms(500);
    EXPECT_EQ(d.input.size(), seen) << "dropped while the link was not Ok";
    // One press and one release.
    ASSERT_EQ(g_hub.size(), hub0 + 2);
    EXPECT_EQ(g_hub[hub0].event.button_event.button, InputButtonStart);
}

/* ---- status lights ---- */

namespace {

// Brings the link up with the channel StatusLights and starts the trace last, so the trace's first
// entry is the light's state before any command.
struct LightDevice : Device {
    LightTrace trace;
    LightDevice()
    {
        attach({os::IntercomChannelIdStatusLights});
        EXPECT_TRUE(up()) << log();
        // up() looks at the link alone. The firmware's end of the channel becomes ready
        // separately, and commands are sent only after that.
        fwtest::run_ms(3000, [&] { return link().peer_channel_ready(os::IntercomChannelIdStatusLights); });
        EXPECT_TRUE(link().peer_channel_ready(os::IntercomChannelIdStatusLights));
        trace.start();
    }
    void run(uint8_t preset, os::LightColor c)
    {
        auto b = os::status_lights_encode_run_preset(preset, c);
        send(os::IntercomChannelIdStatusLights, std::vector<uint8_t>(b.begin(), b.end()));
    }
    void brightness(uint8_t percent)
    {
        auto b = os::status_lights_encode_set_brightness(percent);
        send(os::IntercomChannelIdStatusLights, std::vector<uint8_t>(b.begin(), b.end()));
    }
    /* Runs until the light changes after `since`, for at most `ms`. */
    LightSample next_change(size_t *index, uint64_t ms)
    {
        size_t want = *index + 1;
        fwtest::run_ms(ms, [&] { return trace.changes.size() > want; });
        *index = trace.changes.size() - 1;
        return trace.changes.back();
    }
};

} // namespace

TEST(StatusLightsScenario, TheCurvesWorkedValuesInTheDutyRegisters)
{
    LightDevice d;
    struct Case {
        uint8_t r, percent;
        uint32_t level;
    };
    // `level` is the 16-bit value expected from the brightness curve, which duty_of() turns into
    // counts: 18183 gives 16647, 4 gives 3, 65535 gives 59999 and 261 gives 238. The third case
    // shows that 0 % still leaves a non-zero duty. At 100 %, a colour of 1 gives 1 x 257 + 4 =
    // 261.
    const Case cases[] = {{255, 50, 18183}, {128, 50, 9129}, {200, 0, 4}, {255, 100, 65535}, {1, 100, 261}};
    for (const Case &c : cases) {
        // Brightness goes first, so that the preset that follows is shown with it.
        d.brightness(c.percent);
        d.run(os::StatusLightsPresetStaticColor, {c.r, 0, 0});
        fwtest::run_ms(30);
        EXPECT_EQ(vchip::mcpwm_channel(0).duty, duty_of(c.level)) << (int)c.r << " at " << (int)c.percent << " %";
        EXPECT_EQ(vchip::mcpwm_channel(2).duty, 0) << "a colour of 0 gives 0";
        EXPECT_TRUE(vchip::mcpwm_channel(0).running);
    }
    d.run(os::StatusLightsPresetOff, {});
    fwtest::run_ms(30);
    EXPECT_FALSE(vchip::mcpwm_channel(0).running);
}

TEST(StatusLightsScenario, BlinkAndNotificationStepEvery500msAndNotificationEndsAfterSix)
{
    LightDevice d;
    double t0 = now_ms();
    d.run(os::StatusLightsPresetBlink, {0, 0, 255});
    // Steps fall at about 0, 500, 1000, 1500 and 2000 ms, so 2100 ms hold the five changes checked
    // below with some room.
    fwtest::run_ms(2100);
    // settled() drops the short zero at the preset's start, which would otherwise shift the
    // indexes.
    std::vector<LightSample> blink = d.trace.settled(t0);
    ASSERT_GE(blink.size(), 5u);
    EXPECT_EQ(blink[0].b, duty_of(65535)) << "the colour first";
    for (size_t i = 1; i < 5; i++) {
        EXPECT_NEAR(blink[i].at_ms - blink[i - 1].at_ms, 500.0, 1.5) << i;
        // Even steps show the colour, odd ones black.
        EXPECT_EQ(blink[i].b, i % 2 ? 0 : duty_of(65535)) << i;
    }

    /* Notification at full brightness even at 10 %: six steps, then off. */
    d.brightness(10);
    fwtest::run_ms(20);
    // Blink is still running here, about 2120 ms in. Its next step would come at about 2500 ms, so
    // none of its changes falls between this time and the new preset.
    double t1 = now_ms();
    d.run(os::StatusLightsPresetNotification, {0, 255, 0});
    // The sixth step comes at about 2500 ms; the rest of the time would expose a seventh.
    fwtest::run_ms(4000);
    std::vector<LightSample> n = d.trace.settled(t1);
    /* Colour, black, colour, black, colour, and the sixth step's black
     * with the PWM stopped at once. */
    ASSERT_EQ(n.size(), 6u);
    for (size_t i = 0; i < 6; i++) {
        // Full duty although the brightness was just set to 10 %.
        EXPECT_EQ(n[i].g, i % 2 ? 0 : duty_of(65535)) << i;
        if (i) {
            EXPECT_NEAR(n[i].at_ms - n[i - 1].at_ms, 500.0, 1.5) << i;
        }
    }
    EXPECT_FALSE(n[5].on) << "the PWM stops with the sixth step";
    fwtest::run_ms(1000);
    EXPECT_EQ(d.trace.settled(t1).size(), 6u) << "and stays off";
}

TEST(StatusLightsScenario, StaticRainbowAndFadeKeepTheirPeriods)
{
    LightDevice d;
    /* Rainbow: a step every 16 ms, one hue turn in 4096 ms. */
    double t0 = now_ms();
    d.run(os::StatusLightsPresetRainbowGradient, {});
    fwtest::run_ms(4200);
    std::vector<LightSample> rb = d.trace.settled(t0);
    ASSERT_GE(rb.size(), 80u) << "neighbouring hues can give the same colour";
    double first = rb[0].at_ms;
    // The extra 0.5 ms puts the reading between two of the trace's 1 ms samples, so rounding
    // cannot select the previous step.
    LightSample at_start = d.trace.at(first + 0.5), after_turn = d.trace.at(first + 4096 + 0.5);
    // 256 x 16 ms = 4096 ms. Equality ignores the time of a sample.
    EXPECT_EQ(at_start, after_turn) << "the hue comes round after 256 steps of 16 ms";
    for (size_t i = 1; i < rb.size(); i++) {
        double gap = rb[i].at_ms - rb[i - 1].at_ms;
        // Checks the distance to the nearest multiple of 16 ms, since steps with an unchanged
        // colour leave no entry. A gap of 33 ms rounds to 2 steps and is 1 ms off, which passes; a
        // gap of 40 ms would be 8 ms off.
        EXPECT_NEAR(gap - 16.0 * std::round(gap / 16.0), 0.0, 1.5) << i;
    }

    /* Fade: the colour's proportions at every step; the peak at 1280 ms,
     * dark again at 2560 ms. */
    double t1 = now_ms();
    d.run(os::StatusLightsPresetFade, {200, 100, 50});
    fwtest::run_ms(2600);
    bool below_128_lit = false;
    for (const LightSample &s : d.trace.changes) {
        // Skips the rainbow's entries, which are in the same trace, and dim steps, where rounding
        // of small duties would distort the ratios. The limit of 10000 compares with a peak of
        // 47061.
        if (s.at_ms < t1 || !s.on || s.r < 10000) continue;
        // 100 / 200 for green and, in the next check, 50 / 200 for blue.
        EXPECT_NEAR((double)s.g / s.r, 0.5, 0.05) << "at " << s.at_ms - t1;
        EXPECT_NEAR((double)s.b / s.r, 0.25, 0.05) << "at " << s.at_ms - t1;
        below_128_lit = below_128_lit || s.g > 0;
    }
    EXPECT_TRUE(below_128_lit) << "channels below 128 fade too";
    LightSample peak = d.trace.at(t1 + 1280);
    // At the peak red has its full-brightness level, 200 x 257 + 4 = 51404, which gives a duty of
    // 47061.
    EXPECT_EQ(peak.r, duty_of(200 * 257 + 4));

    /* Static: the same colour, re-applied without a change. */
    double t2 = now_ms();
    d.run(os::StatusLightsPresetStaticColor, {10, 20, 30});
    fwtest::run_ms(2500);
    size_t changes = 0;
    // Counts the raw changes and not settled(), so even a 1 ms flicker when the colour is applied
    // again would fail the test.
    for (const LightSample &s : d.trace.changes) changes += s.at_ms > t2;
    EXPECT_EQ(changes, 1u);
}

TEST(StatusLightsScenario, ALinkErrorStopsTheLightAndForgetsThePreset)
{
    LightDevice d;
    d.run(os::StatusLightsPresetBlink, {255, 0, 0});
    fwtest::run_ms(200);
    // Without this the later check for a dark light could pass on a preset that never ran.
    ASSERT_TRUE(vchip::mcpwm_channel(0).running);
    d.wire->set_rx_paused(true);
    ASSERT_TRUE(fwtest::run_until_log("Other side is not responding", 8000)) << log();
    // The log line and the light's stop need not fall in the same instant.
    fwtest::run_ms(20);
    double stopped = now_ms();
    EXPECT_FALSE(vchip::mcpwm_channel(0).running);
    // Blink steps every 500 ms, so a preset that was still remembered would light up again well
    // within this time.
    fwtest::run_ms(2000);
    for (const LightSample &s : d.trace.changes) EXPECT_FALSE(s.at_ms > stopped && s.on) << "lit again";
}

TEST(StatusLightsScenario, CommandsOutsideTheProtocolAreDroppedWithALogLine)
{
    LightDevice d;
    // A steady colour as the reference: any command that took effect would alter or stop it.
    d.run(os::StatusLightsPresetStaticColor, {0, 255, 0});
    fwtest::run_ms(30);
    uint16_t green = vchip::mcpwm_channel(2).duty;
    struct Bad {
        std::vector<uint8_t> payload;
        const char *line;
    };
    // The rows break one rule each: length, id, preset number or percentage. The first is a valid
    // command with one byte too many. The log texts all differ, so a row cannot pass on the line
    // of an earlier one.
    const Bad bad[] = {
        {{0, 1, 0, 0, 255, 255, 0}, "Dropped a command of 7 bytes"},
        {{1, 50}, "Dropped a command of 2 bytes"},
        {{2, 0, 0, 0, 0, 0}, "Dropped a command with id 2"},
        {{0xFF, 0, 0, 0, 0, 0}, "Dropped a command with id 255"},
        {{0, 6, 0, 0, 255, 255}, "Dropped an unknown preset 6"},
        {{1, 101, 0, 0, 0, 0}, "Dropped a brightness of 101 %"},
    };
    for (const Bad &b : bad) {
        d.send(os::IntercomChannelIdStatusLights, b.payload);
        EXPECT_TRUE(fwtest::run_until_log(b.line, 100)) << b.line;
    }
    fwtest::run_ms(50);
    EXPECT_EQ(vchip::mcpwm_channel(2).duty, green) << "none of them changed the light";
    EXPECT_FALSE(fwtest::halted());
}

/* ---- power ---- */

namespace {

/* The device put to sleep with the switch at Off, woken by moving it to
 * Velmo; the report is the state its next boot starts from. */
std::string sleep_and_wake()
{
    // The switch has to be at Off from the boot on, because leaving that position is what wakes
    // the chip.
    Device d([] { vboard::switch_set(vboard::SwitchPosition::Off); });
    d.attach({os::IntercomChannelIdPower});
    // Failures are returned as text, since this runs in a child process. The caller tries to
    // decode the result as a power state and prints it when that fails.
    if (!d.up()) return "the link did not come up";
    fwtest::run_ms(3000, [&] { return d.link().peer_channel_ready(os::IntercomChannelIdPower); });
    d.send(os::IntercomChannelIdPower, {0});
    if (!fwtest::run_until_log("[Power] \033[0mGoing to deep sleep with wakeup on mode switch out of OFF position",
                               200))
        return "no log line";
    /* The processor is asked once the Wi-Fi service has brought it up. */
    fwtest::run_ms(1000, [] { return vnwp::sleep_record().asleep; });
    vnwp::SleepRecord r = vnwp::sleep_record();
    // Returns the log's last 600 characters. The size check keeps the unsigned subtraction from
    // wrapping on a shorter log.
    if (!r.asleep) return "not asleep: " + log().substr(log().size() > 600 ? log().size() - 600 : 0);
    if (r.wifi_profile != 3 || r.ble_profile != 3) return "profiles";
    if (r.ram_retention != 0x100 || r.sleep_type != 1 || r.stack_address != 0x24061EFC || r.mode != 17)
        return "sleep parameters";
    /* Asleep, it stays asleep: nothing more on the wire. */
    vchip::Stop stop = fwtest::run_ms(2000);
    // Deadline means that the full 2000 ms passed without a reset or another stop.
    if (stop != vchip::Stop::Deadline) return std::string("while asleep: ") + vchip::stop_name(stop);
    vboard::switch_set(vboard::SwitchPosition::Velmo);
    stop = fwtest::run_ms(100);
    if (stop != vchip::Stop::Reset) return std::string("after the edge: ") + vchip::stop_name(stop);
    // Starts at a value other than the expected 0, so a pin that was never filled in fails the
    // check.
    unsigned pin = 9;
    if (vchip::power_reset_kind(&pin) != vchip::ResetKind::Wakeup || pin != 0) return "not a wake-up by pin 0";
    // The state is encoded as text so that it can leave the child process and seed the next boot.
    return vchip::power_state_encode(vchip::power_state_after_reset(vchip::ResetKind::Wakeup, 0));
}

// boot_after_wakeup() takes no arguments, so its input is passed here; it must be set before that
// child is started.
std::string g_woken_state;

/* The boot after the wake-up: reset source Wakeup, answered with a reset. */
std::string boot_after_wakeup()
{
    vchip::PowerState state;
    if (!vchip::power_state_decode(g_woken_state, &state)) return "bad state";
    // Must come before the boot, which takes its reset source from this state.
    vchip::power_set_next_boot(state);
    fwtest::boot_firmware();
    vchip::Stop stop = fwtest::run_ms(100);
    if (stop != vchip::Stop::Reset) return std::string("ended with ") + vchip::stop_name(stop);
    // The reset has to come early: a firmware that finished its startup first would have run its
    // services in the woken state.
    if (has_log("Startup complete")) return "it started before resetting";
    // The answer was a software reset, so the third boot starts from that state.
    return vchip::power_state_encode(vchip::power_state_after_reset(vchip::ResetKind::Software));
}

} // namespace

TEST(PowerScenario, ThePowerMessageSleepsTheChipAndTheSwitchLeavingOffWakesIt)
{
    // Three boots in a row, each in its own process: the first sleeps and wakes, the second
    // answers the wake-up with a reset, and the third, in this process, starts normally. Each
    // takes over the state the one before it returned.
    g_woken_state = fwtest::in_child(sleep_and_wake);
    vchip::PowerState woken;
    ASSERT_TRUE(vchip::power_state_decode(g_woken_state, &woken)) << g_woken_state;
    // Looks at the lowest five bits and expects bit 0 alone, so a second wake-up pin would fail
    // the test.
    EXPECT_EQ(woken.wakeup & 0x1Fu, 0x1u) << "woken by always-on pin 0";

    std::string after = fwtest::in_child(boot_after_wakeup);
    vchip::PowerState state;
    ASSERT_TRUE(vchip::power_state_decode(after, &state)) << after;

    /* Then a normal start, services and all. */
    vchip::power_set_next_boot(state);
    // Constructed after power_set_next_boot(), because the constructor boots the firmware.
    Device d;
    EXPECT_TRUE(fwtest::run_until_log("Startup complete", 1000)) << log();
    d.attach({os::IntercomChannelIdInput});
    EXPECT_TRUE(d.up()) << log();
}

TEST(PowerScenario, PowerMessagesOtherThanOneByteOfType0AreIgnored)
{
    Device d;
    d.attach({os::IntercomChannelIdPower});
    ASSERT_TRUE(d.up());
    fwtest::run_ms(3000, [&] { return d.link().peer_channel_ready(os::IntercomChannelIdPower); });
    // Right length but wrong type; the message after it has the right type but two bytes. Only the
    // second one's log line is checked.
    d.send(os::IntercomChannelIdPower, {1});
    d.send(os::IntercomChannelIdPower, {0, 0});
    EXPECT_TRUE(fwtest::run_until_log("Ignored a message of 2 bytes", 200));
    fwtest::run_ms(500);
    EXPECT_FALSE(has_log("Going to deep sleep"));
    EXPECT_FALSE(vnwp::sleep_record().asleep);
    // Stronger than not being asleep: the network processor was not even asked.
    EXPECT_EQ(vnwp::sleep_record().requests, 0u);
}

/* ---- the firmware-update hook ---- */

namespace {

/* Orange {r FF, g A5} and red at full brightness, as duty registers. */
const uint16_t kFull = duty_of(65535);
// 0xA5 is 165, so the level is 165 x 257 + 4 = 42409 and the duty 38826. Full red is 59999.
const uint16_t kOrangeGreen = duty_of(0xA5 * 257 + 4);

// Compares exact duties, so it holds only at full brightness. red() differs from it in the green
// channel alone.
bool orange(const LightSample &s) { return s.on && s.r == kFull && s.g == kOrangeGreen && s.b == 0; }
bool red(const LightSample &s) { return s.on && s.r == kFull && s.g == 0 && s.b == 0; }

} // namespace

TEST(DfuHookScenario, OkHeldBlinksOrangeUntilTheLinkComesUpThenTheLightGoesOff)
{
    // Static, because the trace's repeating event keeps a pointer to it.
    static LightTrace trace;
    Device d([] { vboard::button_set(vboard::Button::Ok, true); });
    // Started before the other side is attached, so the blinking during the wait is on record.
    trace.start();
    /* The other side shows its presence at 1 s, within the firmware's
     * bring-up. */
    d.attach({os::IntercomChannelIdInput});
    d.wire->set_rx_paused(true);
    fwtest::run_ms(1000);
    d.wire->set_rx_paused(false);
    ASSERT_TRUE(d.up()) << log();
    double up = now_ms();
    fwtest::run_ms(1500);
    int orange_on = 0, dark_on = 0;
    for (const LightSample &s : trace.changes) {
        orange_on += s.at_ms < up && orange(s);
        // Red at 0 with the PWM still running is the dark half of the blink; a stopped PWM would
        // mean the light is off.
        dark_on += s.at_ms < up && s.on && s.r == 0;
    }
    EXPECT_GE(orange_on, 1) << "orange before the link was up";
    EXPECT_GE(dark_on, 1) << "blinking, not steady";
    LightSample last = trace.changes.back();
    EXPECT_FALSE(last.on) << "off once the link is up";
    // The light goes off within 50 ms of the link coming up.
    EXPECT_LT(last.at_ms - up, 50.0);
    for (const LightSample &s : trace.changes) EXPECT_FALSE(red(s)) << "never entered at " << s.at_ms;
}

/* With no other side the bring-up fails at about 2 s; the status lights
 * service turns the light off at every link error, the warning included,
 * so the warning goes dark then, red shows at 3 s and lasts until the next
 * link error is reported. */
TEST(DfuHookScenario, OkHeldWithNoOtherSideWarnsGoesDarkAtTheLinkErrorThenShowsRed)
{
    static LightTrace trace;
    // attach() is not called in this test, so `wire` stays empty and link() must not be used.
    Device d([] { vboard::button_set(vboard::Button::Ok, true); });
    trace.start();
    fwtest::run_ms(12000);
    // -1 stands for not seen; if it stays, the EXPECT_NEAR checks below fail.
    double sync_failed = -1, red_at = -1;
    for (const LightSample &s : trace.changes) {
        // The first stop of the PWM after 1 s. The limit leaves out the light's state at start,
        // before the blinking began. The blink's dark halves do not count, as the PWM runs on
        // through them.
        if (sync_failed < 0 && s.at_ms > 1000 && !s.on) sync_failed = s.at_ms;
        if (red_at < 0 && red(s)) red_at = s.at_ms;
    }
    EXPECT_TRUE(orange(trace.at(100))) << "blinking orange at start";
    EXPECT_NEAR(sync_failed, 2040, 60) << "dark at the failed bring-up";
    EXPECT_NEAR(red_at, 3030, 60) << "red when the warning's 3 s have passed";
    EXPECT_FALSE(trace.changes.back().on) << "off again at the next link error";
    EXPECT_TRUE(has_log("No presence signal from the other side"));
}

TEST(DfuHookScenario, WithoutOkTheLightNeverChanges)
{
    static LightTrace trace;
    Device d;
    trace.start();
    d.attach({os::IntercomChannelIdInput});
    ASSERT_TRUE(d.up());
    fwtest::run_ms(4000);
    // The single entry is the sample that start() takes at once, so any later change would make a
    // second one.
    ASSERT_EQ(trace.changes.size(), 1u);
    EXPECT_FALSE(trace.changes[0].on);
}

/* ---- chip information ---- */

TEST(SlInfoScenario, The27RecordsComeAfterTheOtherSidesChannelReadyOnlyTheLastMarked)
{
    // The chip's contents are set up before the Device is built, because its constructor boots the
    // firmware.
    vnwp::WorldConfig w = vnwp::default_world();
    w.info.mbr[0x162] = 1u << 2; /* disable_m4_jtag */
    w.info.mbr[0x165] = 3u << 4; /* m4_fw_encryption_mode 3 */
    w.info.mbr[0x157] = 2u << 1; /* ta_encrypt_firmware xts */
    w.info.mbr[0x151] = 1u << 6; /* ta_secure_boot_enable */
    w.info.mbr[0x194] = 0xA5;    /* mbr_variant */
    vnwp::set_world(w);
    // Printed in the opposite order, which is why sl_ble_mac is expected as 06:05:04:03:02:01.
    vnwp::ble_set_public_address({1, 2, 3, 4, 5, 6}); /* least significant byte first */
    Device d;
    d.attach({os::IntercomChannelIdInput});
    ASSERT_TRUE(d.up());
    fwtest::run_ms(2000);
    EXPECT_TRUE(d.sl_info.empty()) << "nothing before the other side announces SlInfo";
    d.wire->open_channel(os::IntercomChannelIdSlInfo);
    fwtest::run_ms(3000, [&] { return d.sl_info.size() == 27; });
    ASSERT_EQ(d.sl_info.size(), 27u) << log();
    // The wait above ends at the 27th record; this one would let a repeated report show up.
    fwtest::run_ms(500);
    ASSERT_EQ(d.sl_info.size(), 27u) << "once per boot";

    // The order matters: record i is compared with keys[i].
    const char *keys[27] = {"sl_firmware_commit",
                            "sl_firmware_commit_dirty",
                            "sl_firmware_branch",
                            "sl_firmware_version",
                            "sl_firmware_builddate",
                            "sl_firmware_target",
                            "sl_firmware_api_major",
                            "sl_firmware_api_minor",
                            "sl_firmware_origin_fork",
                            "sl_firmware_origin_git",
                            "sl_wifi_mac",
                            "sl_ble_mac",
                            "sl_nwp_firmware",
                            "sl_nwp_antirollback",
                            "sl_nwp_signature",
                            "sl_nwp_encrypt",
                            "sl_nwp_secureboot",
                            "sl_m4_antirollback",
                            "sl_m4_signature",
                            "sl_m4_encrypt",
                            "sl_m4_secureboot",
                            "sl_m4_encryptionmode",
                            "sl_m4_accessfromtass",
                            "sl_m4_debug",
                            "sl_enclave_valid",
                            "sl_nwp_debug",
                            "sl_mbr_variant"};
    std::map<std::string, std::string> values;
    for (size_t i = 0; i < 27; i++) {
        os::SlInfoRecord r = os::sl_info_decode(d.sl_info[i]);
        EXPECT_EQ(r.key, keys[i]) << i;
        EXPECT_EQ(r.is_last, i == 26) << i;
        values[r.key] = r.value;
        /* Cleared before filling: nothing after each terminator. */
        for (size_t k = r.key.size(); k < 129; k++) EXPECT_EQ(d.sl_info[i][k], 0) << i << " key byte " << k;
        // The value's field begins at byte 129, after 128 key characters and a terminator, and
        // ends at byte 257. For the value "a5" in bytes 129 and 130, bytes 131 to 257 must be 0.
        for (size_t k = 129 + r.value.size(); k < 258; k++) EXPECT_EQ(d.sl_info[i][k], 0) << i << " value byte " << k;
    }
    EXPECT_EQ(values["sl_firmware_commit"], os::build_git_hash());
    EXPECT_EQ(values["sl_wifi_mac"], "02:1a:2b:3c:4d:5e");
    EXPECT_EQ(values["sl_ble_mac"], "06:05:04:03:02:01");
    EXPECT_EQ(values["sl_nwp_firmware"], "be.2.14.0.5.0.3");
    EXPECT_EQ(values["sl_m4_debug"], "false");
    EXPECT_EQ(values["sl_nwp_debug"], "true");
    // The mode 3 written into the record above has no name of its own and is reported like this.
    EXPECT_EQ(values["sl_m4_encryptionmode"], "unknown");
    EXPECT_EQ(values["sl_nwp_encrypt"], "xts");
    EXPECT_EQ(values["sl_nwp_secureboot"], "true");
    EXPECT_EQ(values["sl_m4_accessfromtass"], "true");
    EXPECT_EQ(values["sl_mbr_variant"], "a5");
    EXPECT_EQ(values["sl_firmware_api_major"], "0");
    EXPECT_EQ(values["sl_enclave_valid"], "false") << "the key store of this boot is not provisioned";
    EXPECT_TRUE(has_log("[SlInfo] \033[0mInfo sent"));
}

/* On a provisioned device the enclave's validity is the verification's
 * true: the development key set in the processor's common flash. */
TEST(SlInfoScenario, AProvisionedKeyStoreReportsTheEnclaveValid)
{
    Device d;
    d.attach({os::IntercomChannelIdInput});
    ASSERT_TRUE(d.up());
    // Put in place before the channel SlInfo is opened, since the report, and with it the
    // verification, follows that announcement.
    vnwp::common_flash_set_contents(keys_fixture::development_image());
    d.wire->open_channel(os::IntercomChannelIdSlInfo);
    fwtest::run_ms(10000, [&] { return d.sl_info.size() == 27; });
    ASSERT_EQ(d.sl_info.size(), 27u) << log();
    // Index 24 is this key's place in the list of the previous test; the key is checked too, so a
    // shifted list cannot pass unnoticed.
    os::SlInfoRecord r = os::sl_info_decode(d.sl_info[24]);
    EXPECT_EQ(r.key, "sl_enclave_valid");
    EXPECT_EQ(r.value, "true") << log();
}

namespace {

// A one-shot handshake: the test sets the first flag, and the task sets the second once its entry
// has been handed over.
bool g_long_go, g_long_sent;

/* A kernel task of the test's own that, once told, reports one entry with
 * a 200-character value and a 150-character key on the channel SlInfo. */
StaticTask_t g_long_task;
StackType_t g_long_stack[1024];
void send_long_entry(void *)
{
    while (!g_long_go) vTaskDelay(1);
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    // Opened without a callback, as the task only sends on it.
    IntercomChannel *ch = intercom_channel_open(intercom, IntercomChannelIdSlInfo, nullptr, nullptr);
    std::string key(150, 'k'), value(200, 'v');
    // Index 127 is the 128th character, the last one that survives the cut. The 'x' there shows
    // that the value is cut at exactly this place.
    value[127] = 'x';
    sl_info_property_callback(key.c_str(), value.c_str(), true, ch);
    g_long_sent = true;
    for (;;) vTaskDelay(portMAX_DELAY);
}

} // namespace

TEST(SlInfoScenario, LongKeysAndValuesArriveCutTo128CharactersAndTerminated)
{
    // The task is created at boot, but it polls g_long_go and leaves the channel alone until told.
    Device d([] {
        xTaskCreateStatic(send_long_entry, "LongEntry", sizeof(g_long_stack) / sizeof(g_long_stack[0]), nullptr,
                          tskIDLE_PRIORITY + 16, g_long_stack, &g_long_task);
    });
    d.attach({os::IntercomChannelIdInput, os::IntercomChannelIdSlInfo});
    ASSERT_TRUE(d.up());
    // The regular report has to be complete first, so that the long entry is the 28th record, at
    // index 27.
    fwtest::run_ms(3000, [&] { return d.sl_info.size() == 27; });
    ASSERT_EQ(d.sl_info.size(), 27u);
    g_long_go = true;
    fwtest::run_ms(500, [] { return g_long_sent; });
    fwtest::run_ms(50);
    ASSERT_EQ(d.sl_info.size(), 28u);
    const std::vector<uint8_t> &p = d.sl_info[27];
    os::SlInfoRecord r = os::sl_info_decode(p);
    // 150 characters are cut to 128, and the value's 200 likewise.
    EXPECT_EQ(r.key, std::string(128, 'k'));
    EXPECT_EQ(r.value.size(), 128u);
    EXPECT_EQ(r.value.back(), 'x');
    EXPECT_EQ(p[128], 0);
    // Byte 257, the last of the value's field. The terminator is there even when the text fills
    // all 128 characters.
    EXPECT_EQ(p[129 + 128], 0);
}
