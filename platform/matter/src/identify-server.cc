/*
 * The Identify cluster's server. Every change of IdentifyTime goes through
 * the cluster's attribute-changed function: above 0 it starts
 * identification (the start callback, once) and (re)arms a one-second
 * timer that writes IdentifyTime one lower; 0 stops it (the stop callback).
 * The Identify command writes IdentifyTime; TriggerEffect hands the effect
 * to the effect callback, or without one runs it as identification for the
 * effect's length.
 */
#include "app/clusters/identify-server/identify-server.h"

#include "app-common/zap-generated/attributes/Accessors.h"
#include "app-common/zap-generated/callback.h"
#include "app/util/attribute-storage.h"
#include "lib/support/CHIPLogging.h"
#include "platform/PlatformManager.h"
#include "system/SystemLayer.h"

using chip::EndpointId;
using chip::Protocols::InteractionModel::Status;
using namespace chip::app::Clusters::Identify;

namespace {

Identify *sIdentifies = nullptr;

Identify *find_identify(EndpointId endpoint)
{
    for (Identify *i = sIdentifies; i != nullptr; i = i->next)
        if (i->mEndpoint == endpoint) return i;
    return nullptr;
}

void tick(chip::System::Layer *, void *appState)
{
    Identify *identify = (Identify *)appState;
    uint16_t left = 0;
    if (Attributes::IdentifyTime::Get(identify->mEndpoint, &left) != Status::Success || left == 0) return;
    /* The write re-arms the timer, or stops identification at 0. */
    Attributes::IdentifyTime::Set(identify->mEndpoint, (uint16_t)(left - 1));
}

void stop(Identify *identify)
{
    chip::DeviceLayer::SystemLayer().CancelTimer(tick, identify);
    if (!identify->mActive) return;
    identify->mActive = false;
    if (identify->mOnIdentifyStop) identify->mOnIdentifyStop(identify);
}

/* Seconds an effect runs as identification without an effect callback. */
uint16_t effect_seconds(EffectIdentifierEnum effect)
{
    switch (effect) {
    case EffectIdentifierEnum::kBlink: return 1;
    case EffectIdentifierEnum::kBreathe: return 15;
    case EffectIdentifierEnum::kOkay: return 2;
    case EffectIdentifierEnum::kChannelChange: return 8;
    default: return 0;
    }
}

} // namespace

Identify::Identify(EndpointId endpoint, onIdentifyStartCb onIdentifyStart, onIdentifyStopCb onIdentifyStop,
                   IdentifyTypeEnum identifyType, onEffectIdentifierCb onEffectIdentifier,
                   EffectIdentifierEnum effectIdentifier, EffectVariantEnum effectVariant)
    : mEndpoint(endpoint),
      mOnIdentifyStart(onIdentifyStart),
      mOnIdentifyStop(onIdentifyStop),
      mIdentifyType(identifyType),
      mOnEffectIdentifier(onEffectIdentifier),
      mCurrentEffectIdentifier(effectIdentifier),
      mEffectVariant(effectVariant)
{
    next = sIdentifies;
    sIdentifies = this;
    /* Before the endpoints are configured this fails; their init then
     * takes the type. */
    Attributes::IdentifyType::Set(endpoint, (uint8_t)identifyType);
}

Identify::~Identify()
{
    /* The countdown runs only while identifying (then the stack lock is
     * held by whoever ends the object). */
    if (mActive) chip::DeviceLayer::SystemLayer().CancelTimer(tick, this);
    for (Identify **p = &sIdentifies; *p != nullptr; p = &(*p)->next) {
        if (*p == this) {
            *p = next;
            break;
        }
    }
}

void emberAfIdentifyClusterServerInitCallback(EndpointId endpoint)
{
    Identify *identify = find_identify(endpoint);
    if (identify == nullptr) return;
    /* A restarted server starts with IdentifyTime 0: identification that
     * was running ends. */
    stop(identify);
    Attributes::IdentifyType::Set(endpoint, (uint8_t)identify->mIdentifyType);
}

void MatterIdentifyClusterServerAttributeChangedCallback(const chip::app::ConcreteAttributePath &attributePath)
{
    if (attributePath.mAttributeId != 0x0000) return;
    Identify *identify = find_identify(attributePath.mEndpointId);
    if (identify == nullptr) return;
    uint16_t left = 0;
    if (Attributes::IdentifyTime::Get(attributePath.mEndpointId, &left) != Status::Success) return;
    if (left == 0) {
        stop(identify);
        return;
    }
    if (!identify->mActive) {
        identify->mActive = true;
        if (identify->mOnIdentifyStart) identify->mOnIdentifyStart(identify);
    }
    chip::DeviceLayer::SystemLayer().CancelTimer(tick, identify);
    if (chip::DeviceLayer::SystemLayer().StartTimer(chip::System::Clock::Timeout(1000), tick, identify) !=
        CHIP_NO_ERROR)
        ChipLogError(Zcl, "Identify countdown not started");
}

bool emberAfIdentifyClusterIdentifyCallback(chip::app::CommandHandler *commandObj,
                                            const chip::app::ConcreteCommandPath &commandPath,
                                            const Commands::Identify::DecodableType &commandData)
{
    commandObj->AddStatus(commandPath,
                          Attributes::IdentifyTime::Set(commandPath.mEndpointId, commandData.identifyTime));
    return true;
}

bool emberAfIdentifyClusterTriggerEffectCallback(chip::app::CommandHandler *commandObj,
                                                 const chip::app::ConcreteCommandPath &commandPath,
                                                 const Commands::TriggerEffect::DecodableType &commandData)
{
    EffectIdentifierEnum effect = (EffectIdentifierEnum)commandData.effectIdentifier;
    bool known = effect_seconds(effect) != 0 || effect == EffectIdentifierEnum::kFinishEffect ||
        effect == EffectIdentifierEnum::kStopEffect;
    if (!known || commandData.effectVariant != 0) {
        commandObj->AddStatus(commandPath, Status::ConstraintError);
        return true;
    }
    Identify *identify = find_identify(commandPath.mEndpointId);
    if (identify == nullptr) {
        commandObj->AddStatus(commandPath, Status::Failure);
        return true;
    }
    if (identify->mOnEffectIdentifier) {
        identify->mCurrentEffectIdentifier = effect;
        identify->mEffectVariant = (EffectVariantEnum)commandData.effectVariant;
        identify->mOnEffectIdentifier(identify);
        commandObj->AddStatus(commandPath, Status::Success);
        return true;
    }
    uint16_t seconds = effect_seconds(effect);
    commandObj->AddStatus(commandPath, Attributes::IdentifyTime::Set(commandPath.mEndpointId, seconds));
    return true;
}
