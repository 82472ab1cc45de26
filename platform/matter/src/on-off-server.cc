/*
 * The On/Off cluster's server with the Lighting feature: Off, On and
 * Toggle, the effect and global-scene variants, the timed on with its
 * countdown in tenths of a second, and StartUpOnOff applied when the
 * endpoints are configured (Off, On, Toggle of the stored value; null keeps
 * the stored value).
 */
#include "app/clusters/on-off-server/on-off-server.h"

#include "app-common/zap-generated/attributes/Accessors.h"
#include "app-common/zap-generated/callback.h"
#include "lib/support/CHIPLogging.h"
#include "platform/PlatformManager.h"
#include "system/SystemLayer.h"

using chip::EndpointId;
using chip::Protocols::InteractionModel::Status;
namespace OnOffAttr = chip::app::Clusters::OnOff::Attributes;
using chip::app::Clusters::OnOff::StartUpOnOffEnum;

namespace {

// One tick is 100 ms, the unit in which OnTime and OffWaitTime are counted, so an OnTime of 50
// lasts about 5 seconds.
constexpr uint32_t kCountdownMs = 100;
void countdown(chip::System::Layer *, void *appState);

// Arms a single tick. countdown arms the next one itself while something is left to count.
void start_countdown(EndpointId endpoint)
{
    // A timer is identified by its callback and argument together, so this drops the pending tick
    // of this endpoint and leaves other endpoints' ticks alone. A repeated timed on thus restarts
    // the 100 ms instead of adding a second chain.
    chip::DeviceLayer::SystemLayer().CancelTimer(countdown, (void *)(uintptr_t)endpoint);
    /* The timer carries the endpoint in its argument. */
    if (chip::DeviceLayer::SystemLayer().StartTimer(chip::System::Clock::Timeout(kCountdownMs), countdown,
                                                    (void *)(uintptr_t)endpoint) != CHIP_NO_ERROR)
        ChipLogError(Zcl, "On/Off countdown not started");
}

/* One tenth of a second of OnTime (while on) or OffWaitTime (while off);
 * OnTime reaching 0 turns the light off. 0xFFFF never counts down. */
void countdown(chip::System::Layer *, void *appState)
{
    EndpointId endpoint = (EndpointId)(uintptr_t)appState;
    bool on = false;
    uint16_t onTime = 0, offWait = 0;
    if (OnOffAttr::OnOff::Get(endpoint, &on) != Status::Success) return;
    // The results are not checked: a failed read leaves 0, which means nothing to count, and the
    // chain ends here.
    OnOffAttr::OnTime::Get(endpoint, &onTime);
    OnOffAttr::OffWaitTime::Get(endpoint, &offWait);
    // State and times are read afresh on each tick, so a command between two ticks needs no access
    // to the timer. After an Off, which zeroes OnTime, the next tick takes the other branch and
    // counts OffWaitTime.
    if (on && onTime > 0 && onTime != 0xFFFF) {
        onTime--;
        OnOffAttr::OnTime::Set(endpoint, onTime);
        if (onTime == 0) {
            // A timed on that runs out by itself leaves no waiting period. With OnTime at 1, this
            // tick stores 0, clears OffWaitTime, turns the light off and arms nothing further.
            OnOffAttr::OffWaitTime::Set(endpoint, 0);
            OnOffAttr::OnOff::Set(endpoint, false);
            return;
        }
        start_countdown(endpoint);
    } else if (!on && offWait > 0 && offWait != 0xFFFF) {
        offWait--;
        OnOffAttr::OffWaitTime::Set(endpoint, offWait);
        // At 0 the chain stops and the light stays off; only the waiting period has ended.
        if (offWait > 0) start_countdown(endpoint);
    }
}

// Sends the status as the command's reply. Returning true tells the dispatcher that the command
// has been handled, so refusals go through here as well.
bool answer(chip::app::CommandHandler *commandObj, const chip::app::ConcreteCommandPath &path, Status status)
{
    commandObj->AddStatus(path, status);
    return true;
}

} // namespace

OnOffServer &OnOffServer::Instance()
{
    static OnOffServer instance;
    return instance;
}

Status OnOffServer::getOnOffValue(EndpointId endpoint, bool *currentOnOffValue)
{
    return OnOffAttr::OnOff::Get(endpoint, currentOnOffValue);
}

// Shared by the plain commands and by the effect and global-scene variants. It reduces the command
// to a wanted state, adjusts the timed attributes, then stores the state.
Status OnOffServer::setOnOffValue(EndpointId endpoint, chip::CommandId command, bool)
{
    bool current = false;
    Status s = OnOffAttr::OnOff::Get(endpoint, &current);
    if (s != Status::Success) return s;
    bool wanted;
    if (command == chip::app::Clusters::OnOff::Commands::On::Id)
        wanted = true;
    else if (command == chip::app::Clusters::OnOff::Commands::Off::Id)
        wanted = false;
    else if (command == chip::app::Clusters::OnOff::Commands::Toggle::Id)
        wanted = !current;
    else
        return Status::UnsupportedCommand;
    // A command that changes nothing leaves the times alone too: an On during a timed on does not
    // stop the countdown, and the light still goes off when OnTime runs out.
    if (wanted == current) return Status::Success;
    if (wanted) {
        /* A plain on cancels a delayed off still pending. */
        uint16_t onTime = 0;
        if (OnOffAttr::OnTime::Get(endpoint, &onTime) == Status::Success && onTime == 0)
            OnOffAttr::OffWaitTime::Set(endpoint, 0);
    } else {
        // OffWaitTime is kept on purpose of the wait: after a timed on with OnTime 50 and
        // OffWaitTime 30, an early Off leaves 30, and the running timer counts it down over about
        // 3 seconds.
        OnOffAttr::OnTime::Set(endpoint, 0);
    }
    // Stored last, so code reacting to the on/off change already finds the times adjusted.
    return OnOffAttr::OnOff::Set(endpoint, wanted);
}

void emberAfOnOffClusterServerInitCallback(EndpointId endpoint)
{
    chip::app::DataModel::Nullable<StartUpOnOffEnum> startUp;
    if (OnOffAttr::StartUpOnOff::Get(endpoint, startUp) != Status::Success || startUp.IsNull()) return;
    bool stored = false;
    if (OnOffAttr::OnOff::Get(endpoint, &stored) != Status::Success) return;
    // Starting from the stored value means that a StartUpOnOff outside the three cases changes
    // nothing.
    bool wanted = stored;
    switch (startUp.Value()) {
    case StartUpOnOffEnum::kOff: wanted = false; break;
    case StartUpOnOffEnum::kOn: wanted = true; break;
    case StartUpOnOffEnum::kToggle: wanted = !stored; break;
    }
    ChipLogProgress(Zcl, "On/Off endpoint %u starts %s", (unsigned)endpoint, wanted ? "on" : "off");
    OnOffAttr::OnOff::Set(endpoint, wanted);
}

void MatterOnOffClusterServerShutdownCallback(EndpointId endpoint)
{
    // A tick left pending would otherwise still fire for an endpoint that has been shut down.
    chip::DeviceLayer::SystemLayer().CancelTimer(countdown, (void *)(uintptr_t)endpoint);
}

bool emberAfOnOffClusterOffCallback(chip::app::CommandHandler *commandObj, const chip::app::ConcreteCommandPath &path,
                                    const chip::app::Clusters::OnOff::Commands::Off::DecodableType &)
{
    return answer(
        commandObj, path,
        OnOffServer::Instance().setOnOffValue(path.mEndpointId, chip::app::Clusters::OnOff::Commands::Off::Id, false));
}

bool emberAfOnOffClusterOnCallback(chip::app::CommandHandler *commandObj, const chip::app::ConcreteCommandPath &path,
                                   const chip::app::Clusters::OnOff::Commands::On::DecodableType &)
{
    return answer(
        commandObj, path,
        OnOffServer::Instance().setOnOffValue(path.mEndpointId, chip::app::Clusters::OnOff::Commands::On::Id, false));
}

bool emberAfOnOffClusterToggleCallback(chip::app::CommandHandler *commandObj,
                                       const chip::app::ConcreteCommandPath &path,
                                       const chip::app::Clusters::OnOff::Commands::Toggle::DecodableType &)
{
    return answer(commandObj, path,
                  OnOffServer::Instance().setOnOffValue(path.mEndpointId,
                                                        chip::app::Clusters::OnOff::Commands::Toggle::Id, false));
}

bool emberAfOnOffClusterOffWithEffectCallback(
    chip::app::CommandHandler *commandObj, const chip::app::ConcreteCommandPath &path,
    const chip::app::Clusters::OnOff::Commands::OffWithEffect::DecodableType &commandData)
{
    /* Delayed all off (0) takes variants 0 to 2, dying light (1) only 0. */
    if ((commandData.effectIdentifier == 0 && commandData.effectVariant > 2) ||
        (commandData.effectIdentifier == 1 && commandData.effectVariant > 0) || commandData.effectIdentifier > 1)
        return answer(commandObj, path, Status::ConstraintError);
    // Clearing the flag arms the next OnWithRecallGlobalScene, which does nothing while it is
    // true. Rejected effects return before this and leave it unchanged.
    OnOffAttr::GlobalSceneControl::Set(path.mEndpointId, false);
    return answer(
        commandObj, path,
        OnOffServer::Instance().setOnOffValue(path.mEndpointId, chip::app::Clusters::OnOff::Commands::Off::Id, false));
}

bool emberAfOnOffClusterOnWithRecallGlobalSceneCallback(
    chip::app::CommandHandler *commandObj, const chip::app::ConcreteCommandPath &path,
    const chip::app::Clusters::OnOff::Commands::OnWithRecallGlobalScene::DecodableType &)
{
    // Starts as true, so a failed read counts as already recalled and the light is left as it is.
    bool global = true;
    OnOffAttr::GlobalSceneControl::Get(path.mEndpointId, &global);
    if (global) return answer(commandObj, path, Status::Success);
    OnOffAttr::GlobalSceneControl::Set(path.mEndpointId, true);
    return answer(
        commandObj, path,
        OnOffServer::Instance().setOnOffValue(path.mEndpointId, chip::app::Clusters::OnOff::Commands::On::Id, false));
}

bool emberAfOnOffClusterOnWithTimedOffCallback(
    chip::app::CommandHandler *commandObj, const chip::app::ConcreteCommandPath &path,
    const chip::app::Clusters::OnOff::Commands::OnWithTimedOff::DecodableType &commandData)
{
    EndpointId endpoint = path.mEndpointId;
    // 0xFFFF is refused because countdown never counts it down, so a timed on given that value
    // would never end.
    if (commandData.onOffControl > 1 || commandData.onTime == 0xFFFF || commandData.offWaitTime == 0xFFFF)
        return answer(commandObj, path, Status::ConstraintError);
    bool on = false;
    Status s = OnOffAttr::OnOff::Get(endpoint, &on);
    if (s != Status::Success) return answer(commandObj, path, s);
    /* Accept only when on. */
    if ((commandData.onOffControl & 1) && !on) return answer(commandObj, path, Status::Success);
    uint16_t onTime = 0, offWait = 0;
    OnOffAttr::OnTime::Get(endpoint, &onTime);
    OnOffAttr::OffWaitTime::Get(endpoint, &offWait);
    // The light is off and still in its waiting period, so the command cannot turn it on; it can
    // only shorten the wait. With 30 left, a requested 50 keeps 30 and a requested 20 stores 20.
    if (offWait > 0 && !on) {
        OnOffAttr::OffWaitTime::Set(endpoint, commandData.offWaitTime < offWait ? commandData.offWaitTime : offWait);
    } else {
        // The longer time wins: with 40 left, a requested 20 keeps 40 and a requested 100 stores
        // 100. A stored 0xFFFF also stays, and the light then remains on without counting.
        OnOffAttr::OnTime::Set(endpoint, commandData.onTime > onTime ? commandData.onTime : onTime);
        OnOffAttr::OffWaitTime::Set(endpoint, commandData.offWaitTime);
        // Set directly, since setOnOffValue would clear the OffWaitTime just written whenever
        // OnTime is 0.
        OnOffAttr::OnOff::Set(endpoint, true);
    }
    // Both branches need the tick, one for OnTime and the other for the wait. If there is nothing
    // to count, the first tick ends the chain.
    start_countdown(endpoint);
    return answer(commandObj, path, Status::Success);
}
