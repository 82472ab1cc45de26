/* Typed access to the stored attributes, over the attribute storage. */
#include "app-common/zap-generated/attributes/Accessors.h"

#include "app/util/attribute-storage.h"

using chip::EndpointId;
using chip::Protocols::InteractionModel::Status;

namespace {

template <typename T> Status get_integer(EndpointId endpoint, chip::ClusterId cluster, chip::AttributeId id, T *value)
{
    uint8_t raw[sizeof(T)];
    Status s = emberAfReadAttribute(endpoint, cluster, id, raw, sizeof(raw));
    if (s != Status::Success) return s;
    T v = 0;
    for (size_t i = sizeof(T); i > 0; i--) v = (T)((v << 8) | raw[i - 1]);
    *value = v;
    return Status::Success;
}

template <typename T>
Status set_integer(EndpointId endpoint, chip::ClusterId cluster, chip::AttributeId id, T value,
                   EmberAfAttributeType type)
{
    uint8_t raw[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); i++) raw[i] = (uint8_t)((uint64_t)value >> (8 * i));
    return emberAfWriteAttribute(endpoint, cluster, id, raw, type);
}

constexpr chip::ClusterId kOnOff = 0x0006;
constexpr chip::ClusterId kIdentify = 0x0003;

} // namespace

namespace chip {
namespace app {
namespace Clusters {

namespace OnOff {
namespace Attributes {
namespace OnOff {
Status Get(EndpointId endpoint, bool *value)
{
    uint8_t raw = 0;
    Status s = get_integer(endpoint, kOnOff, 0x0000, &raw);
    if (s == Status::Success) *value = raw != 0;
    return s;
}
Status Set(EndpointId endpoint, bool value)
{
    return set_integer<uint8_t>(endpoint, kOnOff, 0x0000, value ? 1 : 0, ZCL_BOOLEAN_ATTRIBUTE_TYPE);
}
} // namespace OnOff
namespace GlobalSceneControl {
Status Get(EndpointId endpoint, bool *value)
{
    uint8_t raw = 0;
    Status s = get_integer(endpoint, kOnOff, 0x4000, &raw);
    if (s == Status::Success) *value = raw != 0;
    return s;
}
Status Set(EndpointId endpoint, bool value)
{
    return set_integer<uint8_t>(endpoint, kOnOff, 0x4000, value ? 1 : 0, ZCL_BOOLEAN_ATTRIBUTE_TYPE);
}
} // namespace GlobalSceneControl
namespace OnTime {
Status Get(EndpointId endpoint, uint16_t *value) { return get_integer(endpoint, kOnOff, 0x4001, value); }
Status Set(EndpointId endpoint, uint16_t value)
{
    return set_integer(endpoint, kOnOff, 0x4001, value, ZCL_INT16U_ATTRIBUTE_TYPE);
}
} // namespace OnTime
namespace OffWaitTime {
Status Get(EndpointId endpoint, uint16_t *value) { return get_integer(endpoint, kOnOff, 0x4002, value); }
Status Set(EndpointId endpoint, uint16_t value)
{
    return set_integer(endpoint, kOnOff, 0x4002, value, ZCL_INT16U_ATTRIBUTE_TYPE);
}
} // namespace OffWaitTime
namespace StartUpOnOff {
Status Get(EndpointId endpoint, DataModel::Nullable<StartUpOnOffEnum> &value)
{
    uint8_t raw = 0;
    Status s = get_integer(endpoint, kOnOff, 0x4003, &raw);
    if (s != Status::Success) return s;
    if (raw == 0xFF)
        value.SetNull();
    else
        value.SetNonNull((StartUpOnOffEnum)raw);
    return Status::Success;
}
Status Set(EndpointId endpoint, StartUpOnOffEnum value)
{
    return set_integer<uint8_t>(endpoint, kOnOff, 0x4003, (uint8_t)value, ZCL_ENUM8_ATTRIBUTE_TYPE);
}
Status SetNull(EndpointId endpoint)
{
    return set_integer<uint8_t>(endpoint, kOnOff, 0x4003, 0xFF, ZCL_ENUM8_ATTRIBUTE_TYPE);
}
} // namespace StartUpOnOff
} // namespace Attributes
} // namespace OnOff

namespace Identify {
namespace Attributes {
namespace IdentifyTime {
Status Get(EndpointId endpoint, uint16_t *value) { return get_integer(endpoint, kIdentify, 0x0000, value); }
Status Set(EndpointId endpoint, uint16_t value)
{
    return set_integer(endpoint, kIdentify, 0x0000, value, ZCL_INT16U_ATTRIBUTE_TYPE);
}
} // namespace IdentifyTime
namespace IdentifyType {
Status Get(EndpointId endpoint, uint8_t *value) { return get_integer(endpoint, kIdentify, 0x0001, value); }
Status Set(EndpointId endpoint, uint8_t value)
{
    return set_integer(endpoint, kIdentify, 0x0001, value, ZCL_ENUM8_ATTRIBUTE_TYPE);
}
} // namespace IdentifyType
} // namespace Attributes
} // namespace Identify

} // namespace Clusters
} // namespace app
} // namespace chip
