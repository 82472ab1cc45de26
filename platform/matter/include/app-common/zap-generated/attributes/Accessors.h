#pragma once
/* Typed access to the data model's stored attributes (endpoint storage). */
#include "lib/core/DataModelTypes.h"
#include "lib/core/Nullable.h"
#include "protocols/interaction_model/StatusCode.h"

namespace chip {
namespace app {
namespace Clusters {
namespace OnOff {

enum class StartUpOnOffEnum : uint8_t {
    kOff = 0,
    kOn = 1,
    kToggle = 2,
};

namespace Attributes {
namespace OnOff {
Protocols::InteractionModel::Status Get(EndpointId endpoint, bool *value);
Protocols::InteractionModel::Status Set(EndpointId endpoint, bool value);
} // namespace OnOff
namespace GlobalSceneControl {
Protocols::InteractionModel::Status Get(EndpointId endpoint, bool *value);
Protocols::InteractionModel::Status Set(EndpointId endpoint, bool value);
} // namespace GlobalSceneControl
namespace OnTime {
Protocols::InteractionModel::Status Get(EndpointId endpoint, uint16_t *value);
Protocols::InteractionModel::Status Set(EndpointId endpoint, uint16_t value);
} // namespace OnTime
namespace OffWaitTime {
Protocols::InteractionModel::Status Get(EndpointId endpoint, uint16_t *value);
Protocols::InteractionModel::Status Set(EndpointId endpoint, uint16_t value);
} // namespace OffWaitTime
namespace StartUpOnOff {
Protocols::InteractionModel::Status Get(EndpointId endpoint, DataModel::Nullable<StartUpOnOffEnum> &value);
Protocols::InteractionModel::Status Set(EndpointId endpoint, StartUpOnOffEnum value);
Protocols::InteractionModel::Status SetNull(EndpointId endpoint);
} // namespace StartUpOnOff
} // namespace Attributes
} // namespace OnOff

namespace Identify {
namespace Attributes {
namespace IdentifyTime {
Protocols::InteractionModel::Status Get(EndpointId endpoint, uint16_t *value);
Protocols::InteractionModel::Status Set(EndpointId endpoint, uint16_t value);
} // namespace IdentifyTime
namespace IdentifyType {
Protocols::InteractionModel::Status Get(EndpointId endpoint, uint8_t *value);
Protocols::InteractionModel::Status Set(EndpointId endpoint, uint8_t value);
} // namespace IdentifyType
} // namespace Attributes
} // namespace Identify

} // namespace Clusters
} // namespace app
} // namespace chip
