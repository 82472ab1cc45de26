#pragma once
/*
 * The Identify cluster's server for one endpoint: a write of IdentifyTime
 * (or the Identify command) above 0 starts identification, which counts
 * down once a second; reaching 0 stops it.
 */
#include <stdint.h>

#include "lib/core/DataModelTypes.h"

namespace chip {
namespace app {
namespace Clusters {
namespace Identify {
enum class IdentifyTypeEnum : uint8_t {
    kNone = 0,
    kLightOutput = 1,
    kVisibleIndicator = 2,
    kAudibleBeep = 3,
    kDisplay = 4,
    kActuator = 5,
};
enum class EffectIdentifierEnum : uint8_t {
    kBlink = 0,
    kBreathe = 1,
    kOkay = 2,
    kChannelChange = 11,
    kFinishEffect = 254,
    kStopEffect = 255,
};
enum class EffectVariantEnum : uint8_t { kDefault = 0 };
} // namespace Identify
} // namespace Clusters
} // namespace app
} // namespace chip

struct Identify {
    using onIdentifyStartCb = void (*)(Identify *);
    using onIdentifyStopCb = void (*)(Identify *);
    using onEffectIdentifierCb = void (*)(Identify *);

    /* Registers itself as the endpoint's Identify server. */
    Identify(chip::EndpointId endpoint, onIdentifyStartCb onIdentifyStart, onIdentifyStopCb onIdentifyStop,
             chip::app::Clusters::Identify::IdentifyTypeEnum identifyType,
             onEffectIdentifierCb onEffectIdentifier = nullptr,
             chip::app::Clusters::Identify::EffectIdentifierEnum effectIdentifier =
                 chip::app::Clusters::Identify::EffectIdentifierEnum::kBlink,
             chip::app::Clusters::Identify::EffectVariantEnum effectVariant =
                 chip::app::Clusters::Identify::EffectVariantEnum::kDefault);
    ~Identify();

    chip::EndpointId mEndpoint;
    onIdentifyStartCb mOnIdentifyStart = nullptr;
    onIdentifyStopCb mOnIdentifyStop = nullptr;
    chip::app::Clusters::Identify::IdentifyTypeEnum mIdentifyType;
    onEffectIdentifierCb mOnEffectIdentifier;
    chip::app::Clusters::Identify::EffectIdentifierEnum mCurrentEffectIdentifier;
    chip::app::Clusters::Identify::EffectVariantEnum mEffectVariant;
    /* Identification is running (start called, stop not yet). */
    bool mActive = false;
    Identify *next = nullptr;
};
