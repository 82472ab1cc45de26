/*
 * Device scenarios of the Matter service: the whole firmware boots on the
 * virtual chip with the other side's engine on its link and a key store
 * provisioned with commissioning data. What is checked is what crosses the
 * boundary: the 538-byte frames on channel Matter, the log, the status
 * light's PWM, and the Matter stack's state read on its own thread. The
 * pairing codes are checked against an independent reckoning (the oracle
 * script). One boot per process; a reboot is a first boot in a child
 * process whose NVM flash the second boot starts from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "VLMDeviceAttestationCredsProvider.h"
#include "VLMDeviceInstanceInfoProvider.h"
#include "app-common/zap-generated/attributes/Accessors.h"
#include "app/clusters/on-off-server/on-off-server.h"
#include "app/server/Server.h"
#include "build/build_info.h"
#include "channels/matter.h"
#include "firmware_test.h"
#include "host_tools.h"
#include "keys/keystore_image.h"
#include "keys_fixture.h"
#include "link_vchip.h"
#include "matter_commissioner.h"
#include "matter_im_testing.h"
#include "matter_js_oracle.h"
#include "matter_test.h"
#include "platform/PlatformManager.h"
#include "task.h"
#include "vchip_flash.h"
#include "vchip_mcpwm.h"
#include "vnwp_crypto.h"

namespace os = other_side;
using fwtest::Bytes;
using fwtest::log;
using fwtest::now_ms;
using namespace chip;
using namespace chip::app::Clusters;

namespace {

/* ---- the commissioning data in the key store ---- */

constexpr uint16_t kVendorId = 0xFFF1;
constexpr uint16_t kProductId = 0x8001;
constexpr uint16_t kDiscriminator = 0xA5C;
constexpr uint32_t kPasscode = 24681357;
constexpr uint32_t kIterations = 1000;
const std::string kSalt = "Velmo SPAKE2+ salt";

/* The Python oracle's answer to `args`, one line. */
std::string oracle(const std::string &args) { return mattertest::matter_oracle(args); }

std::string hex_of(const std::string &s) { return fwtest::hex(Bytes(s.begin(), s.end())); }

Bytes le(uint32_t v, size_t n)
{
    Bytes b;
    for (size_t i = 0; i < n; i++) b.push_back((uint8_t)(v >> (8 * i)));
    return b;
}

using fwtest::unhex;

/* The development key set with the commissioning items of this test: the
 * verifier stored is the one the oracle derives from the passcode. */
Bytes provisioned_image()
{
    constexpr uint32_t kSetup = 14, kInfo = 15;
    std::vector<os::KeystoreItem> items;
    for (const os::KeystoreItem &i : keys_fixture::development_items())
        if (i.type != kSetup && i.type != kInfo) items.push_back(i);
    std::string line =
        oracle("verifier " + std::to_string(kPasscode) + " " + hex_of(kSalt) + " " + std::to_string(kIterations));
    std::string verifier = line.substr(line.rfind(' ') + 1);
    auto add = [&](uint32_t type, uint32_t id, const Bytes &data) {
        os::KeystoreItem i;
        i.type = type;
        i.id = id;
        i.data = data;
        items.push_back(i);
    };
    add(kSetup, 0, Bytes(kSalt.begin(), kSalt.end()));
    add(kSetup, 1, unhex(verifier));
    add(kSetup, 2, le(kIterations, 4));
    add(kSetup, 3, le(kDiscriminator, 2));
    add(kSetup, 4, le(kPasscode, 4));
    add(kInfo, 0, le(kVendorId, 2));
    add(kInfo, 1, le(kProductId, 2));
    return os::keystore_image_build(items);
}

/* The manual code with its hyphens after the 4th and 7th digits. */
std::string hyphenated(const std::string &digits)
{
    return digits.substr(0, 4) + "-" + digits.substr(4, 3) + "-" + digits.substr(7);
}

/* ---- frames ---- */

Bytes frame_of(uint8_t type, uint8_t value = 0)
{
    Bytes b(os::kMatterFrameSize, 0);
    b[0] = type;
    b[2] = value;
    return b;
}

Bytes initialization(uint8_t version = 3, const std::string &text = "rev C", const Bytes &cd = {0x30, 0x81, 0xE9})
{
    return os::matter_encode_initialization(version, text, cd);
}

struct Seen {
    double at_ms;
    Bytes raw;
};

/* ---- the device with its other side ---- */

struct MatterDevice {
    /* `nvm`: the NVM flash to start from (a reboot). */
    explicit MatterDevice(const Bytes *nvm = nullptr)
    {
        vnwp::common_flash_set_contents(provisioned_image());
        if (nvm) vchip::flash_set_contents(*nvm);
        fwtest::boot_firmware_with([] { keys_fixture::start_caller(); });
        os::LinkConfig cfg;
        cfg.git_hash = os::build_git_hash();
        wire.emplace(cfg, [this](const os::LinkEvent &e) {
            const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&e);
            if (f == nullptr || f->channel_id() != os::IntercomChannelIdMatter) return;
            std::span<const uint8_t> p = f->payload();
            frames.push_back({now_ms(), Bytes(p.begin(), p.end())});
        });
        wire->open_channel(os::IntercomChannelIdMatter);
    }
    ~MatterDevice() { wire.reset(); }

    /* The Matter service has opened its channel. */
    bool channel_ready(uint64_t ms = 15000)
    {
        auto done = [this] { return wire->engine().peer_channel_ready(os::IntercomChannelIdMatter); };
        fwtest::run_ms(ms, done);
        return done();
    }

    void send(const Bytes &frame)
    {
        EXPECT_EQ(wire->send(os::IntercomChannelIdMatter, frame.data(), frame.size()), frame.size());
    }

    /* Runs until `count` more frames came, for at most `ms`; the frames
     * that came. */
    std::vector<Seen> await(size_t count, uint64_t ms = 3000)
    {
        size_t before = taken;
        fwtest::run_ms(ms, [&] { return frames.size() >= before + count; });
        std::vector<Seen> got(frames.begin() + (long)before, frames.end());
        taken = frames.size();
        return got;
    }
    /* The frames not yet taken by await, after running `ms`. */
    std::vector<Seen> settle(uint64_t ms = 500)
    {
        fwtest::run_ms(ms);
        std::vector<Seen> got(frames.begin() + (long)taken, frames.end());
        taken = frames.size();
        return got;
    }

    /* Runs until BackendReady came, for at most `ms`; the frames not yet
     * taken, BackendReady last (when it came). */
    std::vector<Seen> until_ready(uint64_t ms = 3000)
    {
        const Bytes ready = frame_of(os::MatterFrameTypeBackendReady);
        fwtest::run_ms(ms, [&] {
            for (size_t i = taken; i < frames.size(); i++)
                if (frames[i].raw == ready) return true;
            return false;
        });
        std::vector<Seen> got(frames.begin() + (long)taken, frames.end());
        taken = frames.size();
        return got;
    }

    /* Channel up, Initialization sent, the start-up frames taken up to
     * BackendReady. */
    bool start(const Bytes &init = initialization())
    {
        if (!channel_ready()) return false;
        send(init);
        std::vector<Seen> got = await(3);
        return !got.empty() && got.back().raw == frame_of(os::MatterFrameTypeBackendReady);
    }

    std::optional<os::LinkVchipAdapter> wire;
    std::vector<Seen> frames;
    size_t taken = 0;
};

/* `fn` on the Matter thread (through the caller task), stack lock held. */
bool on_matter(std::function<void()> fn)
{
    return keys_fixture::call_on_firmware([&] { mattertest::on_matter(fn); });
}

bool light_is_on()
{
    bool on = false;
    EXPECT_TRUE(on_matter([&] {
        EXPECT_EQ(OnOffServer::Instance().getOnOffValue(1, &on), Protocols::InteractionModel::Status::Success);
    }));
    return on;
}

size_t count_log(const std::string &text) { return keys_fixture::count_log(text); }
bool in_log(const std::string &text) { return log().find(text) != std::string::npos; }

} // namespace

/* ---- start-up ---- */

/* The Initialization's data reaches the providers, and the device reports
 * its light, its fabrics and then that it is ready, each frame 538 bytes
 * with every unused byte zero. */
TEST(MatterScenario, StartUpReportsTheLightTheFabricsThenReady)
{
    MatterDevice d;
    ASSERT_TRUE(d.channel_ready()) << log();
    d.send(initialization(3, "rev C", {0x30, 0x81, 0xE9}));
    std::vector<Seen> got = d.await(3);
    ASSERT_EQ(got.size(), 3u) << log();
    EXPECT_EQ(got[0].raw, frame_of(os::MatterFrameTypeSwitchState, os::MatterSwitchOff));
    EXPECT_EQ(got[1].raw, frame_of(os::MatterFrameTypeFabricCountUpdate, 0));
    EXPECT_EQ(got[2].raw, frame_of(os::MatterFrameTypeBackendReady));
    EXPECT_TRUE(d.settle().empty());
    EXPECT_EQ(count_log(keys_fixture::log_line('D', "MatterSrv", "Initialization frame")), 1u) << log();

    uint16_t version = 0;
    char text[32] = {};
    uint8_t cd[64];
    MutableByteSpan cd_span(cd);
    ASSERT_TRUE(on_matter([&] {
        auto &info = DeviceLayer::VLM::GetDeviceInstanceInfoProvider();
        EXPECT_EQ(info.GetHardwareVersion(version), CHIP_NO_ERROR);
        EXPECT_EQ(info.GetHardwareVersionString(text, sizeof text), CHIP_NO_ERROR);
        EXPECT_EQ(Credentials::VLM::GetDeviceAttestationCredentialsProvider().GetCertificationDeclaration(cd_span),
                  CHIP_NO_ERROR);
    }));
    EXPECT_EQ(version, 3);
    EXPECT_STREQ(text, "rev C");
    EXPECT_EQ(Bytes(cd_span.data(), cd_span.data() + cd_span.size()), (Bytes {0x30, 0x81, 0xE9}));
}

/* Without an Initialization the service gives up after 5 s: no frame, no
 * server, but its event loop runs. */
TEST(MatterScenario, WithoutInitializationTheServerNeverStarts)
{
    MatterDevice d;
    ASSERT_TRUE(d.channel_ready()) << log();
    double opened = now_ms();
    const std::string failed = keys_fixture::log_line('E', "MatterSrv", "Initialization failed: 0x32");
    ASSERT_TRUE(fwtest::run_until_log(failed, 6000)) << log();
    EXPECT_NEAR(now_ms() - opened, 5000, 100);
    EXPECT_TRUE(d.settle(1000).empty());
    bool initialized = true;
    ASSERT_TRUE(on_matter([&] { initialized = Server::GetInstance().IsInitialized(); })) << "the event loop runs";
    EXPECT_FALSE(initialized);
    /* A late Initialization is taken over, but starts nothing. */
    d.send(initialization(7, "late", {}));
    EXPECT_TRUE(d.settle(1000).empty());
    uint16_t version = 0;
    ASSERT_TRUE(
        on_matter([&] { (void)DeviceLayer::VLM::GetDeviceInstanceInfoProvider().GetHardwareVersion(version); }));
    EXPECT_EQ(version, 7);
}

/* The wait for the Initialization holds no lock: another thread takes the
 * stack lock at once, and a Commission that comes first is answered at
 * once (without codes: the commissioning data is installed with the
 * Initialization) without holding up the receive thread, so that the
 * Initialization behind it still starts the server. */
TEST(MatterScenario, TheWaitForInitializationHoldsNoLock)
{
    MatterDevice d;
    ASSERT_TRUE(d.channel_ready()) << log();
    double asked = now_ms();
    double locked = 0;
    ASSERT_TRUE(keys_fixture::call_on_firmware([&] {
        DeviceLayer::PlatformMgr().LockChipStack();
        locked = now_ms();
        DeviceLayer::PlatformMgr().UnlockChipStack();
    }));
    EXPECT_LT(locked - asked, 50) << "the stack lock was held";

    d.send(frame_of(os::MatterFrameTypeCommission));
    std::vector<Seen> got = d.await(1, 500);
    ASSERT_EQ(got.size(), 1u) << log();
    EXPECT_LT(got[0].at_ms - asked, 1000);
    os::MatterFrameDecoded codes = os::matter_decode_frame(got[0].raw);
    EXPECT_EQ(codes.type, os::MatterFrameTypePairingCodes);
    EXPECT_FALSE(codes.success);

    d.send(initialization());
    got = d.until_ready();
    ASSERT_FALSE(got.empty()) << log();
    EXPECT_EQ(got.back().raw, frame_of(os::MatterFrameTypeBackendReady));
    d.send(frame_of(os::MatterFrameTypeCommission));
    got = d.await(1);
    ASSERT_EQ(got.size(), 1u) << log();
    EXPECT_TRUE(os::matter_decode_frame(got[0].raw).success);
    EXPECT_EQ(count_log("Initialization failed"), 0u);
}

/* ---- what the other side sends wrongly ---- */

/* Every frame the device cannot take is logged and dropped, and the device
 * goes on: a valid Initialization afterwards starts it. A second
 * Initialization is refused and changes nothing. */
TEST(MatterScenario, FramesItCannotTakeAreDroppedWithALogLine)
{
    MatterDevice d;
    ASSERT_TRUE(d.channel_ready()) << log();
    Bytes long_cd = initialization();
    long_cd[536] = 0x01;
    long_cd[537] = 0x02; /* 513 */
    struct Case {
        Bytes frame;
        std::string line;
    };
    const std::vector<Case> cases = {
        {Bytes(537, 0), "Frame dropped: 537 bytes"},
        {Bytes(539, 0), "Frame dropped: 539 bytes"},
        {frame_of(os::MatterFrameTypeBackendReady), "Frame dropped: type 1 (BackendReady) is not taken"},
        {frame_of(os::MatterFrameTypePairingCodes), "Frame dropped: type 6 (PairingCodes) is not taken"},
        {frame_of(os::MatterFrameTypeFabricCountUpdate, 3), "Frame dropped: type 8 (FabricCountUpdate) is not taken"},
        {frame_of(9), "Frame dropped: type 9 (Unknown) is not taken"},
        {frame_of(0xFF), "Frame dropped: type 255 (Unknown) is not taken"},
        {long_cd, "Initialization frame dropped: declaration longer than 512 bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        d.send(c.frame);
        EXPECT_TRUE(fwtest::run_until_log(keys_fixture::log_line('W', "MatterSrv", c.line), 500)) << log();
    }
    EXPECT_TRUE(d.settle(100).empty());
    ASSERT_TRUE(d.start(initialization(3, "rev C", {0x01, 0x02}))) << log();

    d.send(initialization(9, "second", {0x0A, 0x0B, 0x0C}));
    EXPECT_TRUE(fwtest::run_until_log(
        keys_fixture::log_line('W', "MatterSrv", "Initialization frame refused: already initialized"), 500))
        << log();
    EXPECT_TRUE(d.settle().empty());
    EXPECT_FALSE(fwtest::halted());
    uint16_t version = 0;
    uint8_t cd[16];
    MutableByteSpan cd_span(cd);
    ASSERT_TRUE(on_matter([&] {
        (void)DeviceLayer::VLM::GetDeviceInstanceInfoProvider().GetHardwareVersion(version);
        (void)Credentials::VLM::GetDeviceAttestationCredentialsProvider().GetCertificationDeclaration(cd_span);
    }));
    EXPECT_EQ(version, 3);
    EXPECT_EQ(Bytes(cd_span.data(), cd_span.data() + cd_span.size()), (Bytes {0x01, 0x02}));
}

/* ---- commissioning ---- */

/* Commission opens a 900 s window and answers with the pairing codes of the
 * store's data, as both independent judges make them; neither the codes nor the
 * passcode reach the log. */
TEST(MatterScenario, CommissionOpensTheWindowAndSendsThePairingCodes)
{
    MatterDevice d;
    ASSERT_TRUE(d.start()) << log();
    d.send(frame_of(os::MatterFrameTypeCommission));
    std::vector<Seen> got = d.await(1);
    ASSERT_EQ(got.size(), 1u) << log();
    os::MatterFrameDecoded codes = os::matter_decode_frame(got[0].raw);
    ASSERT_EQ(codes.type, os::MatterFrameTypePairingCodes);
    EXPECT_TRUE(codes.success);
    const std::string ids = std::to_string(kVendorId) + " " + std::to_string(kProductId) + " 0 ";
    const std::string qr =
        oracle("qr " + ids + "4 " + std::to_string(kDiscriminator) + " " + std::to_string(kPasscode));
    const std::string manual =
        oracle("manual " + ids + std::to_string(kDiscriminator) + " " + std::to_string(kPasscode));
    EXPECT_EQ(codes.qr_code, qr);
    EXPECT_EQ(codes.manual_code, hyphenated(manual));
    /* The Matter JavaScript packages, a second judge, make the same codes. */
    EXPECT_EQ(mattertest::matter_js(std::vector<std::string> {
                  "qr " + ids + "4 " + std::to_string(kDiscriminator) + " " + std::to_string(kPasscode),
                  "manual " + ids + std::to_string(kDiscriminator) + " " + std::to_string(kPasscode)}),
              (std::vector<std::string> {qr, manual}));
    /* Zero after the texts' terminators. */
    Bytes expected = frame_of(os::MatterFrameTypePairingCodes, 1);
    memcpy(&expected[3], qr.data(), qr.size());
    std::string m = hyphenated(manual);
    memcpy(&expected[259], m.data(), m.size());
    EXPECT_EQ(got[0].raw, expected);

    bool open = false;
    uint32_t timeout = 0;
    CommissioningWindowAdvertisement mode = CommissioningWindowAdvertisement::kDnssdOnly;
    ASSERT_TRUE(on_matter([&] {
        CommissioningWindowManager &w = Server::GetInstance().GetCommissioningWindowManager();
        open = w.IsCommissioningWindowOpen();
        timeout = w.GetCommissioningTimeout().count();
        mode = w.GetAdvertisementMode();
    }));
    EXPECT_TRUE(open);
    EXPECT_EQ(timeout, 900u);
    EXPECT_EQ(mode, CommissioningWindowAdvertisement::kAllSupported);
    EXPECT_EQ(count_log(keys_fixture::log_line('D', "MatterSrv", "Commission frame")), 1u);

    /* A second Commission: the window again, a second frame of the same codes. */
    d.send(frame_of(os::MatterFrameTypeCommission));
    got = d.await(1);
    ASSERT_EQ(got.size(), 1u) << log();
    EXPECT_EQ(got[0].raw, expected);

    for (const std::string &secret : {std::to_string(kPasscode), manual, m, qr, hex_of(kSalt)})
        EXPECT_EQ(log().find(secret), std::string::npos) << secret << " in the log:\n" << log();
}

/* ---- the light ---- */

/* SwitchState from the other side switches the light; only On (2) means
 * on. Each change comes back as a SwitchState; a frame that changes
 * nothing sends nothing. */
TEST(MatterScenario, SwitchStateFromTheOtherSideSwitchesTheLight)
{
    MatterDevice d;
    ASSERT_TRUE(d.start()) << log();
    struct Step {
        uint8_t state;
        bool on;
        bool reported;
    };
    const std::vector<Step> steps = {
        {os::MatterSwitchOn, true, true}, {os::MatterSwitchOn, true, false},  {os::MatterSwitchUnknown, false, true},
        {os::MatterSwitchOn, true, true}, {os::MatterSwitchMax, false, true}, {0xFF, false, false},
        {os::MatterSwitchOn, true, true}, {os::MatterSwitchOff, false, true},
    };
    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE(i);
        d.send(frame_of(os::MatterFrameTypeSwitchState, steps[i].state));
        std::vector<Seen> got = d.settle();
        if (steps[i].reported) {
            ASSERT_EQ(got.size(), 1u) << log();
            EXPECT_EQ(got[0].raw,
                      frame_of(os::MatterFrameTypeSwitchState, steps[i].on ? os::MatterSwitchOn : os::MatterSwitchOff));
        } else {
            EXPECT_TRUE(got.empty());
        }
        EXPECT_EQ(light_is_on(), steps[i].on);
    }
}

/* StartUpOnOff set from the other side rules the light after a reboot on
 * the same flash; Last (or above) makes it null: the light keeps its state. */
namespace {

Bytes g_flash;

/* First boot: the light switched to `light`, the start-up mode set, then
 * the NVM flash handed over as hex. */
template <uint8_t kMode, bool kLight> std::string first_boot_with_mode()
{
    MatterDevice d;
    if (!d.start()) return "not started: " + log();
    d.send(frame_of(os::MatterFrameTypeSwitchState, kLight ? os::MatterSwitchOn : os::MatterSwitchOff));
    d.send(frame_of(os::MatterFrameTypeSwitchStartupMode, kMode));
    fwtest::run_ms(3000);
    return fwtest::hex(vchip::flash_contents());
}

struct StartupCase {
    const char *name;
    std::string (*first)();
    bool on_after;
    bool null_after;
};

void PrintTo(const StartupCase &c, std::ostream *os) { *os << c.name; }

class MatterStartup : public testing::TestWithParam<StartupCase> { };

} // namespace

TEST_P(MatterStartup, StartUpOnOffRulesTheLightAfterAReboot)
{
    const StartupCase &c = GetParam();
    std::string flash = fwtest::in_child(c.first);
    ASSERT_GT(flash.size(), 1000u) << flash;
    g_flash = unhex(flash);
    MatterDevice d(&g_flash);
    ASSERT_TRUE(d.channel_ready()) << log();
    d.send(initialization());
    std::vector<Seen> got = d.until_ready();
    ASSERT_GE(got.size(), 3u) << log();
    /* The state at start, then the fabrics and ready; a change the
     * start-up mode made while the server started is reported as it
     * happens, before them. */
    const Bytes state = frame_of(os::MatterFrameTypeSwitchState, c.on_after ? os::MatterSwitchOn : os::MatterSwitchOff);
    EXPECT_EQ(got[got.size() - 3].raw, state);
    EXPECT_EQ(got[got.size() - 2].raw, frame_of(os::MatterFrameTypeFabricCountUpdate, 0));
    for (size_t i = 0; i + 3 < got.size(); i++) EXPECT_EQ(got[i].raw, state) << i;
    EXPECT_LE(got.size(), 4u);
    app::DataModel::Nullable<OnOff::StartUpOnOffEnum> mode;
    ASSERT_TRUE(on_matter([&] {
        EXPECT_EQ(OnOff::Attributes::StartUpOnOff::Get(1, mode), Protocols::InteractionModel::Status::Success);
    }));
    EXPECT_EQ(mode.IsNull(), c.null_after);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MatterStartup,
    testing::Values(StartupCase {"OnWithTheLightOff", first_boot_with_mode<os::MatterStartupOn, false>, true, false},
                    StartupCase {"OffWithTheLightOn", first_boot_with_mode<os::MatterStartupOff, true>, false, false},
                    StartupCase {"ToggleWithTheLightOff", first_boot_with_mode<os::MatterStartupToggle, false>, true,
                                 false},
                    StartupCase {"LastKeepsOn", first_boot_with_mode<os::MatterStartupLast, true>, true, true},
                    StartupCase {"AboveLastIsLast", first_boot_with_mode<7, true>, true, true}),
    fwtest::CaseName());

/* ---- Identify ---- */

/* Identify on endpoint 1 blinks the status light orange while it runs and
 * switches it off when it ends. */
TEST(MatterScenario, IdentifyBlinksTheLightOrange)
{
    MatterDevice d;
    ASSERT_TRUE(d.start()) << log();
    struct Sample {
        double at;
        uint16_t r, g, b;
    };
    std::vector<Sample> samples;
    std::function<void()> sample = [&] {
        samples.push_back(
            {now_ms(), vchip::mcpwm_channel(0).duty, vchip::mcpwm_channel(2).duty, vchip::mcpwm_channel(3).duty});
        vchip::schedule_in(vchip::ms_to_cycles(10), sample);
    };
    sample();
    double start = now_ms();
    ASSERT_TRUE(on_matter([] {
        EXPECT_EQ(Identify::Attributes::IdentifyTime::Set(1, 3), Protocols::InteractionModel::Status::Success);
    }));
    fwtest::run_ms(5000);
    auto orange = [](const Sample &s) { return s.r > 0 && s.g > 0 && s.g < s.r && s.b == 0; };
    auto dark = [](const Sample &s) { return s.r == 0 && s.g == 0 && s.b == 0; };
    int on_phases = 0;
    bool was_on = false;
    for (const Sample &s : samples) {
        if (s.at < start || s.at > start + 2900) continue;
        EXPECT_TRUE(orange(s) || dark(s)) << s.at << ": " << s.r << " " << s.g << " " << s.b;
        if (orange(s) && !was_on) on_phases++;
        was_on = orange(s);
    }
    EXPECT_GE(on_phases, 2) << "blinking while identifying";
    for (const Sample &s : samples) {
        if (s.at <= start + 3500) continue;
        EXPECT_TRUE(dark(s)) << "still lit at " << s.at;
    }
}

/* ---- the link fails ---- */

/* Once the link has failed, the service's sends give up instead of waiting
 * for ever with the stack lock held: the Matter stack goes on working for
 * its other users. The other side stops taking bytes; the firmware's
 * transfer watchdog ends the link a second later. */
TEST(MatterScenario, AFailedLinkDoesNotStopTheMatterStack)
{
    MatterDevice d;
    ASSERT_TRUE(d.start()) << log();
    d.wire->set_rx_paused(true);
    auto set_light = [](bool on) {
        return on_matter([on] {
            (void)OnOffServer::Instance().setOnOffValue(1, on ? OnOff::Commands::On::Id : OnOff::Commands::Off::Id,
                                                        false);
        });
    };
    /* The first report takes the link's slot and is held on the line; the
     * second waits for the slot, which a failed link never frees. */
    ASSERT_TRUE(set_light(true)) << log();
    ASSERT_TRUE(set_light(false)) << log();
    const std::string dropped =
        keys_fixture::log_line('E', "MatterSrv", "The link is down: frames to the other side are dropped");
    EXPECT_TRUE(fwtest::run_until_log(dropped, 3000)) << log();
    EXPECT_TRUE(in_log("Other side is not responding"));
    ASSERT_TRUE(set_light(true)) << "the Matter thread is stuck";
    EXPECT_TRUE(light_is_on());
    EXPECT_EQ(count_log(dropped), 1u) << "said once";
    EXPECT_FALSE(fwtest::halted());
}

/* ---- commissioning, with the simulated commissioner ---- */

namespace {

/* `fn` on the caller task (a firmware thread), as the commissioner needs;
 * false when it did not end within `ms`. */
bool on_firmware(std::function<void()> fn, uint64_t ms = 20000) { return keys_fixture::call_on_firmware(fn, ms); }

Bytes status_frame(uint8_t status) { return frame_of(os::MatterFrameTypeCommissionStatus, status); }
Bytes fabrics_frame(uint8_t count) { return frame_of(os::MatterFrameTypeFabricCountUpdate, count); }

std::vector<Bytes> raw(const std::vector<Seen> &seen)
{
    std::vector<Bytes> out;
    for (const Seen &s : seen) out.push_back(s.raw);
    return out;
}

/* Started, commissioned with the commissioner's fabric, its reports taken. */
bool commissioned(MatterDevice &d, mattertest::Commissioner &c)
{
    if (!d.start()) return false;
    d.send(frame_of(os::MatterFrameTypeCommission));
    if (d.await(1).size() != 1) return false;
    CHIP_ERROR err = CHIP_ERROR_INTERNAL;
    if (!on_firmware([&] { err = c.commission(); }) || err != CHIP_NO_ERROR) return false;
    return raw(d.settle()) ==
        (std::vector<Bytes> {status_frame(os::MatterCommissioningStarted),
                             status_frame(os::MatterCommissioningComplete), fabrics_frame(1)});
}

} // namespace

/* The commissioner's passcode session against the window a Commission
 * opened: a wrong passcode fails and tells the other side nothing, the
 * right one succeeds and the other side hears that commissioning started. */
TEST(MatterScenario, PaseSucceedsWithThePasscodeAndFailsWithAnother)
{
    MatterDevice d;
    ASSERT_TRUE(d.start()) << log();
    d.send(frame_of(os::MatterFrameTypeCommission));
    ASSERT_EQ(d.await(1).size(), 1u) << log();

    mattertest::Commissioner wrong(kPasscode + 1);
    CHIP_ERROR err = CHIP_NO_ERROR;
    ASSERT_TRUE(on_firmware([&] { err = wrong.pase(); }));
    EXPECT_NE(err, CHIP_NO_ERROR);
    EXPECT_FALSE(wrong.device_confirmed());
    EXPECT_TRUE(d.settle().empty());
    EXPECT_EQ(count_log("PASE established"), 0u);

    mattertest::Commissioner right(kPasscode);
    ASSERT_TRUE(on_firmware([&] { err = right.pase(); }));
    EXPECT_EQ(err, CHIP_NO_ERROR) << log();
    EXPECT_TRUE(right.device_confirmed());
    EXPECT_EQ(raw(d.settle()), (std::vector<Bytes> {status_frame(os::MatterCommissioningStarted)}));
    EXPECT_EQ(count_log(keys_fixture::log_line('D', "MatterSrv", "PASE established")), 1u) << log();
}

/* A full commissioning: Started, Complete, then one fabric; removing the
 * fabric again reports none. */
TEST(MatterScenario, CommissioningCompleteReportsTheFabric)
{
    MatterDevice d;
    mattertest::Commissioner c(kPasscode);
    ASSERT_TRUE(commissioned(d, c)) << log();
    EXPECT_TRUE(in_log(keys_fixture::log_line('I', "MatterSrv", "Commissioning complete"))) << log();
    CHIP_ERROR err = CHIP_ERROR_INTERNAL;
    ASSERT_TRUE(on_firmware([&] { err = c.remove_fabric(); }));
    EXPECT_EQ(err, CHIP_NO_ERROR);
    EXPECT_EQ(raw(d.settle()), (std::vector<Bytes> {fabrics_frame(0)}));
}

/* A commissioning that stops after its fabric was added: the fail-safe
 * runs out, the other side hears Failed, and the fabric is not kept. */
TEST(MatterScenario, AFailSafeExpiryReportsFailed)
{
    MatterDevice d;
    ASSERT_TRUE(d.start()) << log();
    d.send(frame_of(os::MatterFrameTypeCommission));
    ASSERT_EQ(d.await(1).size(), 1u) << log();
    mattertest::Commissioner c(kPasscode);
    CHIP_ERROR pase = CHIP_ERROR_INTERNAL, arm = CHIP_ERROR_INTERNAL, noc = CHIP_ERROR_INTERNAL;
    bool expired = false;
    ASSERT_TRUE(on_firmware(
        [&] {
            pase = c.pase();
            arm = c.arm_fail_safe(5);
            noc = c.add_noc();
            expired = c.wait_for_fail_safe_expiry(10000);
        },
        30000));
    EXPECT_EQ(pase, CHIP_NO_ERROR);
    EXPECT_EQ(arm, CHIP_NO_ERROR);
    EXPECT_EQ(noc, CHIP_NO_ERROR);
    EXPECT_TRUE(expired);
    EXPECT_EQ(raw(d.settle()),
              (std::vector<Bytes> {status_frame(os::MatterCommissioningStarted),
                                   status_frame(os::MatterCommissioningFailed)}));
    EXPECT_TRUE(in_log(keys_fixture::log_line('I', "MatterSrv", "Fail-safe expired"))) << log();
    uint8_t fabrics = 9;
    ASSERT_TRUE(on_matter([&] { fabrics = Server::GetInstance().GetFabricTable().FabricCount(); }));
    EXPECT_EQ(fabrics, 0);
}

/* The commissioner's On/Off commands, through the interaction model, reach
 * the other side as SwitchState. */
TEST(MatterScenario, OnOffCommandsOfTheCommissionerReachTheOtherSide)
{
    MatterDevice d;
    mattertest::Commissioner c(kPasscode);
    ASSERT_TRUE(commissioned(d, c)) << log();
    /* The command's fields: an empty TLV structure. */
    static const uint8_t kNoFields[] = {0x15, 0x18};
    auto invoke = [&](CommandId command) {
        Testing::InvokeResult r;
        Testing::Caller caller;
        caller.fabricIndex = c.fabric_index();
        EXPECT_TRUE(on_matter([&] {
            r = Testing::InvokeCommand(app::ConcreteCommandPath(1, 6, command), kNoFields, sizeof kNoFields, caller);
        }));
        EXPECT_TRUE(r.hasStatus);
        EXPECT_EQ(r.status, Protocols::InteractionModel::Status::Success);
        return raw(d.settle());
    };
    EXPECT_EQ(invoke(OnOff::Commands::On::Id),
              (std::vector<Bytes> {frame_of(os::MatterFrameTypeSwitchState, os::MatterSwitchOn)}));
    EXPECT_EQ(invoke(OnOff::Commands::Toggle::Id),
              (std::vector<Bytes> {frame_of(os::MatterFrameTypeSwitchState, os::MatterSwitchOff)}));
    EXPECT_EQ(invoke(OnOff::Commands::Off::Id), (std::vector<Bytes> {})) << "already off: no change";
}

/* Reset from the other side removes every fabric: the other side hears the
 * count fall to 0, and a reboot on the same flash starts with none. Without
 * the reset the fabric is still there after the reboot. */
namespace {

template <bool kReset> std::string commission_then_maybe_reset()
{
    MatterDevice d;
    mattertest::Commissioner c(kPasscode);
    if (!commissioned(d, c)) return "not commissioned: " + log();
    if (kReset) {
        d.send(frame_of(os::MatterFrameTypeReset));
        if (raw(d.settle(1000)) != std::vector<Bytes> {fabrics_frame(0)}) return "no FabricCountUpdate 0: " + log();
        if (!in_log(keys_fixture::log_line('D', "MatterSrv", "Reset frame"))) return "no Reset frame line";
    }
    fwtest::run_ms(2000);
    return fwtest::hex(vchip::flash_contents());
}

struct ResetCase {
    const char *name;
    std::string (*first)();
    uint8_t fabrics_after;
};
void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.name; }

class MatterReset : public testing::TestWithParam<ResetCase> { };

} // namespace

TEST_P(MatterReset, TheFabricCountAfterAReboot)
{
    std::string flash = fwtest::in_child(GetParam().first);
    ASSERT_GT(flash.size(), 1000u) << flash;
    g_flash = unhex(flash);
    MatterDevice d(&g_flash);
    ASSERT_TRUE(d.channel_ready()) << log();
    d.send(initialization());
    std::vector<Seen> got = d.until_ready();
    ASSERT_EQ(got.size(), 3u) << log();
    EXPECT_EQ(got[1].raw, fabrics_frame(GetParam().fabrics_after));
}

INSTANTIATE_TEST_SUITE_P(Fabrics, MatterReset,
                         testing::Values(ResetCase {"KeptWithoutAReset", commission_then_maybe_reset<false>, 1},
                                         ResetCase {"ClearedByAReset", commission_then_maybe_reset<true>, 0}),
                         fwtest::CaseName());
