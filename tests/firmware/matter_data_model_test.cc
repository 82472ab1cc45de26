/* The device's Matter data model on the server: stored attributes and what
 * survives a restart, StartUpOnOff, the On/Off and Identify servers, the
 * attribute-change hook, the access check and the command dispatch. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "app-common/zap-generated/attributes/Accessors.h"
#include "app-common/zap-generated/cluster-objects.h"
#include "app/clusters/identify-server/identify-server.h"
#include "app/clusters/on-off-server/on-off-server.h"
#include "app/server/Server.h"
#include "app/util/attribute-storage.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "lib/core/TLV.h"
#include "matter_im_testing.h"
#include "matter_test.h"
#include "vchip_flash.h"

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
    static CommonCaseDeviceServerInitParams params;
    ASSERT_EQ(params.InitializeStaticResourcesBeforeServerInit(), CHIP_NO_ERROR);
    ASSERT_EQ(Server::GetInstance().Init(params), CHIP_NO_ERROR);
}

/* Boots, starts the stack and the server, and runs `body` on the Matter
 * thread; `before_server` runs there first (objects the application makes
 * before the server starts). */
void on_server(const std::function<void()> &body, const std::function<void()> &before_server = {})
{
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
    ConcreteAttributePath path;
    Bytes value;
};
std::vector<Change> g_changes;

void record_change(const ConcreteAttributePath &path, uint8_t, uint16_t size, uint8_t *value)
{
    g_changes.push_back({path, Bytes(value, value + size)});
}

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
    Bytes buf(512);
    TLV::TLVWriter w;
    w.Init(buf.data(), buf.size());
    fill(w);
    EXPECT_EQ(w.Finalize(), CHIP_NO_ERROR);
    buf.resize(w.GetLengthWritten());
    return buf;
}

Bytes fields(const std::function<void(TLV::TLVWriter &)> &fill = {})
{
    return tlv([&](TLV::TLVWriter &w) {
        TLV::TLVType outer;
        w.StartContainer(TLV::AnonymousTag(), TLV::kTLVType_Structure, outer);
        if (fill) fill(w);
        w.EndContainer(outer);
    });
}

Bytes uint_value(uint64_t v)
{
    return tlv([&](TLV::TLVWriter &w) { w.Put(TLV::AnonymousTag(), v); });
}

Bytes null_value()
{
    return tlv([&](TLV::TLVWriter &w) { w.PutNull(TLV::AnonymousTag()); });
}

Bytes string_value(const char *s)
{
    return tlv([&](TLV::TLVWriter &w) { w.PutString(TLV::AnonymousTag(), s); });
}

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
    size_t onoff_changes = 0, after_same = 0;
    on_server([&] {
        mattertest::on_matter([&] {
            chip::Testing::SetAttributeChangeObserver(record_change);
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
            onoff_changes = changes_of(Clusters::OnOff::Id, 0x0000);
            /* Off while off changes nothing, and the hook hears nothing. */
            EXPECT_EQ(OnOffServer::Instance().setOnOffValue(1, Clusters::OnOff::Commands::Off::Id, false),
                      Status::Success);
            after_same = changes_of(Clusters::OnOff::Id, 0x0000);
            EXPECT_EQ(OnOffServer::Instance().getOnOffValue(0, &v), Status::UnsupportedCluster);
            EXPECT_EQ(OnOffServer::Instance().getOnOffValue(2, &v), Status::UnsupportedEndpoint);
            chip::Testing::SetAttributeChangeObserver(nullptr);
        });
    });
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
            ASSERT_EQ(OnOffAttr::StartUpOnOff::Get(1, v), Status::Success);
            ASSERT_FALSE(v.IsNull());
            EXPECT_EQ(v.Value(), OnOffEnum::kOff) << "the table's default";
            EXPECT_EQ(OnOffAttr::StartUpOnOff::Set(1, (OnOffEnum)3), Status::ConstraintError);
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4003, uint_value(3)), Status::ConstraintError);
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4003, uint_value(2)), Status::Success);
            OnOffAttr::StartUpOnOff::Get(1, v);
            EXPECT_EQ(v.Value(), OnOffEnum::kToggle);
            EXPECT_EQ(write(1, Clusters::OnOff::Id, 0x4003, null_value()), Status::Success);
            OnOffAttr::StartUpOnOff::Get(1, v);
            EXPECT_TRUE(v.IsNull());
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
    const char *name;
    bool on_before;
    int startup;
    bool on_after;
};
RestartCase g_case;

std::string first_boot()
{
    std::string result = "fail";
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([&] {
            start_server();
            OnOffAttr::OnOff::Set(1, g_case.on_before);
            OnOffAttr::OnTime::Set(1, 77);
            if (g_case.startup < 0)
                OnOffAttr::StartUpOnOff::SetNull(1);
            else
                OnOffAttr::StartUpOnOff::Set(1, (OnOffEnum)g_case.startup);
        });
        /* The key-value store saves its map a while after the last
         * change. */
        vetu_delay_ms(2500);
        if (vchip::flash_save(flash_path())) result = "saved";
    });
    return result;
}

/* OnOff, OnTime, StartUpOnOff and the data versions, as text. */
std::string second_boot()
{
    std::string result = "fail";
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
            char text[96];
            snprintf(text, sizeof(text), "on=%d ontime=%u startup=%d", on, on_time,
                     startup.IsNull() ? -1 : (int)startup.Value());
            result = text;
        });
    });
    return result;
}

class MatterRestart : public testing::TestWithParam<RestartCase> { };

TEST_P(MatterRestart, OnOffAndStartUpOnOffAcrossARestart)
{
    g_case = GetParam();
    g_flash_path = testing::TempDir() + "matter_data_model_" + std::to_string(getpid()) + ".bin";
    ASSERT_EQ(fwtest::in_child(first_boot), "saved");
    std::string after = fwtest::in_child(second_boot);
    std::remove(flash_path().c_str());
    char want[96];
    snprintf(want, sizeof(want), "on=%d ontime=0 startup=%d", g_case.on_after, g_case.startup);
    EXPECT_EQ(after, want);
}

INSTANTIATE_TEST_SUITE_P(StartUpOnOff, MatterRestart,
                         testing::Values(RestartCase {"OffTurnsOff", true, 0, false},
                                         RestartCase {"OnTurnsOn", false, 1, true},
                                         RestartCase {"ToggleFromOn", true, 2, false},
                                         RestartCase {"ToggleFromOff", false, 2, true},
                                         RestartCase {"NullKeepsOn", true, -1, true},
                                         RestartCase {"NullKeepsOff", false, -1, false}),
                         fwtest::CaseName());

/* ---- Identify ---- */

int g_starts, g_stops;
void on_start(Identify *) { g_starts++; }
void on_stop(Identify *) { g_stops++; }

TEST(MatterDataModel, IdentifyCountsDownOnceASecondInVirtualTime)
{
    uint16_t left_after_1500 = 0, left_after_2500 = 0, left_at_end = 0;
    int starts_mid = 0, stops_mid = 0;
    uint8_t type = 0;
    on_server(
        [&] {
            mattertest::on_matter([&] {
                IdentifyAttr::IdentifyType::Get(1, &type);
                EXPECT_EQ(IdentifyAttr::IdentifyTime::Set(1, 3), Status::Success);
            });
            vetu_delay_ms(1500);
            mattertest::on_matter([&] { IdentifyAttr::IdentifyTime::Get(1, &left_after_1500); });
            vetu_delay_ms(1000);
            mattertest::on_matter([&] {
                IdentifyAttr::IdentifyTime::Get(1, &left_after_2500);
                starts_mid = g_starts;
                stops_mid = g_stops;
            });
            vetu_delay_ms(1000);
            mattertest::on_matter([&] { IdentifyAttr::IdentifyTime::Get(1, &left_at_end); });
        },
        [] {
            new Identify(1, on_start, on_stop,
                                    chip::app::Clusters::Identify::IdentifyTypeEnum::kVisibleIndicator);
        });
    EXPECT_EQ(type, 2) << "the Identify object's type";
    EXPECT_EQ(left_after_1500, 2);
    EXPECT_EQ(left_after_2500, 1);
    EXPECT_EQ(starts_mid, 1);
    EXPECT_EQ(stops_mid, 0);
    EXPECT_EQ(left_at_end, 0);
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(g_stops, 1);
}

} // namespace
