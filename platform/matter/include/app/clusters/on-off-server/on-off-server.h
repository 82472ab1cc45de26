#pragma once
/* The On/Off cluster's server: the OnOff attribute and its commands. */
#include "lib/core/DataModelTypes.h"
#include "protocols/interaction_model/StatusCode.h"

namespace chip {
namespace app {
namespace Clusters {
namespace OnOff {
namespace Commands {
namespace Off {
constexpr CommandId Id = 0x00;
}
namespace On {
constexpr CommandId Id = 0x01;
}
namespace Toggle {
constexpr CommandId Id = 0x02;
}
} // namespace Commands
} // namespace OnOff
} // namespace Clusters
} // namespace app
} // namespace chip

class OnOffServer {
public:
    static OnOffServer &Instance();

    /* Success with `*currentOnOffValue` set, or the storage's status
     * (Failure before the server has started). */
    chip::Protocols::InteractionModel::Status getOnOffValue(chip::EndpointId endpoint, bool *currentOnOffValue);
    /* Command Off, On or Toggle on the OnOff attribute; a command that
     * leaves it as it is changes nothing (nothing reported). */
    chip::Protocols::InteractionModel::Status setOnOffValue(chip::EndpointId endpoint, chip::CommandId command,
                                                            bool initiatedByLevelChange);
};
