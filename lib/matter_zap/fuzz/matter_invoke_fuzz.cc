/*
 * Commands and attribute writes from a client, on the running server: the
 * path, the caller's privilege and the fields come from the input. Every
 * command is answered exactly once; a command its cluster does not accept
 * is an unsupported command; the stored attributes stay readable and
 * within their ranges.
 *
 * Input: a selector byte (bit 7: a write instead of a command; the rest
 * picks the cluster, or the attribute of a write), a command id byte, an
 * endpoint byte, a privilege byte, then the fields (or the value) as TLV.
 */
#include <cstdint>

#include "app-common/zap-generated/attributes/Accessors.h"
#include "app/server/Server.h"
#include "app/util/attribute-storage.h"
#include "fuzz_boot.h"
#include "matter_im_testing.h"
#include "matter_test.h"
#include "platform/PlatformManager.h"

using namespace chip;
using chip::Protocols::InteractionModel::Status;

namespace {

constexpr ClusterId kClusters[] = {0x0003, 0x0004, 0x0006, 0x0030, 0x0033, 0x003C, 0x003E, 0x003F, 0x001D, 0x0008};

struct Attribute {
    EndpointId endpoint;
    ClusterId cluster;
    AttributeId attribute;
};
constexpr Attribute kWritable[] = {
    {1, 0x0006, 0x4003}, {1, 0x0006, 0x4001}, {1, 0x0006, 0x4002}, {1, 0x0003, 0x0000},
    {0, 0x0028, 0x0005}, {0, 0x0028, 0x0006}, {0, 0x0028, 0x0010}, {0, 0x0030, 0x0000},
    {0, 0x001F, 0x0000}, {0, 0x003F, 0x0000}, {1, 0x0006, 0x0000},
};

constexpr Access::Privilege kPrivileges[] = {Access::Privilege::kView, Access::Privilege::kProxyView,
                                             Access::Privilege::kOperate, Access::Privilege::kManage,
                                             Access::Privilege::kAdminister};

void check_stored_values()
{
    bool on = false;
    fwfuzz::require(app::Clusters::OnOff::Attributes::OnOff::Get(1, &on) == Status::Success, "OnOff reads");
    app::DataModel::Nullable<app::Clusters::OnOff::StartUpOnOffEnum> startUp;
    fwfuzz::require(app::Clusters::OnOff::Attributes::StartUpOnOff::Get(1, startUp) == Status::Success,
                    "StartUpOnOff reads");
    fwfuzz::require(startUp.IsNull() || (uint8_t)startUp.Value() <= 2, "StartUpOnOff stays within 0 to 2");
    uint8_t label[33];
    fwfuzz::require(emberAfReadAttribute(0, 0x0028, 0x0005, label, sizeof(label)) == Status::Success && label[0] <= 32,
                    "NodeLabel reads and fits");
}

void run_input(const uint8_t *data, size_t size)
{
    if (size < 4) return;
    Testing::Caller caller;
    caller.privilege = kPrivileges[data[3] % 5];
    const uint8_t *tlv = data + 4;
    size_t tlvLength = size - 4;
    if (data[0] & 0x80) {
        const Attribute &a = kWritable[(data[0] & 0x7F) % (sizeof(kWritable) / sizeof(kWritable[0]))];
        Testing::WriteAttribute(app::ConcreteAttributePath(a.endpoint, a.cluster, a.attribute), tlv, tlvLength, caller);
    } else {
        ClusterId cluster = kClusters[data[0] % (sizeof(kClusters) / sizeof(kClusters[0]))];
        CommandId command = data[1];
        EndpointId endpoint = data[2] % 3;
        Testing::InvokeResult r =
            Testing::InvokeCommand(app::ConcreteCommandPath(endpoint, cluster, command), tlv, tlvLength, caller);
        fwfuzz::require(r.hasStatus != r.hasResponse, "a command is answered exactly once");
        bool exists = emberAfFindServerCluster(endpoint, cluster) != nullptr;
        if (exists && !emberAfServerAcceptsCommand(endpoint, cluster, command))
            fwfuzz::require(r.hasStatus && r.status == Status::UnsupportedCommand,
                            "a command not accepted is unsupported");
        if (!exists) fwfuzz::require(r.hasStatus && r.status != Status::Success, "a missing cluster answers no");
    }
    check_stored_values();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fwfuzz::run(
        [&] {
            DeviceLayer::PlatformMgr().LockChipStack();
            run_input(data, size);
            DeviceLayer::PlatformMgr().UnlockChipStack();
        },
        [] {
            mattertest::start_stack();
            mattertest::on_matter([] {
                static CommonCaseDeviceServerInitParams params;
                params.InitializeStaticResourcesBeforeServerInit();
                fwfuzz::require(Server::GetInstance().Init(params) == CHIP_NO_ERROR, "the server starts");
            });
        },
        60000);
    return 0;
}
