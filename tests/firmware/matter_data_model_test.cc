/* The device's Matter data model on the server: stored attributes and what
 * survives a restart, StartUpOnOff, the On/Off and Identify servers, the
 * attribute-change hook, the access check and the command dispatch. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "app-common/zap-generated/attributes/Accessors.h"
#include "app-common/zap-generated/cluster-objects.h"
#include "app/CommandHandler.h"
#include "app/clusters/identify-server/identify-server.h"
#include "app/clusters/on-off-server/on-off-server.h"
#include "app/server/Server.h"
#include "app/util/attribute-storage.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "lib/core/TLV.h"
#include "matter_im_testing.h"
#include "platform/DeviceInstanceInfoProvider.h"
#include "matter_test.h"
#include "vchip_flash.h"
#include "vchip_hwrng.h"

using namespace chip;
using namespace chip::app;
using chip::Access::Privilege;
using chip::Protocols::InteractionModel::Status;
using chip::Testing::Caller;
using fwtest::log;
using OnOffEnum = chip::app::Clusters::OnOff::StartUpOnOffEnum;
namespace OnOffAttr = chip::app::Clusters::OnOff::Attributes;
namespace IdentifyAttr = chip::app::Clusters::Identify::Attributes;

namespace {

using Bytes = std::vector<uint8_t>;

/* ---- the server on the stack ---- */

void start_server()
{
    // The object is a function-local static, so it stays alive after this function returns. Both
    // ASSERT_EQ lines leave just start_server on failure, because an ASSERT returns from the
    // function it stands in; the caller goes on running, with the failure already recorded.
    static CommonCaseDeviceServerInitParams params;
    // The static resources are filled into params here, so this has to come before Init is given
    // the same params.
    ASSERT_EQ(params.InitializeStaticResourcesBeforeServerInit(), CHIP_NO_ERROR);
    ASSERT_EQ(Server::GetInstance().Init(params), CHIP_NO_ERROR);
}

/* Boots, starts the stack and the server, and runs `body` on the Matter
 * thread; `before_server` runs there first (objects the application makes
 * before the server starts). */
void on_server(const std::function<void()> &body, const std::function<void()> &before_server = {})
{
    // The order is fixed: the stack is started first, because on_matter needs its thread, then
    // before_server, then the server. body is called after that on_matter call and not inside it,
    // so a test body wraps its attribute accesses in on_matter itself and is free to call
    // vetu_delay_ms between them.
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([&] {
            if (before_server) before_server();
            start_server();
        });
        body();
    });
}

/* ---- the attribute-change hook, as a test sees it ---- */

struct Change {
    // The endpoint, cluster and attribute that changed; changes_of looks at the last two.
    ConcreteAttributePath path;
    Bytes value;
};
// Filled by record_change for as long as it is installed as the observer. The vector lives for the
// whole process, so a test that compares counts needs it empty at its start, or clears it first.
std::vector<Change> g_changes;

void record_change(const ConcreteAttributePath &path, uint8_t, uint16_t size, uint8_t *value)
{
    // The hook gets a pointer and a size, so the bytes are copied into a vector of their own.
    // Tests look at them after the call has ended, when the pointer may no longer be good.
    g_changes.push_back({path, Bytes(value, value + size)});
}

// Counts by cluster and attribute and leaves the endpoint out, so changes of the same attribute on
// two endpoints would add up. The count runs from the last clear, so a repeated write shows as a
// number that stays the same.
size_t changes_of(ClusterId cluster, AttributeId attribute)
{
    size_t n = 0;
    for (const Change &c : g_changes)
        if (c.path.mClusterId == cluster && c.path.mAttributeId == attribute) n++;
    return n;
}

/* ---- TLV helpers ---- */

Bytes tlv(const std::function<void(TLV::TLVWriter &)> &fill)
{
    // The writer keeps a pointer into buf, so buf must keep its size until Finalize has run.
    // Cutting it to the written length afterwards makes size() the exact length of the encoding,
    // which callers pass on as the value's length.
    Bytes buf(512);
    TLV::TLVWriter w;
    w.Init(buf.data(), buf.size());
    fill(w);
    EXPECT_EQ(w.Finalize(), CHIP_NO_ERROR);
    buf.resize(w.GetLengthWritten());
    return buf;
}

// Wraps the fields of a command in the anonymous structure that a command's payload is. Without a
// fill the result is the empty structure, the two bytes 0x15 0x18, which is what commands without
// arguments are sent with.
Bytes fields(const std::function<void(TLV::TLVWriter &)> &fill = {})
{
    return tlv([&](TLV::TLVWriter &w) {
        TLV::TLVType outer;
        w.StartContainer(TLV::AnonymousTag(), TLV::kTLVType_Structure, outer);
        if (fill) fill(w);
        w.EndContainer(outer);
    });
}

// The writer picks the smallest width that holds the number, so uint_value(3) is the two bytes
// 0x04 0x03 although v has 64 bits. The attribute's own width plays no part here.
Bytes uint_value(uint64_t v)
{
    return tlv([&](TLV::TLVWriter &w) { w.Put(TLV::AnonymousTag(), v); });
}

Bytes null_value()
{
    return tlv([&](TLV::TLVWriter &w) { w.PutNull(TLV::AnonymousTag()); });
}

// The encoding is a type byte, a length and the characters with no terminating zero: "den" becomes
// 0x0C 0x03 'd' 'e' 'n'.
Bytes string_value(const char *s)
{
    return tlv([&](TLV::TLVWriter &w) { w.PutString(TLV::AnonymousTag(), s); });
}

// Meant for commands that end in a plain status. One that is answered with response data would
// fail the hasStatus check, so such a command goes to InvokeCommand directly. The defaults,
// endpoint 1 and Administer, keep the access check out of the way of tests about something else.
Status invoke_status(ClusterId cluster, CommandId command, const Bytes &f, EndpointId endpoint = 1,
                     Privilege privilege = Privilege::kAdminister)
{
    Caller caller;
    caller.privilege = privilege;
    chip::Testing::InvokeResult r =
        chip::Testing::InvokeCommand(ConcreteCommandPath(endpoint, cluster, command), f.data(), f.size(), caller);
    EXPECT_TRUE(r.hasStatus);
    return r.status;
}

// Takes the value already encoded, so a test can send a wrong type, a null or a number out of
// range just as a client could. With the default privilege a refusal comes from the value or the
// attribute and not from access.
Status write(EndpointId endpoint, ClusterId cluster, AttributeId attribute, const Bytes &value,
             Privilege privilege = Privilege::kAdminister)
{
    Caller caller;
    caller.privilege = privilege;
    return chip::Testing::WriteAttribute(ConcreteAttributePath(endpoint, cluster, attribute), value.data(),
                                         value.size(), caller);
}

/* ---- the On/Off server and the stored attributes ---- */

TEST(MatterDataModel, OnOffServerSetsAndReportsEachChangeOnce)
{
    std::vector<bool> seen;
    // get_before and set_before start at Success and are expected to become Failure, so the checks
    // also fail if the lambda that runs before the server did not run.
    size_t onoff_changes = 0, after_same = 0;
    Status get_before = Status::Success, set_before = Status::Success;
    on_server(
        [&] {
            mattertest::on_matter([&] {
                // The observer is installed once the server is up, so changes made during the
                // start are not counted.
                chip::Testing::SetAttributeChangeObserver(record_change);
                // v starts as true while the first expected value is false, so the first read has
                // to really store its result for the check to pass.
                bool v = true;
                EXPECT_EQ(OnOffServer::Instance().getOnOffValue(1, &v), Status::Success);
                seen.push_back(v);
                EXPECT_EQ(OnOffServer::Instance().setOnOffValue(1, Clusters::OnOff::Commands::On::Id, false),
                          Status::Success);
                OnOffServer::Instance().getOnOffValue(1, &v);
                seen.push_back(v);
                EXPECT_EQ(OnOffServer::Instance().setOnOffValue(1, Clusters::OnOff::Commands::Toggle::Id, false),
                          Status::Success);
                OnOffServer::Instance().getOnOffValue(1, &v);
                seen.push_back(v);
                // Two changes so far: On took the light from off to on, and Toggle took it back to
                // off.
                onoff_changes = changes_of(Clusters::OnOff::Id, 0x0000);
                /* Off while off changes nothing, and the hook hears nothing. */
                EXPECT_EQ(OnOffServer::Instance().setOnOffValue(1, Clusters::OnOff::Commands::Off::Id, false),
                          Status::Success);
                after_same = changes_of(Clusters::OnOff::Id, 0x0000);
                // The two refusals differ on purpose: endpoint 0 exists but has no On/Off cluster,
                // while endpoint 2 does not exist at all.
                EXPECT_EQ(OnOffServer::Instance().getOnOffValue(0, &v), Status::UnsupportedCluster);
                EXPECT_EQ(OnOffServer::Instance().getOnOffValue(2, &v), Status::UnsupportedEndpoint);
                chip::Testing::SetAttributeChangeObserver(nullptr);
            });
        },
        [&] {
            /* Before the server starts there is no attribute to read. */
            bool v = false;
            get_before = OnOffServer::Instance().getOnOffValue(1, &v);
            set_before = OnOffServer::Instance().setOnOffValue(1, Clusters::OnOff::Commands::On::Id, false);
        });
    EXPECT_EQ(get_before, Status::Failure);
    EXPECT_EQ(set_before, Status::Failure);
    // The light as it starts, after On, and after Toggle.
    EXPECT_EQ(seen, (std::vector<bool> {false, true, false}));
    EXPECT_EQ(onoff_changes, 2u);
    EXPECT_EQ(after_same, 2u);
    ASSERT_GE(g_changes.size(), 2u);
}

TEST(MatterDataModel, StartUpOnOffRangeAndNull)
{
    on_server([&] {
        mattertest::on_matter([&] {
            DataModel::Nullable<OnOffEnum> v;
            // ASSERT is used here because Value() on a null Nullable is not allowed; a failure
            // leaves the lambda before v.Value() is reached.
            ASSERT_EQ(OnOffAttr::StartUpOnOff::Get(1, v), Status::Success);
            ASSERT_FALSE(v.IsNull());
            EXPECT_EQ(v.Value(), OnOffEnum::kOff) << "the table's default";
            // The enum's values run from 0 (off) over 1 (on) to 2 (toggle), so 3 is the first one
            // out of range. It is tried through the typed accessor and, on the next line, as a
            // client's write, since both ways in have to hold the range.
            EXPECT_EQ(OnOffAttr::StartUpOnOff::Set(1, (OnOffEnum)3), Status::ConstraintError);
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4003, uint_value(3)), Status::ConstraintError);
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4003, uint_value(2)), Status::Success);
            OnOffAttr::StartUpOnOff::Get(1, v);
            EXPECT_EQ(v.Value(), OnOffEnum::kToggle);
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4003, null_value()), Status::Success);
            OnOffAttr::StartUpOnOff::Get(1, v);
            EXPECT_TRUE(v.IsNull());
            // Null was stored just above, so a value is set in between. Without it the last IsNull
            // would hold even if SetNull did nothing.
            EXPECT_EQ(OnOffAttr::StartUpOnOff::Set(1, OnOffEnum::kOn), Status::Success);
            EXPECT_EQ(OnOffAttr::StartUpOnOff::SetNull(1), Status::Success);
            OnOffAttr::StartUpOnOff::Get(1, v);
            EXPECT_TRUE(v.IsNull());
            /* OnTime is not nullable. */
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4001, null_value()), Status::ConstraintError);
        });
    });
}

/* ---- restarts: a new boot on the flash the last one left ---- */

/* Set by the test before its boots: one file per test process, since
 * cases run in parallel. */
std::string g_flash_path;
std::string flash_path() { return g_flash_path; }

/* What the first boot sets: OnOff, OnTime and StartUpOnOff (-1: null). */
struct RestartCase {
    // Names the case in the test list. The other fields are the light before the restart, the
    // StartUpOnOff to store, and the light expected after it.
    const char *name;
    bool on_before;
    int startup;
    bool on_after;
};
// first_boot and second_boot take no arguments, so the case reaches them through this variable. It
// must be set before in_child is called.
RestartCase g_case;

// Runs in a child process, so the returned text is what the test gets to see of it. "saved" is set
// after flash_save has succeeded, and any earlier trouble leaves "fail".
std::string first_boot()
{
    std::string result = "fail";
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([&] {
            start_server();
            OnOffAttr::OnOff::Set(1, g_case.on_before);
            // A value that is not zero, so that the "ontime=0" expected after the restart shows
            // that OnTime started afresh and was not carried over.
            OnOffAttr::OnTime::Set(1, 77);
            if (g_case.startup < 0)
                OnOffAttr::StartUpOnOff::SetNull(1);
            else
                OnOffAttr::StartUpOnOff::Set(1, (OnOffEnum)g_case.startup);
            /* A stored singleton of endpoint 0 too. */
            Bytes label = string_value("den");
            // Node Label, attribute 0x0005 of Basic Information (0x0028), goes through the write
            // path, whereas the On/Off values above use the typed accessors.
            chip::Testing::WriteAttribute(ConcreteAttributePath(0, 0x0028, 0x0005), label.data(), label.size());
        });
        /* The key-value store saves its map a while after the last
         * change. */
        vetu_delay_ms(2500);
        // The file is written from inside the running body, after the delay, so it holds what the
        // store has put in flash by then.
        if (vchip::flash_save(flash_path())) result = "saved";
    });
    return result;
}

/* OnOff, OnTime, StartUpOnOff and the data versions, as text. */
std::string second_boot()
{
    std::string result = "fail";
    // The flash contents have to be in place before run_body boots, because the stored attributes
    // are taken up while the server starts. A failed load gets a text of its own, so it cannot be
    // mistaken for a failed boot.
    if (!vchip::flash_load(flash_path())) return "no flash";
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([&] {
            start_server();
            bool on = false;
            uint16_t on_time = 0;
            DataModel::Nullable<OnOffEnum> startup;
            OnOffAttr::OnOff::Get(1, &on);
            OnOffAttr::OnTime::Get(1, &on_time);
            OnOffAttr::StartUpOnOff::Get(1, startup);
            // One length byte and up to 32 characters, which is how the attribute is stored.
            uint8_t label[33] = {};
            emberAfReadAttribute(0, 0x0028, 0x0005, label, sizeof(label));
            char text[96];
            // The label has no terminating zero, so its first byte is given to printf as the
            // length: 3, 'd', 'e', 'n' prints "den". A first byte above 32 prints nothing, which
            // keeps the read inside the array.
            snprintf(text, sizeof(text), "on=%d ontime=%u startup=%d label=%.*s", on, on_time,
                     startup.IsNull() ? -1 : (int)startup.Value(), label[0] <= 32 ? label[0] : 0,
                     (const char *)label + 1);
            result = text;
        });
    });
    return result;
}

class MatterRestart : public testing::TestWithParam<RestartCase> { };

// Each boot gets a child process of its own, so nothing in memory passes from the first to the
// second; the flash file is the link between them.
TEST_P(MatterRestart, OnOffAndStartUpOnOffAcrossARestart)
{
    g_case = GetParam();
    // The process id is taken here, in the parent, so both children use the same file while other
    // test processes use different ones.
    g_flash_path = testing::TempDir() + "matter_data_model_" + std::to_string(getpid()) + ".bin";
    ASSERT_EQ(fwtest::in_child(first_boot), "saved");
    std::string after = fwtest::in_child(second_boot);
    std::remove(flash_path().c_str());
    char want[96];
    // The same format as second_boot prints. ToggleFromOn, for example, gives "on=0 ontime=0
    // startup=2 label=den".
    snprintf(want, sizeof(want), "on=%d ontime=0 startup=%d label=den", g_case.on_after, g_case.startup);
    EXPECT_EQ(after, want);
}

// StartUpOnOff 0 gives off, 1 gives on, 2 gives the opposite of the state before, and null keeps
// it. The cases for 0 and 1 begin in the opposite state, so simply keeping the old one would fail
// them; toggle and null are tried from both states.
INSTANTIATE_TEST_SUITE_P(
    StartUpOnOff, MatterRestart,
    testing::Values(RestartCase {"OffTurnsOff", true, 0, false}, RestartCase {"OnTurnsOn", false, 1, true},
                    RestartCase {"ToggleFromOn", true, 2, false}, RestartCase {"ToggleFromOff", false, 2, true},
                    RestartCase {"NullKeepsOn", true, -1, true}, RestartCase {"NullKeepsOff", false, -1, false}),
    fwtest::CaseName());

/* ---- Identify ---- */

int g_starts, g_stops;
// The callbacks receive nothing but the Identify object, so the counts are kept at file scope.
// identify_countdown does not reset them and so needs both to be zero when it starts.
void on_start(Identify *) { g_starts++; }
void on_stop(Identify *) { g_stops++; }

/* Identify for 3 s, looked at half-way through each second; with
 * `ticks_before_wrap`, the kernel's tick count wraps during it. */
void identify_countdown(uint32_t ticks_before_wrap)
{
    // Set before the boot, so that the kernel starts with its count already close to the wrap; 0
    // leaves the count as it is.
    if (ticks_before_wrap) fwtest::set_ticks_before_wrap(ticks_before_wrap);
    std::vector<uint16_t> left;
    std::vector<int> starts, stops;
    uint8_t type = 0;
    // The second lambda makes the Identify object with new, because it returns before the server
    // starts; a local object would be gone by the time its callbacks are wanted.
    on_server(
        [&] {
            mattertest::on_matter([&] {
                IdentifyAttr::IdentifyType::Get(1, &type);
                // Writing the attribute is enough to start identifying; no command is sent.
                // on_start has run once by the first look.
                EXPECT_EQ(IdentifyAttr::IdentifyTime::Set(1, 3), Status::Success);
            });
            for (int second = 0; second < 4; second++) {
                // The looks fall at 0.5, 1.5, 2.5 and 3.5 s, half a second away from each
                // countdown step, so a small delay in the timer cannot change which value is seen.
                // That gives 3, 2, 1, 0.
                vetu_delay_ms(second == 0 ? 500 : 1000);
                mattertest::on_matter([&] {
                    // A value that is not among the expected ones, so a read that stores nothing
                    // shows up in the list.
                    uint16_t v = 0xFFFF;
                    IdentifyAttr::IdentifyTime::Get(1, &v);
                    left.push_back(v);
                    starts.push_back(g_starts);
                    stops.push_back(g_stops);
                });
            }
        },
        [] { new Identify(1, on_start, on_stop, chip::app::Clusters::Identify::IdentifyTypeEnum::kVisibleIndicator); });
    EXPECT_EQ(type, 2) << "the Identify object's type";
    EXPECT_EQ(left, (std::vector<uint16_t> {3, 2, 1, 0}));
    EXPECT_EQ(starts, (std::vector<int> {1, 1, 1, 1}));
    // on_stop comes once, between the third and the fourth look, when the time has reached 0.
    EXPECT_EQ(stops, (std::vector<int> {0, 0, 0, 1}));
}

TEST(MatterDataModel, IdentifyCountsDownOnceASecondInVirtualTime) { identify_countdown(0); }

// The countdown must give the same values as without the wrap, so the expectations are shared.
TEST(MatterDataModel, IdentifyCountsDownAcrossTheTickWrap) { identify_countdown(2000); }

} // namespace

namespace {

/* ---- reading through the interaction model ---- */

struct Read {
    Status status;
    Bytes value;
};

Read read(EndpointId endpoint, ClusterId cluster, AttributeId attribute, Privilege privilege = Privilege::kAdminister)
{
    Caller caller;
    caller.privilege = privilege;
    Bytes buf(600);
    // Starts at zero, so a refused read that does not set it gives an empty value and not 600 zero
    // bytes.
    size_t len = 0;
    Status s = chip::Testing::ReadAttribute(ConcreteAttributePath(endpoint, cluster, attribute), buf.data(), buf.size(),
                                            len, caller);
    buf.resize(len);
    return {s, buf};
}

/* The unsigned integers of a list value, in order. */
std::vector<uint64_t> list_of_uints(const Bytes &value)
{
    // Problems are returned as lists with a marker in them: 0xDEAD when the value is not an array,
    // 0xBAD when an element is not an unsigned integer. An empty result therefore means an array
    // with nothing in it, which some tests expect.
    std::vector<uint64_t> out;
    TLV::TLVReader r;
    r.Init(value.data(), value.size());
    TLV::TLVType outer;
    // Next has to come first, since the reader stands before the first element after Init. The
    // conditions are tried from left to right, so the array is entered after its type has been
    // checked.
    if (r.Next() != CHIP_NO_ERROR || r.GetType() != TLV::kTLVType_Array || r.EnterContainer(outer) != CHIP_NO_ERROR)
        return {0xDEAD};
    while (r.Next() == CHIP_NO_ERROR) {
        uint64_t v = 0;
        if (r.Get(v) != CHIP_NO_ERROR) return {0xBAD};
        out.push_back(v);
    }
    return out;
}

uint64_t uint_of(const Bytes &value)
{
    TLV::TLVReader r;
    r.Init(value.data(), value.size());
    // What an empty value returns. None of the tests expects this number, so it fails the
    // comparison.
    uint64_t v = 0xDEADBEEF;
    if (r.Next() == CHIP_NO_ERROR) r.Get(v);
    return v;
}

TEST(MatterDataModel, DescriptorListsTheEndpointsClustersAndParts)
{
    Read servers0, servers1, parts0, parts1, clients1, types1, accepted, generated, events, attributes;
    on_server([&] {
        mattertest::on_matter([&] {
            // In the Descriptor cluster, attribute 0x0000 is the device type list, 0x0001 the
            // server clusters, 0x0002 the client clusters and 0x0003 the parts. View is the lowest
            // privilege used in these tests and is enough for all of them.
            servers0 = read(0, Clusters::Descriptor::Id, 0x0001, Privilege::kView);
            servers1 = read(1, Clusters::Descriptor::Id, 0x0001, Privilege::kView);
            parts0 = read(0, Clusters::Descriptor::Id, 0x0003, Privilege::kView);
            parts1 = read(1, Clusters::Descriptor::Id, 0x0003, Privilege::kView);
            clients1 = read(1, Clusters::Descriptor::Id, 0x0002, Privilege::kView);
            // This list holds structures and not numbers, so it is compared as raw bytes further
            // down; list_of_uints would answer 0xBAD for it.
            types1 = read(1, Clusters::Descriptor::Id, 0x0000, Privilege::kView);
            /* The global lists, from the tables. */
            accepted = read(1, Clusters::OnOff::Id, 0xFFF9, Privilege::kView);
            // The global attributes have the same ids in every cluster: 0xFFF8 the generated
            // commands, 0xFFF9 the accepted ones, 0xFFFA the events and 0xFFFB the attributes.
            generated = read(0, Clusters::GeneralCommissioning::Id, 0xFFF8, Privilege::kView);
            events = read(0, Clusters::BasicInformation::Id, 0xFFFA, Privilege::kView);
            attributes = read(1, Clusters::Groups::Id, 0xFFFB, Privilege::kView);
        });
    });
    ASSERT_EQ(servers0.status, Status::Success);
    EXPECT_EQ(list_of_uints(servers0.value),
              (std::vector<uint64_t> {0x001D, 0x001F, 0x0028, 0x0030, 0x0033, 0x003C, 0x003E, 0x003F}));
    EXPECT_EQ(list_of_uints(servers1.value), (std::vector<uint64_t> {0x0003, 0x0004, 0x0006, 0x001D}));
    // Endpoint 0 names the other endpoint and not itself; endpoint 1 has no parts, so its list is
    // empty.
    EXPECT_EQ(list_of_uints(parts0.value), (std::vector<uint64_t> {1}));
    EXPECT_EQ(list_of_uints(parts1.value), (std::vector<uint64_t> {}));
    EXPECT_EQ(list_of_uints(clients1.value), (std::vector<uint64_t> {}));
    /* One structure: device type 0x0100, revision 1. */
    EXPECT_EQ(types1.value, (Bytes {0x16, 0x15, 0x25, 0x00, 0x00, 0x01, 0x24, 0x01, 0x01, 0x18, 0x18}));
    EXPECT_EQ(list_of_uints(accepted.value), (std::vector<uint64_t> {0x00, 0x01, 0x02, 0x40, 0x41, 0x42}));
    EXPECT_EQ(list_of_uints(generated.value), (std::vector<uint64_t> {0x01, 0x03, 0x05}));
    EXPECT_EQ(list_of_uints(events.value), (std::vector<uint64_t> {0x00, 0x01, 0x02, 0x03}));
    // The order counts too: the cluster's own attribute, then the feature map and revision, then
    // the four lists. It is not ascending, as 0xFFFC and 0xFFFD stand before 0xFFF8.
    EXPECT_EQ(list_of_uints(attributes.value),
              (std::vector<uint64_t> {0x0000, 0xFFFC, 0xFFFD, 0xFFF8, 0xFFF9, 0xFFFA, 0xFFFB}));
}

/* ---- the access check ---- */

struct AccessCase {
    const char *name;
    bool is_write;
    EndpointId endpoint;
    ClusterId cluster;
    AttributeId attribute;
    // The two privileges enclose the one required: the first must be refused and the second must
    // get past the access check.
    Privilege too_low;
    Privilege enough;
};

// The value has to be one the attribute takes, since most cases expect the second write to
// succeed. The fallback of 1 is in range for the number attributes in the table; for StartUpOnOff
// it means on. Read cases do not call this.
Bytes value_for(const AccessCase &c)
{
    if (c.cluster == Clusters::BasicInformation::Id && c.attribute == 0x0005) return string_value("kitchen");
    if (c.cluster == Clusters::BasicInformation::Id && c.attribute == 0x0006) return string_value("FR");
    if (c.cluster == Clusters::BasicInformation::Id && c.attribute == 0x0010)
        return tlv([](TLV::TLVWriter &w) { w.PutBoolean(TLV::AnonymousTag(), true); });
    return uint_value(1);
}

class MatterAccess : public testing::TestWithParam<AccessCase> { };

TEST_P(MatterAccess, TooLowIsRefusedEnoughIsServed)
{
    const AccessCase c = GetParam();
    // Both start at the opposite of what is expected, so a body that does not run fails the test.
    Status low = Status::Success, high = Status::Failure;
    on_server([&] {
        mattertest::on_matter([&] {
            if (c.is_write) {
                // The refused try comes first and carries the same value as the second, so
                // privilege is the one thing that differs between them.
                low = write(c.endpoint, c.cluster, c.attribute, value_for(c), c.too_low);
                high = write(c.endpoint, c.cluster, c.attribute, value_for(c), c.enough);
            } else {
                low = read(c.endpoint, c.cluster, c.attribute, c.too_low).status;
                high = read(c.endpoint, c.cluster, c.attribute, c.enough).status;
            }
        });
    });
    EXPECT_EQ(low, Status::UnsupportedAccess);
    /* Served, or refused for what the attribute is, never for access. */
    EXPECT_NE(high, Status::UnsupportedAccess);
    // These two clusters are held to the weaker check above. The read of NOCs, for example, gives
    // UnsupportedRead even with Administer, as StoredAndProvidedValuesRead shows.
    if (c.cluster != Clusters::AccessControl::Id && c.cluster != Clusters::OperationalCredentials::Id) {
        EXPECT_EQ(high, Status::Success);
    }
}

// In the first eight rows the two privileges are neighbours in the order View, Operate, Manage,
// Administer, which pins down the exact one required. The last row covers ProxyView, which must
// not count as Operate.
INSTANTIATE_TEST_SUITE_P(
    Privileges, MatterAccess,
    testing::Values(
        AccessCase {"NodeLabelNeedsManage", true, 0, 0x0028, 0x0005, Privilege::kOperate, Privilege::kManage},
        AccessCase {"LocationNeedsAdminister", true, 0, 0x0028, 0x0006, Privilege::kManage, Privilege::kAdminister},
        AccessCase {"LocalConfigDisabledNeedsManage", true, 0, 0x0028, 0x0010, Privilege::kOperate, Privilege::kManage},
        AccessCase {"StartUpOnOffNeedsManage", true, 1, 0x0006, 0x4003, Privilege::kOperate, Privilege::kManage},
        AccessCase {"OnTimeNeedsOperate", true, 1, 0x0006, 0x4001, Privilege::kView, Privilege::kOperate},
        AccessCase {"BreadcrumbNeedsAdminister", true, 0, 0x0030, 0x0000, Privilege::kManage, Privilege::kAdminister},
        AccessCase {"AclReadNeedsAdminister", false, 0, 0x001F, 0x0000, Privilege::kManage, Privilege::kAdminister},
        AccessCase {"NocsReadNeedAdminister", false, 0, 0x003E, 0x0000, Privilege::kManage, Privilege::kAdminister},
        AccessCase {"ProxyViewDoesNotOperate", true, 1, 0x0006, 0x4002, Privilege::kProxyView, Privilege::kOperate}),
    fwtest::CaseName());

TEST(MatterDataModel, InvokeNeedsTheCommandsPrivilege)
{
    Status identify_operate = Status::Success, identify_manage = Status::Failure, on_view = Status::Success,
           on_operate = Status::Failure, remove_manage = Status::Success;
    on_server([&] {
        mattertest::on_matter([&] {
            // Field 0 is the identify time, 5 seconds. The fields are valid, so UnsupportedAccess
            // can come from nothing but the privilege.
            Bytes f = fields([](TLV::TLVWriter &w) { w.Put(TLV::ContextTag(0), (uint64_t)5); });
            identify_operate = invoke_status(Clusters::Identify::Id, 0x00, f, 1, Privilege::kOperate);
            identify_manage = invoke_status(Clusters::Identify::Id, 0x00, f, 1, Privilege::kManage);
            on_view = invoke_status(Clusters::OnOff::Id, 0x01, fields(), 1, Privilege::kView);
            on_operate = invoke_status(Clusters::OnOff::Id, 0x01, fields(), 1, Privilege::kOperate);
            // Command 0x0A removes a fabric and needs Administer. It lives on endpoint 0, so the
            // endpoint is given, and being refused it changes nothing.
            remove_manage = invoke_status(Clusters::OperationalCredentials::Id, 0x0A,
                                          fields([](TLV::TLVWriter &w) { w.Put(TLV::ContextTag(0), (uint64_t)1); }), 0,
                                          Privilege::kManage);
        });
    });
    EXPECT_EQ(identify_operate, Status::UnsupportedAccess);
    EXPECT_EQ(identify_manage, Status::Success);
    EXPECT_EQ(on_view, Status::UnsupportedAccess);
    EXPECT_EQ(on_operate, Status::Success);
    EXPECT_EQ(remove_manage, Status::UnsupportedAccess);
}

/* ---- command dispatch ---- */

/* What a handler of our own is answered, for the generated dispatch. */
class StatusHandler : public CommandHandler {
public:
    // Each status is kept in order and not just the last one, so tests that compare the whole
    // vector also check that a command was answered exactly once.
    void AddStatus(const ConcreteCommandPath &, Status status, const char *) override { statuses.push_back(status); }
    CHIP_ERROR AddResponseData(const ConcreteCommandPath &, CommandId, const uint8_t *, size_t) override
    {
        responses++;
        return CHIP_NO_ERROR;
    }
    FabricIndex GetAccessingFabricIndex() const override { return 1; }
    std::vector<Status> statuses;
    int responses = 0;
};

// Calls the generated dispatch directly. No caller or privilege is involved, so this shows what
// dispatch itself answers, whereas invoke_status goes through the interaction model.
std::vector<Status> dispatch(EndpointId endpoint, ClusterId cluster, CommandId command, const Bytes &f)
{
    StatusHandler handler;
    TLV::TLVReader reader;
    reader.Init(f.data(), f.size());
    // Moves the reader onto the structure before it is handed over. A structure cut short inside
    // still passes this step, because its start can be read; the trouble shows when the fields are
    // decoded.
    reader.Next();
    DispatchSingleClusterCommand(ConcreteCommandPath(endpoint, cluster, command), reader, &handler);
    return handler.statuses;
}

TEST(MatterDataModel, DispatchAnswersUnknownClustersCommandsAndMalformedFields)
{
    std::vector<Status> level, unknown_command, malformed, wrong_type, missing, on;
    bool on_after = false;
    on_server([&] {
        mattertest::on_matter([&] {
            // Cluster 0x0008 is not among the server clusters of endpoint 1, so dispatch has no
            // case for it.
            level = dispatch(1, 0x0008, 0x00, fields());
            unknown_command = dispatch(1, Clusters::OnOff::Id, 0x03, fields());
            /* A structure cut short inside its first field. */
            malformed = dispatch(1, Clusters::OnOff::Id, 0x01, Bytes {0x15, 0x24, 0x00});
            /* Identify's time as a text. */
            wrong_type = dispatch(1, Clusters::Identify::Id, 0x00,
                                  fields([](TLV::TLVWriter &w) { w.PutString(TLV::ContextTag(0), "5"); }));
            // The structure is well formed but empty. Identify's time is required, so it is
            // refused as malformed data is.
            missing = dispatch(1, Clusters::Identify::Id, 0x00, fields());
            // A good command comes last, to show that the refusals before it left dispatch
            // working; the attribute is then read to see that the command took effect.
            on = dispatch(1, Clusters::OnOff::Id, 0x01, fields());
            OnOffAttr::OnOff::Get(1, &on_after);
        });
    });
    EXPECT_EQ(level, std::vector<Status> {Status::UnsupportedCluster});
    // The log prints ids as two halves of 16 bits, so cluster 0x0008 appears as 0x0000_0008. The
    // id of the standard command 0x03 below is printed the same way.
    EXPECT_NE(log().find("Unknown cluster 0x0000_0008"), std::string::npos) << log();
    EXPECT_EQ(unknown_command, std::vector<Status> {Status::UnsupportedCommand});
    EXPECT_NE(log().find("Unknown command 0x0000_0003 for cluster 0x0000_0006"), std::string::npos);
    EXPECT_EQ(malformed, std::vector<Status> {Status::InvalidCommand});
    // The cut structure and the wrong type both answer InvalidCommand; the error number in the log
    // is what tells them apart.
    EXPECT_NE(log().find("Failed to dispatch command, TLVError=29"), std::string::npos);
    EXPECT_EQ(wrong_type, std::vector<Status> {Status::InvalidCommand});
    EXPECT_NE(log().find("Failed to dispatch command, TLVError=26"), std::string::npos);
    EXPECT_EQ(missing, std::vector<Status> {Status::InvalidCommand});
    EXPECT_EQ(on, std::vector<Status> {Status::Success});
    EXPECT_TRUE(on_after);
}

TEST(MatterDataModel, InvokeAnswersPathsThatDoNotExist)
{
    // Every status starts as Success and every one is expected to be something else.
    Status no_endpoint = Status::Success, no_cluster = Status::Success, level = Status::Success,
           not_accepted = Status::Success, descriptor = Status::Success, not_accepted_view = Status::Success;
    on_server([&] {
        mattertest::on_matter([&] {
            // The three kinds of refusal follow the path from left to right: endpoint 7 does not
            // exist, then the cluster is not on the endpoint, then the cluster does not accept the
            // command.
            no_endpoint = invoke_status(Clusters::OnOff::Id, 0x01, fields(), 7);
            /* Operational Credentials lives on endpoint 0 only. */
            no_cluster = invoke_status(Clusters::OperationalCredentials::Id, 0x0A, fields(), 1);
            level = invoke_status(0x0008, 0x00, fields(), 1);
            /* Not in the cluster's accepted list: unsupported, whatever the
             * fields or the caller's privilege. */
            not_accepted = invoke_status(Clusters::OnOff::Id, 0x03, Bytes {0x15, 0x24}, 1);
            not_accepted_view = invoke_status(Clusters::OnOff::Id, 0x03, fields(), 1, Privilege::kView);
            // Descriptor exists on endpoint 0 but takes no commands, so even id 0 is refused as a
            // command and not as a cluster.
            descriptor = invoke_status(Clusters::Descriptor::Id, 0x00, fields(), 0);
        });
    });
    EXPECT_EQ(not_accepted, Status::UnsupportedCommand);
    EXPECT_EQ(not_accepted_view, Status::UnsupportedCommand);
    EXPECT_EQ(descriptor, Status::UnsupportedCommand);
    EXPECT_EQ(no_endpoint, Status::UnsupportedEndpoint);
    EXPECT_EQ(no_cluster, Status::UnsupportedCluster);
    EXPECT_EQ(level, Status::UnsupportedCluster);
}

TEST(MatterDataModel, OnOffCommandsAndTheTimedOff)
{
    std::vector<bool> states;
    uint16_t on_time_mid = 0;
    on_server([&] {
        // Adds the current value to the list. It reads an attribute, so it is run inside
        // on_matter, or given to it as the last step does.
        auto state = [&] {
            bool v = false;
            OnOffAttr::OnOff::Get(1, &v);
            states.push_back(v);
        };
        mattertest::on_matter([&] {
            // The expected list follows the calls: On gives true, Toggle false, Toggle true, Off
            // With Effect (0x40) false, and On With Timed Off (0x42) true. Half a second later it
            // is still true, and after the time has run out it is false.
            EXPECT_EQ(invoke_status(Clusters::OnOff::Id, 0x01, fields()), Status::Success);
            state();
            EXPECT_EQ(invoke_status(Clusters::OnOff::Id, 0x02, fields()), Status::Success);
            state();
            EXPECT_EQ(invoke_status(Clusters::OnOff::Id, 0x02, fields()), Status::Success);
            state();
            EXPECT_EQ(invoke_status(Clusters::OnOff::Id, 0x40, fields([](TLV::TLVWriter &w) {
                                        w.Put(TLV::ContextTag(0), (uint64_t)0);
                                        w.Put(TLV::ContextTag(1), (uint64_t)0);
                                    })),
                      Status::Success);
            state();
            /* On for 1.0 s (ten tenths). */
            EXPECT_EQ(invoke_status(Clusters::OnOff::Id, 0x42, fields([](TLV::TLVWriter &w) {
                                        // Field 0 is the control byte, field 1 the on time in
                                        // tenths of a second and field 2 the off wait time, which
                                        // is 0 here.
                                        w.Put(TLV::ContextTag(0), (uint64_t)0);
                                        w.Put(TLV::ContextTag(1), (uint64_t)10);
                                        w.Put(TLV::ContextTag(2), (uint64_t)0);
                                    })),
                      Status::Success);
            state();
        });
        // At 0.55 s about five of the ten tenths have gone by. The check allows 4 or 5 left, so it
        // does not depend on the exact moment of the next step.
        vetu_delay_ms(550);
        mattertest::on_matter([&] {
            OnOffAttr::OnTime::Get(1, &on_time_mid);
            state();
        });
        // 550 + 600 = 1150 ms in all, which is past the 1000 ms that were asked for.
        vetu_delay_ms(600);
        mattertest::on_matter(state);
    });
    EXPECT_EQ(states, (std::vector<bool> {true, false, true, false, true, true, false}));
    EXPECT_GE(on_time_mid, 4);
    EXPECT_LE(on_time_mid, 5);
}

TEST(MatterDataModel, IdentifyCommandAndTriggerEffect)
{
    // Both counters are cleared because the checks below compare totals and not differences.
    g_starts = g_stops = 0;
    int starts_after_command = 0, stops_after_stop_effect = 0, starts_after_blink = 0, stops_after_blink = 0;
    Status bad_effect = Status::Success;
    on_server(
        [&] {
            mattertest::on_matter([&] {
                // Thirty seconds is far longer than the test runs, so the first stop can come from
                // nothing but the stop effect.
                EXPECT_EQ(invoke_status(Clusters::Identify::Id, 0x00,
                                        fields([](TLV::TLVWriter &w) { w.Put(TLV::ContextTag(0), (uint64_t)30); })),
                          Status::Success);
                starts_after_command = g_starts;
                // Effect 0xFF stops the identification that is under way, so on_stop is called
                // inside this on_matter body and the count can be read at once.
                EXPECT_EQ(invoke_status(Clusters::Identify::Id, 0x40, fields([](TLV::TLVWriter &w) {
                                            w.Put(TLV::ContextTag(0), (uint64_t)0xFF);
                                            w.Put(TLV::ContextTag(1), (uint64_t)0);
                                        })),
                          Status::Success);
                stops_after_stop_effect = g_stops;
                // 0x07 is not an effect the cluster has. It must not start anything either: the
                // blink after it brings the starts to 2 and not 3.
                bad_effect = invoke_status(Clusters::Identify::Id, 0x40, fields([](TLV::TLVWriter &w) {
                                               w.Put(TLV::ContextTag(0), (uint64_t)0x07);
                                               w.Put(TLV::ContextTag(1), (uint64_t)0);
                                           }));
                EXPECT_EQ(invoke_status(Clusters::Identify::Id, 0x40, fields([](TLV::TLVWriter &w) {
                                            w.Put(TLV::ContextTag(0), (uint64_t)0);
                                            w.Put(TLV::ContextTag(1), (uint64_t)0);
                                        })),
                          Status::Success);
                starts_after_blink = g_starts;
            });
            // A little over the one second that a blink lasts.
            vetu_delay_ms(1100);
            mattertest::on_matter([&] { stops_after_blink = g_stops; });
        },
        [] { new Identify(1, on_start, on_stop, chip::app::Clusters::Identify::IdentifyTypeEnum::kVisibleIndicator); });
    EXPECT_EQ(starts_after_command, 1);
    EXPECT_EQ(stops_after_stop_effect, 1);
    EXPECT_EQ(bad_effect, Status::ConstraintError);
    EXPECT_EQ(starts_after_blink, 2);
    EXPECT_EQ(stops_after_blink, 2) << "a blink lasts a second";
}

/* ---- stored attributes: the change hook and data versions ---- */

TEST(MatterDataModel, AWriteReachesTheHookAndBumpsTheVersionOnlyWhenItChanges)
{
    size_t first = 0, second = 0;
    DataVersion before = 0, after_change = 0, after_same = 0;
    Bytes hooked;
    on_server([&] {
        mattertest::on_matter([&] {
            // The test uses the last recorded change as well as the counts, so it begins with an
            // empty list.
            g_changes.clear();
            chip::Testing::SetAttributeChangeObserver(record_change);
            ConcreteClusterPath basic(0, Clusters::BasicInformation::Id);
            // The function gives a pointer to the stored version, so it is read through at each
            // step to keep a copy; holding the pointer would show the newest value every time.
            before = *emberAfDataVersionStorage(basic);
            EXPECT_EQ(write(0, Clusters::BasicInformation::Id, 0x0005, string_value("hall")), Status::Success);
            first = changes_of(Clusters::BasicInformation::Id, 0x0005);
            // back() on an empty vector is undefined, so the check comes first; without a recorded
            // change, hooked stays empty and the size check below fails.
            if (!g_changes.empty()) hooked = g_changes.back().value;
            after_change = *emberAfDataVersionStorage(basic);
            EXPECT_EQ(write(0, Clusters::BasicInformation::Id, 0x0005, string_value("hall")), Status::Success);
            // The count goes on from the first write, so 1 here means that the second write was
            // not reported.
            second = changes_of(Clusters::BasicInformation::Id, 0x0005);
            after_same = *emberAfDataVersionStorage(basic);
            /* Too long for its 32 characters. */
            EXPECT_EQ(
                write(0, Clusters::BasicInformation::Id, 0x0005, string_value("0123456789012345678901234567890123")),
                Status::ConstraintError);
            /* Not writable; not there. */
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x0000,
                            tlv([](TLV::TLVWriter &w) { w.PutBoolean(TLV::AnonymousTag(), true); })),
                      Status::UnsupportedWrite);
            // 0x4004 is not an attribute of this cluster, while 0x4001 on the next line is one but
            // holds a number, so a text is refused for its type.
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4004, uint_value(1)), Status::UnsupportedAttribute);
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4001, string_value("x")), Status::InvalidDataType);
            chip::Testing::SetAttributeChangeObserver(nullptr);
        });
    });
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 1u) << "the same value again is no change";
    // The hook gets the whole storage of the attribute, one length byte and room for 32
    // characters, and not just the five bytes in use. The comparison that follows therefore takes
    // the first five.
    ASSERT_EQ(hooked.size(), 33u);
    EXPECT_EQ(Bytes(hooked.begin(), hooked.begin() + 5), (Bytes {4, 'h', 'a', 'l', 'l'}));
    EXPECT_EQ(after_change, before + 1);
    EXPECT_EQ(after_same, after_change);
}

TEST(MatterDataModel, StoredAndProvidedValuesRead)
{
    Read revision, unique_id, feature_map, window, fabrics_count, supported, nocs, label;
    on_server([&] {
        mattertest::on_matter([&] {
            revision = read(0, Clusters::BasicInformation::Id, 0xFFFD, Privilege::kView);
            unique_id = read(0, Clusters::BasicInformation::Id, 0x0012, Privilege::kView);
            feature_map = read(1, Clusters::OnOff::Id, 0xFFFC, Privilege::kView);
            window = read(0, Clusters::AdministratorCommissioning::Id, 0x0000, Privilege::kView);
            fabrics_count = read(0, Clusters::OperationalCredentials::Id, 0x0003, Privilege::kView);
            supported = read(0, Clusters::OperationalCredentials::Id, 0x0002, Privilege::kView);
            // Read with Administer, because a lower privilege would be refused for access and hide
            // the answer that is looked for here.
            nocs = read(0, Clusters::OperationalCredentials::Id, 0x0000, Privilege::kAdminister);
            label = read(0, Clusters::BasicInformation::Id, 0x0005, Privilege::kView);
        });
    });
    EXPECT_EQ(uint_of(revision.value), 4u);
    EXPECT_EQ(unique_id.status, Status::Success);
    // One type byte and one length byte stand before the characters.
    EXPECT_EQ(unique_id.value.size(), 2u + 16u) << "a 16-character text";
    EXPECT_EQ(uint_of(feature_map.value), 1u) << "Lighting";
    EXPECT_EQ(uint_of(window.value), 0u);
    EXPECT_EQ(uint_of(fabrics_count.value), 0u);
    EXPECT_EQ(uint_of(supported.value), 5u);
    EXPECT_EQ(nocs.status, Status::UnsupportedRead);
    EXPECT_EQ(label.value, (Bytes {0x0C, 0x00})) << "an empty text";
}

TEST(MatterDataModel, StandInCommandsAreRecordedWithTheCallersFabric)
{
    size_t count = 0;
    chip::Testing::RecordedCommand last {};
    Status status = Status::Failure;
    chip::Testing::InvokeResult armed;
    on_server([&] {
        mattertest::on_matter([&] {
            // Leaves the list empty, so that the one entry expected below is the command sent
            // here.
            chip::Testing::ClearRecordedCommands();
            Caller caller;
            // Neither 0 nor 1, so the record shows that the index was carried through from the
            // caller.
            caller.fabricIndex = 3;
            Bytes f = fields([](TLV::TLVWriter &w) {
                w.Put(TLV::ContextTag(0), (uint64_t)0x0101);
                w.PutString(TLV::ContextTag(1), "lights");
            });
            chip::Testing::InvokeResult r = chip::Testing::InvokeCommand(
                ConcreteCommandPath(1, Clusters::Groups::Id, 0x00), f.data(), f.size(), caller);
            status = r.status;
            // Taken before General Commissioning is invoked, so that command cannot affect the
            // count.
            count = chip::Testing::RecordedCommandCount();
            if (count > 0) last = chip::Testing::RecordedCommandAt(count - 1);
            /* General Commissioning is answered with its response. */
            Bytes arm = fields([](TLV::TLVWriter &w) {
                w.Put(TLV::ContextTag(0), (uint64_t)60);
                w.Put(TLV::ContextTag(1), (uint64_t)0);
            });
            // Sent with InvokeCommand because the answer is a response with its own command id,
            // here 0x01, and not a bare status.
            armed = chip::Testing::InvokeCommand(ConcreteCommandPath(0, Clusters::GeneralCommissioning::Id, 0x00),
                                                 arm.data(), arm.size(), caller);
        });
    });
    EXPECT_TRUE(armed.hasResponse);
    EXPECT_EQ(armed.responseId, 0x01u);
    /* ErrorCode 0, DebugText empty. */
    EXPECT_EQ(Bytes(armed.response, armed.response + armed.responseLength),
              (Bytes {0x15, 0x24, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x18}));
    EXPECT_EQ(status, Status::Success);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(last.cluster, Clusters::Groups::Id);
    EXPECT_EQ(last.command, 0x00u);
    EXPECT_EQ(last.endpoint, 1);
    EXPECT_EQ(last.fabricIndex, 3);
}

/* The random source's seed for the next start: the simulation is
 * deterministic, while a device's generator gives other values at each
 * power-on. */
uint64_t g_seed;

/* The twelve data versions of a start, as text. */
std::string versions_of_a_start()
{
    std::string out;
    // The seed has to be set before the boot, since the data versions are drawn while the server
    // starts.
    vchip::hwrng_set_seed(g_seed);
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([&] {
            start_server();
            for (EndpointId ep : {0, 1}) {
                const EmberAfDefinedEndpoint *e = emberAfFindEndpoint(ep);
                // One version is kept for each cluster: eight on endpoint 0 and four on endpoint
                // 1, twelve together. Each is followed by a space, which is what the test counts.
                for (uint8_t c = 0; c < e->endpointType->clusterCount; c++)
                    out += std::to_string(e->dataVersions[c]) + " ";
            }
        });
    });
    return out;
}

TEST(MatterDataModel, DataVersionsDifferFromOneStartToTheNext)
{
    // Both starts run in children, and each child has its own copy of g_seed as it stands at the
    // call. Two seeds are needed because the same one would give the same versions twice.
    g_seed = vchip::hwrng_default_seed();
    std::string a = fwtest::in_child(versions_of_a_start);
    g_seed = vchip::hwrng_default_seed() + 1;
    std::string b = fwtest::in_child(versions_of_a_start);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(std::count(a.begin(), a.end(), ' '), 12);
}

} // namespace

namespace {

/* A device instance provider with fixed answers. */
class FixedInstanceInfo : public DeviceLayer::DeviceInstanceInfoProvider {
public:
    CHIP_ERROR GetVendorName(char *buf, size_t n) override { return text(buf, n, "Velmo"); }
    CHIP_ERROR GetVendorId(uint16_t &v) override
    {
        v = 0xFFF1;
        return CHIP_NO_ERROR;
    }
    // The one text that is reported as not found, to show that the attribute then reads as an
    // empty text.
    CHIP_ERROR GetProductName(char *, size_t) override { return CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND; }
    CHIP_ERROR GetProductId(uint16_t &v) override
    {
        v = 0x8000;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetPartNumber(char *buf, size_t n) override { return text(buf, n, "Q42"); }
    CHIP_ERROR GetProductURL(char *buf, size_t n) override { return text(buf, n, "https://example.com/q42"); }
    CHIP_ERROR GetProductLabel(char *buf, size_t n) override { return text(buf, n, "Light"); }
    CHIP_ERROR GetSerialNumber(char *buf, size_t n) override { return text(buf, n, "SN-7"); }
    CHIP_ERROR GetManufacturingDate(uint16_t &y, uint8_t &m, uint8_t &d) override
    {
        // Month and day have a single digit, so the expected "20260309" also shows that both are
        // padded with a zero.
        y = 2026;
        m = 3;
        d = 9;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetHardwareVersion(uint16_t &v) override
    {
        v = 2;
        return CHIP_NO_ERROR;
    }
    CHIP_ERROR GetHardwareVersionString(char *buf, size_t n) override { return text(buf, n, "rev B"); }
    CHIP_ERROR GetRotatingDeviceIdUniqueId(MutableByteSpan &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }

private:
    static CHIP_ERROR text(char *buf, size_t n, const char *s)
    {
        // n counts the terminating zero, so "Velmo" needs 6 bytes. The check stands before the
        // copy, so a buffer that is too small is left untouched.
        if (strlen(s) + 1 > n) return CHIP_ERROR_BUFFER_TOO_SMALL;
        strcpy(buf, s);
        return CHIP_NO_ERROR;
    }
};

/* A text value's characters ("<not text>" otherwise). */
std::string text_of(const Bytes &value)
{
    TLV::TLVReader r;
    r.Init(value.data(), value.size());
    CharSpan s;
    // An empty text gives an empty string, so a value of another type needs the marker to be told
    // apart from it.
    if (r.Next() != CHIP_NO_ERROR || r.Get(s) != CHIP_NO_ERROR) return "<not text>";
    // The span points into value and has no terminating zero, so the string is built from its
    // length.
    return std::string(s.data(), s.size());
}

TEST(MatterDataModel, BasicInformationFromTheProvidersAndTheLocationWrite)
{
    // Static, because the provider is registered by address and has to outlive this function.
    static FixedInstanceInfo info;
    Read vendor_id, vendor_name, product_name, date, serial, hw, url, location_before, location_after;
    Status write_location = Status::Failure, write_bad_location = Status::Success;
    on_server([&] {
        mattertest::on_matter([&] {
            // Set after the server has started and before the first read, so the answers below
            // show that the provider is asked when an attribute is read.
            DeviceLayer::SetDeviceInstanceInfoProvider(&info);
            vendor_id = read(0, Clusters::BasicInformation::Id, 0x0002, Privilege::kView);
            vendor_name = read(0, Clusters::BasicInformation::Id, 0x0001, Privilege::kView);
            product_name = read(0, Clusters::BasicInformation::Id, 0x0003, Privilege::kView);
            date = read(0, Clusters::BasicInformation::Id, 0x000B, Privilege::kView);
            serial = read(0, Clusters::BasicInformation::Id, 0x000F, Privilege::kView);
            hw = read(0, Clusters::BasicInformation::Id, 0x0007, Privilege::kView);
            url = read(0, Clusters::BasicInformation::Id, 0x000D, Privilege::kView);
            location_before = read(0, Clusters::BasicInformation::Id, 0x0006, Privilege::kView);
            write_location = write(0, Clusters::BasicInformation::Id, 0x0006, string_value("FR"));
            // Three characters do not fit the two-letter location. The read that follows must
            // still give "FR", so a refused write leaves the stored value alone.
            write_bad_location = write(0, Clusters::BasicInformation::Id, 0x0006, string_value("FRA"));
            location_after = read(0, Clusters::BasicInformation::Id, 0x0006, Privilege::kView);
        });
    });
    EXPECT_EQ(uint_of(vendor_id.value), 0xFFF1u);
    EXPECT_EQ(text_of(vendor_name.value), "Velmo");
    EXPECT_EQ(text_of(product_name.value), "") << "a text the device does not have reads empty";
    EXPECT_EQ(text_of(date.value), "20260309");
    EXPECT_EQ(text_of(serial.value), "SN-7");
    EXPECT_EQ(uint_of(hw.value), 2u);
    EXPECT_EQ(text_of(url.value), "https://example.com/q42");
    EXPECT_EQ(text_of(location_before.value), "XX");
    EXPECT_EQ(write_location, Status::Success);
    EXPECT_EQ(write_bad_location, Status::ConstraintError);
    EXPECT_EQ(text_of(location_after.value), "FR");
}

} // namespace

namespace {

/* Stored values that do not fit their attribute (another size, out of
 * range) are left unused: the attribute starts from its default. */
TEST(MatterDataModel, StoredValuesThatDoNotFitAreIgnored)
{
    DataModel::Nullable<OnOffEnum> startup;
    // Starts as true, the opposite of what is expected, so the read has to store its result.
    bool on = true;
    uint8_t label[33] = {};
    on_server(
        [&] {
            mattertest::on_matter([&] {
                OnOffAttr::StartUpOnOff::Get(1, startup);
                OnOffAttr::OnOff::Get(1, &on);
                emberAfReadAttribute(0, 0x0028, 0x0005, label, sizeof(label));
            });
        },
        [] {
            // Written before the server starts, because that is when stored values are loaded. The
            // keys name endpoint, cluster and attribute in hexadecimal: "g/a/1/6/4003" is endpoint
            // 1, cluster 0x0006, attribute 0x4003.
            KvsPersistentStorageDelegate storage;
            const uint8_t seven = 7, two[2] = {1, 1};
            /* StartUpOnOff 7 would have turned the light on at start. */
            EXPECT_EQ(storage.SyncSetKeyValue("g/a/1/6/4003", &seven, 1), CHIP_NO_ERROR);
            // Two bytes for an attribute that takes one. Both are 1, so taking just the first
            // would turn the light on and fail the check.
            EXPECT_EQ(storage.SyncSetKeyValue("g/a/1/6/0", two, 2), CHIP_NO_ERROR);
            /* A label whose length runs past what is stored. */
            const uint8_t label_bytes[4] = {10, 'a', 'b', 'c'};
            // The length byte says 10 but three characters follow, so the label must come up empty
            // and not with bytes from beyond the stored value.
            EXPECT_EQ(storage.SyncSetKeyValue("g/a/0/28/5", label_bytes, 4), CHIP_NO_ERROR);
        });
    // An ASSERT, because Value() below may not be called on a null.
    ASSERT_FALSE(startup.IsNull());
    EXPECT_EQ(startup.Value(), OnOffEnum::kOff);
    EXPECT_FALSE(on);
    EXPECT_EQ(label[0], 0);
    EXPECT_NE(log().find("Stored value of attribute 0x4003 of cluster 0x0006 ignored"), std::string::npos) << log();
}

} // namespace
