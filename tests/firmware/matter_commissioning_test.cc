/* The Matter server's commissioning side, driven by the simulated
 * commissioner with the stack running on its own thread: the passcode
 * session against the verifier stored in the key store (the right
 * passcode, a wrong one, a closed window, too many failures), the window's
 * time in virtual time, the fail-safe (expiry, re-arming, its cumulative
 * limit), the commissioning's completion, the fabric table (its limit, its
 * delegates, a restart from the saved flash) and the factory reset. Events
 * are observed through the platform manager's handler on the Matter
 * thread. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "VLMCommissionableDataProvider.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "host_tools.h"
#include "matter_commissioner.h"
#include "matter_commissioning_testing.h"
#include "matter_test.h"
#include "nwp_boot.h"
#include "platform/DeviceInstanceInfoProvider.h"
#include "platform/KeyValueStoreManager.h"
#include "platform/PlatformManager.h"
#include "vchip_flash.h"
#include "vetu_hal_crypto.h"
#include "vetu_hal_crypto_storage.h"

using namespace chip;
using namespace chip::DeviceLayer;
using fwtest::Bytes;
using fwtest::hex;
using fwtest::log;
using mattertest::Commissioner;

namespace {

constexpr uint32_t kPasscode = 20202021;
constexpr uint32_t kIterations = 1000;
const char kSalt[] = "SPAKE2P Key Salt";

/* ---- the device: commissionable data, the stack, the server ---- */

/* The verifier for kPasscode, as the independent oracle computes it. */
Bytes oracle_verifier()
{
    fwtest::Shell r = fwtest::shell("python3 '" VELMO_MATTER_ORACLE "' verifier " + std::to_string(kPasscode) + " " +
                                    hex(Bytes(kSalt, kSalt + 16)) + " " + std::to_string(kIterations));
    EXPECT_EQ(r.status, 0) << r.output;
    std::string line = r.output.substr(0, r.output.find_last_not_of("\r\n") + 1);
    return fwtest::unhex(line.substr(line.rfind(' ') + 1));
}

Bytes le(uint32_t v, size_t n)
{
    Bytes b;
    for (size_t i = 0; i < n; i++) b.push_back((uint8_t)(v >> (8 * i)));
    return b;
}

/* The commissioning items of the key store (MatterSetup 0..4). */
void provision(const Bytes &verifier)
{
    const Bytes items[] = {Bytes(kSalt, kSalt + 16), verifier, le(kIterations, 4), le(3840, 2), le(kPasscode, 4)};
    for (uint32_t id = 0; id < 5; id++) {
        VetuHalCryptoKey *key = nullptr;
        ASSERT_EQ(
            vetu_hal_crypto_key_init_raw(&key, VetuHalCryptoKeyTypeMatterSetup, items[id].data(), items[id].size()),
            VetuHalCryptoStatusOk);
        EXPECT_EQ(vetu_hal_crypto_storage_write_ex(key, VetuHalCryptoPartitionMain, id, nullptr),
                  VetuHalCryptoStatusOk);
        vetu_hal_crypto_key_free(key);
    }
}

/* What the Matter thread's event handler saw. */
struct Seen {
    uint16_t type;
    uint8_t detail; /* session type, or the fabric index */
};
std::vector<Seen> g_events;

void record_event(const ChipDeviceEvent *event, intptr_t)
{
    switch (event->Type) {
    case DeviceEventType::kSecureSessionEstablished:
        g_events.push_back({event->Type, event->SecureSessionEstablished.SessionType});
        break;
    case DeviceEventType::kCommissioningComplete:
        g_events.push_back({event->Type, event->CommissioningComplete.FabricIndex});
        break;
    case DeviceEventType::kFailSafeTimerExpired: g_events.push_back({event->Type, 0}); break;
    default: break;
    }
}

/* The events so far, read on the Matter thread after what is queued. */
std::vector<Seen> events()
{
    std::vector<Seen> copy;
    mattertest::on_matter([&] { copy = g_events; });
    return copy;
}

bool operator==(const Seen &a, const Seen &b) { return a.type == b.type && a.detail == b.detail; }
void PrintTo(const Seen &s, std::ostream *os) { *os << std::hex << "0x" << s.type << "/" << (unsigned)s.detail; }

const Seen kPaseEstablished {DeviceEventType::kSecureSessionEstablished, 1};
const Seen kFailSafeExpired {DeviceEventType::kFailSafeTimerExpired, 0};
Seen complete_for(FabricIndex index) { return {DeviceEventType::kCommissioningComplete, index}; }

/* Boots with the network processor (the key store), provisions the
 * commissioning items, starts the NVM service, the stack on its thread and
 * the server, registers the event recorder, then runs `body` on "Init". */
void run_device(std::function<void()> body, uint64_t ms = 600000, std::function<void()> before_server = {})
{
    const Bytes verifier = oracle_verifier();
    ASSERT_EQ(verifier.size(), 97u);
    fwtest::run_with_nwp(
        [&] {
            mattertest::start_nvm(false);
            provision(verifier);
            SetCommissionableDataProvider(VLM::GetCommissionableDataProvider());
            ASSERT_EQ(mattertest::start_stack(true, false).init_error, CHIP_NO_ERROR);
            if (before_server) mattertest::on_matter(before_server);
            ASSERT_EQ(Testing::StartServer(), CHIP_NO_ERROR);
            mattertest::on_matter([] { PlatformMgr().AddEventHandler(record_event, 0); });
            body();
        },
        ms);
}

/* ---- the passcode session ---- */

/* A wrong passcode: the device refuses the commissioner's confirmation
 * (and the commissioner the device's), counts the attempt and posts
 * nothing. The right one then establishes the session, posts its event
 * once, and a second session is refused while it lasts. */
TEST(MatterCommissioning, PaseSucceedsWithThePasscodeAndFailsWithAnother)
{
    run_device([] {
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        Commissioner wrong(kPasscode + 1), right(kPasscode);
        EXPECT_EQ(wrong.pase(), CHIP_ERROR_INTERNAL);
        EXPECT_FALSE(wrong.device_confirmed());
        EXPECT_FALSE(Testing::IsPaseSessionEstablished());
        EXPECT_EQ(Testing::FailedCommissioningAttempts(), 1u);
        EXPECT_TRUE(events().empty());

        EXPECT_EQ(right.pase(), CHIP_NO_ERROR);
        EXPECT_TRUE(right.device_confirmed());
        EXPECT_TRUE(Testing::IsPaseSessionEstablished());
        EXPECT_EQ(events(), std::vector<Seen>({kPaseEstablished}));

        EXPECT_EQ(Commissioner(kPasscode).pase(), CHIP_ERROR_INCORRECT_STATE);
        EXPECT_EQ(events().size(), 1u);
    });
    EXPECT_NE(log().find("PASE session established"), std::string::npos) << log();
    EXPECT_EQ(log().find(std::to_string(kPasscode)), std::string::npos) << "the passcode is never logged";
}

/* The device answers only while the window is open: nothing before it
 * opens; a handshake under way ends when it closes (its next step is
 * refused, also after the window reopens); a new one then succeeds. Steps
 * out of order are refused without counting as failed attempts. */
TEST(MatterCommissioning, PaseIsRefusedWhileTheWindowIsClosed)
{
    run_device([] {
        uint8_t random[PASESession::kRandomLength] = {1, 2, 3};
        PASESession::PBKDFParams params;
        EXPECT_FALSE(Testing::IsCommissioningWindowOpen());
        EXPECT_EQ(Testing::PaseParamRequest(random, params), CHIP_ERROR_INCORRECT_STATE);
        EXPECT_EQ(Commissioner(kPasscode).pase(), CHIP_ERROR_INCORRECT_STATE);

        ASSERT_EQ(Testing::OpenCommissioningWindow(300), CHIP_NO_ERROR);
        uint8_t share[PASESession::kShareLength] = {0x04}, y[PASESession::kShareLength];
        uint8_t confirmation[PASESession::kConfirmationLength] = {}, cb[PASESession::kConfirmationLength];
        EXPECT_EQ(Testing::PasePake1(share, y, cb), CHIP_ERROR_INCORRECT_STATE) << "pake1 before the request";
        ASSERT_EQ(Testing::PaseParamRequest(random, params), CHIP_NO_ERROR);
        EXPECT_EQ(params.iterations, kIterations);
        EXPECT_EQ(std::string((const char *)params.salt, params.saltLength), std::string(kSalt, 16));
        EXPECT_EQ(Testing::PasePake3(confirmation), CHIP_ERROR_INCORRECT_STATE) << "pake3 before pake1";
        EXPECT_EQ(Testing::FailedCommissioningAttempts(), 0u);

        Testing::CloseCommissioningWindow();
        EXPECT_EQ(Testing::PasePake1(share, y, cb), CHIP_ERROR_INCORRECT_STATE);
        ASSERT_EQ(Testing::OpenCommissioningWindow(300), CHIP_NO_ERROR);
        EXPECT_EQ(Testing::PasePake1(share, y, cb), CHIP_ERROR_INCORRECT_STATE) << "the old handshake is gone";
        EXPECT_EQ(Commissioner(kPasscode).pase(), CHIP_NO_ERROR);
        EXPECT_EQ(events(), std::vector<Seen>({kPaseEstablished}));
    });
}

/* A share off the curve and a wrong confirmation are failed attempts; the
 * twentieth since the window opened closes it. Reopening starts the count
 * afresh. */
TEST(MatterCommissioning, TwentyFailedAttemptsCloseTheWindow)
{
    run_device(
        [] {
            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            uint8_t random[PASESession::kRandomLength] = {};
            PASESession::PBKDFParams params;
            ASSERT_EQ(Testing::PaseParamRequest(random, params), CHIP_NO_ERROR);
            uint8_t off_curve[PASESession::kShareLength] = {0x04, 1, 2, 3}, y[PASESession::kShareLength];
            uint8_t cb[PASESession::kConfirmationLength];
            EXPECT_NE(Testing::PasePake1(off_curve, y, cb), CHIP_NO_ERROR);
            EXPECT_EQ(Testing::FailedCommissioningAttempts(), 1u);
            for (int i = 2; i < 20; i++) EXPECT_EQ(Commissioner(kPasscode - 1).pase(), CHIP_ERROR_INTERNAL) << i;
            EXPECT_EQ(Testing::FailedCommissioningAttempts(), 19u);
            EXPECT_TRUE(Testing::IsCommissioningWindowOpen());
            EXPECT_EQ(Commissioner(kPasscode - 1).pase(), CHIP_ERROR_INTERNAL);
            EXPECT_FALSE(Testing::IsCommissioningWindowOpen());
            EXPECT_EQ(Commissioner(kPasscode).pase(), CHIP_ERROR_INCORRECT_STATE);

            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            EXPECT_EQ(Testing::FailedCommissioningAttempts(), 0u);
            EXPECT_EQ(Commissioner(kPasscode).pase(), CHIP_NO_ERROR);
            EXPECT_TRUE(events() == std::vector<Seen>({kPaseEstablished}));
        },
        1200000);
    EXPECT_NE(log().find("Too many failed passcode attempts"), std::string::npos) << log();
}

/* ---- the window's time ---- */

/* A 900 s window is open at 899 s and closed at 901 s; opening an open
 * window restarts its time; the time's bounds are checked. */
TEST(MatterCommissioning, WindowClosesAfterItsTimeAndRestartsOnASecondOpen)
{
    run_device(
        [] {
            EXPECT_EQ(Testing::OpenCommissioningWindow(179), CHIP_ERROR_INVALID_ARGUMENT);
            EXPECT_EQ(Testing::OpenCommissioningWindow(901), CHIP_ERROR_INVALID_ARGUMENT);
            EXPECT_FALSE(Testing::IsCommissioningWindowOpen());

            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            vetu_delay_ms(899000);
            EXPECT_TRUE(Testing::IsCommissioningWindowOpen());
            vetu_delay_ms(2000);
            EXPECT_FALSE(Testing::IsCommissioningWindowOpen());
            EXPECT_NE(log().find("Commissioning window timed out after 900 s"), std::string::npos) << log();

            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            vetu_delay_ms(600000);
            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            vetu_delay_ms(899000);
            EXPECT_TRUE(Testing::IsCommissioningWindowOpen()) << "1499 s after the first open, 899 s after the second";
            vetu_delay_ms(2000);
            EXPECT_FALSE(Testing::IsCommissioningWindowOpen());
        },
        3000000);
}

/* The window's and the fail-safe's times hold when the kernel's tick
 * count wraps between their start and their end (here 300 s in). */
TEST(MatterCommissioning, WindowAndFailSafeTimesHoldAcrossTheTickWrap)
{
    fwtest::set_ticks_before_wrap(300000);
    run_device(
        [] {
            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            ASSERT_EQ(Commissioner(kPasscode).pase(), CHIP_NO_ERROR);
            ASSERT_EQ(Testing::ArmFailSafe(600), CHIP_NO_ERROR);
            vetu_delay_ms(599000);
            EXPECT_TRUE(Testing::IsFailSafeArmed());
            vetu_delay_ms(2000);
            EXPECT_FALSE(Testing::IsFailSafeArmed());
            vetu_delay_ms(298000);
            EXPECT_TRUE(Testing::IsCommissioningWindowOpen());
            vetu_delay_ms(2000);
            EXPECT_FALSE(Testing::IsCommissioningWindowOpen());
        },
        1200000);
}

/* ---- the fail-safe ---- */

/* A fabric added under a 60 s fail-safe is pending, not counted; at 60 s
 * it is forgotten, the passcode session ends (the window stays open) and
 * the event is posted; completing is then refused. A new session, and a
 * commissioning, work afterwards. */
TEST(MatterCommissioning, FailSafeExpiryRevertsThePendingFabricAndPostsItsEvent)
{
    run_device([] {
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        Commissioner c(kPasscode);
        ASSERT_EQ(c.pase(), CHIP_NO_ERROR);
        ASSERT_EQ(c.arm_fail_safe(60), CHIP_NO_ERROR);
        ASSERT_EQ(c.add_noc(), CHIP_NO_ERROR);
        EXPECT_TRUE(Testing::HasPendingFabric());
        EXPECT_EQ(Testing::FabricCount(), 0u);
        vetu_delay_ms(59000);
        EXPECT_TRUE(Testing::IsFailSafeArmed());
        EXPECT_TRUE(c.wait_for_fail_safe_expiry(2000));
        EXPECT_FALSE(Testing::HasPendingFabric());
        EXPECT_FALSE(Testing::FindFabric(c.fabric_index(), nullptr));
        EXPECT_FALSE(Testing::IsPaseSessionEstablished());
        EXPECT_TRUE(Testing::IsCommissioningWindowOpen());
        EXPECT_EQ(events(), std::vector<Seen>({kPaseEstablished, kFailSafeExpired}));
        EXPECT_EQ(c.complete(), CHIP_ERROR_INCORRECT_STATE);

        EXPECT_EQ(c.commission(), CHIP_NO_ERROR);
        EXPECT_EQ(Testing::FabricCount(), 1u);
    });
    EXPECT_NE(log().find("Fail-safe timer expired"), std::string::npos) << log();
}

/* Re-arming extends the fail-safe, but never past 900 s after it was
 * first armed; arming for 0 s expires it at once (with its clean-up and
 * event), and does nothing when it is not armed. */
TEST(MatterCommissioning, FailSafeRearmingStopsAtTheCumulativeLimitAndZeroExpiresIt)
{
    run_device(
        [] {
            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            Commissioner c(kPasscode);
            ASSERT_EQ(c.pase(), CHIP_NO_ERROR);
            EXPECT_EQ(c.arm_fail_safe(0), CHIP_NO_ERROR);
            EXPECT_FALSE(Testing::IsFailSafeArmed());
            ASSERT_EQ(c.arm_fail_safe(600), CHIP_NO_ERROR);
            vetu_delay_ms(500000);
            ASSERT_EQ(c.arm_fail_safe(600), CHIP_NO_ERROR);
            vetu_delay_ms(399000);
            EXPECT_TRUE(Testing::IsFailSafeArmed()) << "899 s after the first arming";
            vetu_delay_ms(2000);
            EXPECT_FALSE(Testing::IsFailSafeArmed()) << "901 s after it";

            /* The window's own 900 s are over as well. */
            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            ASSERT_EQ(c.pase(), CHIP_NO_ERROR);
            ASSERT_EQ(c.arm_fail_safe(60), CHIP_NO_ERROR);
            ASSERT_EQ(c.add_noc(), CHIP_NO_ERROR);
            EXPECT_EQ(c.arm_fail_safe(0), CHIP_NO_ERROR);
            EXPECT_FALSE(Testing::IsFailSafeArmed());
            EXPECT_FALSE(Testing::HasPendingFabric());
            EXPECT_EQ(events(),
                      std::vector<Seen>({kPaseEstablished, kFailSafeExpired, kPaseEstablished, kFailSafeExpired}));
        },
        1200000);
}

/* ---- completion and the commands' rules ---- */

/* Completion commits the fabric as the commissioner gave it, disarms the
 * fail-safe, ends the session, closes the window and posts the event with
 * the fabric's index. */
TEST(MatterCommissioning, CommissioningCompleteCommitsClosesTheWindowAndPostsItsEvent)
{
    run_device([] {
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        Commissioner c(kPasscode);
        ASSERT_EQ(c.commission(), CHIP_NO_ERROR);
        EXPECT_EQ(Testing::FabricCount(), 1u);
        FabricInfo stored;
        ASSERT_TRUE(Testing::FindFabric(c.fabric_index(), &stored));
        EXPECT_EQ(stored.fabricIndex, c.fabric_index());
        EXPECT_EQ(stored.fabricId, c.fabric().fabricId);
        EXPECT_EQ(stored.nodeId, c.fabric().nodeId);
        EXPECT_EQ(stored.vendorId, VendorId::TestVendor1);
        EXPECT_EQ(memcmp(stored.rootPublicKey, c.fabric().rootPublicKey, 65), 0);
        EXPECT_STREQ(stored.fabricLabel, "Velmo test");
        EXPECT_FALSE(Testing::HasPendingFabric());
        EXPECT_FALSE(Testing::IsFailSafeArmed());
        EXPECT_FALSE(Testing::IsPaseSessionEstablished());
        EXPECT_FALSE(Testing::IsCommissioningWindowOpen());
        EXPECT_EQ(events(), std::vector<Seen>({kPaseEstablished, complete_for(c.fabric_index())}));
        /* Completed once: a second completion has nothing to commit. */
        EXPECT_EQ(c.complete(), CHIP_ERROR_INCORRECT_STATE);
    });
    EXPECT_NE(log().find("Commissioning window closed"), std::string::npos) << log();
}

/* The commands in the wrong order, and fabrics that cannot be, are
 * refused and change nothing. */
TEST(MatterCommissioning, CommissioningCommandsOutOfOrderOrWithBadFabricsAreRefused)
{
    run_device([] {
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        Commissioner first(kPasscode);
        ASSERT_EQ(first.pase(), CHIP_NO_ERROR);
        EXPECT_EQ(first.add_noc(), CHIP_ERROR_INCORRECT_STATE) << "no fail-safe";
        EXPECT_EQ(first.complete(), CHIP_ERROR_INCORRECT_STATE) << "no fail-safe";
        ASSERT_EQ(first.arm_fail_safe(), CHIP_NO_ERROR);
        EXPECT_EQ(first.complete(), CHIP_ERROR_INCORRECT_STATE) << "nothing added";

        struct Bad {
            const char *what;
            std::function<void(FabricInfo &)> spoil;
        };
        const Bad bad[] = {
            {"fabric id 0", [](FabricInfo &f) { f.fabricId = 0; }},
            {"node id 0", [](FabricInfo &f) { f.nodeId = 0; }},
            {"group node id", [](FabricInfo &f) { f.nodeId = 0xFFFFFFFFFFFF0001ull; }},
            {"compressed root key", [](FabricInfo &f) { f.rootPublicKey[0] = 0x02; }},
        };
        FabricInfo good;
        good.fabricId = 7;
        good.nodeId = 9;
        good.rootPublicKey[0] = 0x04;
        good.rootPublicKey[1] = 0x55;
        for (const Bad &b : bad) {
            FabricInfo f = good;
            b.spoil(f);
            EXPECT_EQ(Testing::AddNOC(f, nullptr), CHIP_ERROR_INVALID_ARGUMENT) << b.what;
        }
        EXPECT_FALSE(Testing::HasPendingFabric());
        FabricIndex index = 0;
        ASSERT_EQ(Testing::AddNOC(good, &index), CHIP_NO_ERROR);
        EXPECT_EQ(Testing::AddNOC(good, nullptr), CHIP_ERROR_INCORRECT_STATE) << "one fabric per fail-safe";
        ASSERT_EQ(first.complete(), CHIP_NO_ERROR);

        /* The same fabric again, from a second commissioning. */
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        ASSERT_EQ(first.pase(), CHIP_NO_ERROR);
        ASSERT_EQ(first.arm_fail_safe(), CHIP_NO_ERROR);
        EXPECT_EQ(Testing::AddNOC(good, nullptr), CHIP_ERROR_DUPLICATE);
        good.fabricId = 8;
        EXPECT_EQ(Testing::AddNOC(good, nullptr), CHIP_NO_ERROR) << "another fabric under the same root";
        EXPECT_EQ(Testing::RemoveFabric(0x77), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(Testing::FabricCount(), 1u);
    });
}

/* ---- the fabric table ---- */

/* Five fabrics fit; a sixth is refused with no room; removing one makes
 * room, and the new fabric gets a fresh index. */
TEST(MatterCommissioning, TheTableHoldsFiveFabrics)
{
    run_device([] {
        std::vector<FabricIndex> indices;
        for (int i = 0; i < 5; i++) {
            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            Commissioner c(kPasscode);
            ASSERT_EQ(c.commission(), CHIP_NO_ERROR) << i;
            indices.push_back(c.fabric_index());
        }
        EXPECT_EQ(indices, std::vector<FabricIndex>({1, 2, 3, 4, 5}));
        EXPECT_EQ(Testing::FabricCount(), 5u);
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        Commissioner sixth(kPasscode);
        ASSERT_EQ(sixth.pase(), CHIP_NO_ERROR);
        ASSERT_EQ(sixth.arm_fail_safe(), CHIP_NO_ERROR);
        EXPECT_EQ(sixth.add_noc(), CHIP_ERROR_NO_MEMORY);
        EXPECT_EQ(Testing::RemoveFabric(2), CHIP_NO_ERROR);
        ASSERT_EQ(sixth.add_noc(), CHIP_NO_ERROR);
        ASSERT_EQ(sixth.complete(), CHIP_NO_ERROR);
        EXPECT_EQ(sixth.fabric_index(), 6u);
        EXPECT_EQ(Testing::FabricCount(), 5u);
        EXPECT_FALSE(Testing::FindFabric(2, nullptr));
    });
}

/* A delegate that writes down what it is told. */
struct Recorder : FabricTable::Delegate {
    std::string name;
    std::vector<std::string> *calls;
    Recorder(const char *n, std::vector<std::string> *c) : name(n), calls(c) { }
    void note(const char *what, FabricIndex index)
    {
        calls->push_back(name + " " + what + " " + std::to_string(index) + " of " +
                         std::to_string(Testing::FabricCount()));
    }
    void FabricWillBeRemoved(const FabricTable &, FabricIndex i) override { note("will-remove", i); }
    void OnFabricRemoved(const FabricTable &, FabricIndex i) override { note("removed", i); }
    void OnFabricCommitted(const FabricTable &, FabricIndex i) override { note("committed", i); }
};

/* Every delegate, in the order they were added, hears that the fabric will
 * be removed (still counted), then that it was (no longer counted); a
 * delegate added twice hears once; an unknown index tells nobody. */
TEST(MatterCommissioning, RemoveFabricCallsTheDelegatesInOrder)
{
    std::vector<std::string> calls;
    run_device([&] {
        static std::vector<std::string> *g_calls;
        g_calls = &calls;
        static Recorder a("a", g_calls), b("b", g_calls);
        ASSERT_EQ(Testing::AddFabricDelegate(&a), CHIP_NO_ERROR);
        ASSERT_EQ(Testing::AddFabricDelegate(&b), CHIP_NO_ERROR);
        ASSERT_EQ(Testing::AddFabricDelegate(&a), CHIP_NO_ERROR);
        EXPECT_EQ(Testing::AddFabricDelegate(nullptr), CHIP_ERROR_INVALID_ARGUMENT);
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        Commissioner c(kPasscode);
        ASSERT_EQ(c.commission(), CHIP_NO_ERROR);
        EXPECT_EQ(Testing::RemoveFabric(c.fabric_index() + 1), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(c.remove_fabric(), CHIP_NO_ERROR);
        EXPECT_EQ(c.remove_fabric(), CHIP_ERROR_INVALID_ARGUMENT);
        Testing::RemoveFabricDelegate(&a);
        Testing::RemoveFabricDelegate(&b);
    });
    EXPECT_EQ(calls,
              std::vector<std::string>({"a committed 1 of 1", "b committed 1 of 1", "a will-remove 1 of 1",
                                        "b will-remove 1 of 1", "a removed 1 of 0", "b removed 1 of 0"}));
}

/* A damaged list of stored fabrics (one named twice, an index out of
 * range, a next index past the last) loads each stored fabric once, and
 * the next fabric gets an index in range that is not in use. */
TEST(MatterCommissioning, ADamagedStoredListLoadsEachFabricOnce)
{
    run_device(
        [] {
            EXPECT_EQ(Testing::FabricCount(), 1u);
            FabricInfo f;
            ASSERT_TRUE(Testing::FindFabric(1, &f));
            EXPECT_STREQ(f.fabricLabel, "stored");
            ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            Commissioner c(kPasscode);
            ASSERT_EQ(c.commission(), CHIP_NO_ERROR);
            EXPECT_EQ(c.fabric_index(), 2u);
            EXPECT_EQ(Testing::FabricCount(), 2u);
        },
        600000,
        [] {
            FabricInfo stored;
            stored.fabricIndex = 1;
            stored.fabricId = 5;
            stored.nodeId = 6;
            stored.rootPublicKey[0] = 0x04;
            strcpy(stored.fabricLabel, "stored");
            const uint8_t list[] = {255, 1, 1, 255, 0, 0}; /* next index, then the indices */
            EXPECT_EQ(PersistedStorage::KeyValueStoreMgr().Put("f/1/n", &stored, sizeof(stored)), CHIP_NO_ERROR);
            EXPECT_EQ(PersistedStorage::KeyValueStoreMgr().Put("g/fidx", list, sizeof(list)), CHIP_NO_ERROR);
        });
}

/* ---- across a restart ---- */

std::string g_flash_path;

std::string hex_key(const FabricInfo &f) { return hex(Bytes(f.rootPublicKey, f.rootPublicKey + 65)); }

/* A description of the table's fabrics, for comparing two boots. */
std::string describe_fabrics()
{
    std::string out = "count " + std::to_string(Testing::FabricCount());
    for (FabricIndex i = 1; i < 10; i++) {
        FabricInfo f;
        if (!Testing::FindFabric(i, &f)) continue;
        char line[96];
        snprintf(line, sizeof(line), "; %u %llx %llx %s ", (unsigned)f.fabricIndex, (unsigned long long)f.fabricId,
                 (unsigned long long)f.nodeId, f.fabricLabel);
        out += line + hex_key(f);
    }
    return out;
}

/* The first boot of the restart tests: `step` on a commissioned device,
 * then the key map's save and the flash saved to g_flash_path; returns the
 * table as it was then, or what went wrong. */
std::string first_boot(void (*step)())
{
    std::string out = "did not run";
    run_device([&] {
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        Commissioner one(kPasscode);
        ASSERT_EQ(one.commission(), CHIP_NO_ERROR);
        ASSERT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
        Commissioner two(kPasscode);
        ASSERT_EQ(two.pase(), CHIP_NO_ERROR);
        ASSERT_EQ(two.arm_fail_safe(), CHIP_NO_ERROR);
        ASSERT_EQ(two.add_noc(0x1234, 0x42, "second"), CHIP_NO_ERROR);
        ASSERT_EQ(two.complete(), CHIP_NO_ERROR);
        step();
        /* The key-value store saves its map 2 s after the last change. */
        vetu_delay_ms(2500);
        out = describe_fabrics();
        if (!vchip::flash_save(g_flash_path)) out = "flash not saved";
    });
    return testing::Test::HasFailure() ? "failed: " + out : out;
}

/* The second boot: the saved flash, the stack and the server, no
 * commissionable data needed; the table as it loaded. */
std::string second_boot()
{
    std::string out = "did not run";
    if (!vchip::flash_load(g_flash_path)) return "flash not loaded";
    fwtest::run_body([&] {
        mattertest::start_stack();
        if (Testing::StartServer() != CHIP_NO_ERROR) return;
        out = describe_fabrics();
    });
    return out;
}

/* Committed fabrics, every field, come back on a new boot from the saved
 * flash; a pending one does not. */
TEST(MatterCommissioning, FabricsSurviveARestart)
{
    g_flash_path = testing::TempDir() + "matter_commissioning_restart.bin";
    std::string before = fwtest::in_child(+[] {
        return first_boot([] {
            /* A third fabric, pending when the power goes. */
            Commissioner three(kPasscode);
            EXPECT_EQ(Testing::OpenCommissioningWindow(900), CHIP_NO_ERROR);
            EXPECT_EQ(three.pase(), CHIP_NO_ERROR);
            EXPECT_EQ(three.arm_fail_safe(), CHIP_NO_ERROR);
            EXPECT_EQ(three.add_noc(0x99, 0x98, "pending"), CHIP_NO_ERROR);
        });
    });
    ASSERT_EQ(before.rfind("count 2; 1 ", 0), 0u) << before;
    EXPECT_NE(before.find("; 2 1234 42 second "), std::string::npos) << before;
    std::string after = second_boot();
    std::remove(g_flash_path.c_str());
    EXPECT_EQ(after, before);
}

/* The factory reset, scheduled from a thread of its own without the stack
 * lock as the link's receive thread does, removes every fabric (each
 * delegate call made) and the stored ones: a new boot finds none. */
TEST(MatterCommissioning, FactoryResetFromAnotherThreadClearsTheFabrics)
{
    g_flash_path = testing::TempDir() + "matter_commissioning_reset.bin";
    std::string before = fwtest::in_child(+[] {
        return first_boot([] {
            static std::vector<std::string> calls;
            static Recorder r("r", &calls);
            EXPECT_EQ(Testing::AddFabricDelegate(&r), CHIP_NO_ERROR);
            bool done = false;
            fwtest::spawn(
                "receive", VetuThreadPriorityHigh,
                [&] {
                    Testing::ScheduleFactoryReset();
                    done = true;
                },
                2048);
            for (int i = 0; i < 100 && (!done || Testing::FabricCount() != 0); i++) vetu_delay_ms(10);
            EXPECT_TRUE(done);
            EXPECT_EQ(Testing::FabricCount(), 0u);
            EXPECT_EQ(calls,
                      std::vector<std::string>(
                          {"r will-remove 1 of 2", "r removed 1 of 1", "r will-remove 2 of 1", "r removed 2 of 0"}));
        });
    });
    EXPECT_EQ(before, "count 0") << before;
    std::string after = second_boot();
    std::remove(g_flash_path.c_str());
    EXPECT_EQ(after, "count 0");
}

} // namespace
