/*
 * The SDK's device-layer glue around the platform's classes: the lock
 * assertion, posting or dying, entropy, the system layer's eventing, the
 * providers' registry and the UDP end-point pool.
 */
#include <string.h>

#include "crypto/CHIPCryptoPAL.h"
#include "lib/support/CHIPLogging.h"
#include "lib/support/CodeUtils.h"
#include "platform/ConnectivityManager.h"
#include "platform/DeviceInfoProvider.h"
#include "platform/DeviceInstanceInfoProvider.h"
#include "platform/PlatformManager.h"
#include "system/SystemLayer.h"

namespace chip {
namespace DeviceLayer {

// Supplies the free functions and small classes that join the SDK to the platform. Posting, timers
// and lambda events run through PlatformMgr(), while the provider registry is a set of plain
// pointers, swapped by setters that ignore null. The instance and commissionable providers start
// on fallbacks; device info and attestation start at null. The UDP manager must be initialised
// before it hands out end points from its pool.
void AssertChipStackLockedByCurrentThread(const char *file, int line)
{
    if (PlatformMgr().IsChipStackLockedByCurrentThread()) return;
    ChipLogError(DeviceLayer, "Chip stack locking error at '%s:%d'. Code is unsafe/racy", file, line);
    chipDie();
}

// For events whose loss the caller cannot handle: a failed post is logged and ends the program.
void PlatformManager::PostEventOrDie(const ChipDeviceEvent *event)
{
    CHIP_ERROR err = PostEvent(event);
    if (err == CHIP_NO_ERROR) return;
    ChipLogError(DeviceLayer, "Failed to post event %u: %" CHIP_ERROR_FORMAT, event->Type, err.Format());
    chipDie();
}

namespace Internal {
// Draws four bytes and throws them away: the result that counts is whether the generator can
// deliver.
CHIP_ERROR InitEntropy()
{
    uint8_t seed[4];
    return Crypto::DRBG_get_bytes(seed, sizeof(seed));
}
} // namespace Internal

Inet::UDPEndPointManagerImpl *UDPEndPointManager() { return &ConnectivityMgr().UDPEndPointManager(); }

namespace {

/* What the SDK answers before the application installs its providers. */
class UnprovisionedInstanceInfo : public DeviceInstanceInfoProvider {
public:
    // As with the other getters here, the error is the whole answer and the outputs are left
    // unwritten.
    CHIP_ERROR GetVendorName(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetVendorId(uint16_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetProductName(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetProductId(uint16_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetPartNumber(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetProductURL(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetProductLabel(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSerialNumber(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetManufacturingDate(uint16_t &, uint8_t &, uint8_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetHardwareVersion(uint16_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetHardwareVersionString(char *, size_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetRotatingDeviceIdUniqueId(MutableByteSpan &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
};

// Until real data is installed, a PASE request stops at GetSpake2pIterationCount with
// CHIP_ERROR_NOT_IMPLEMENTED, and the session stays idle.
class UnprovisionedCommissionableData : public CommissionableDataProvider {
public:
    CHIP_ERROR GetSetupDiscriminator(uint16_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR SetSetupDiscriminator(uint16_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSpake2pIterationCount(uint32_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSpake2pSalt(MutableByteSpan &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSpake2pVerifier(MutableByteSpan &, size_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR GetSetupPasscode(uint32_t &) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
    CHIP_ERROR SetSetupPasscode(uint32_t) override { return CHIP_ERROR_NOT_IMPLEMENTED; }
};

UnprovisionedInstanceInfo sUnprovisionedInstanceInfo;
UnprovisionedCommissionableData sUnprovisionedCommissionableData;
// Not null at any time, because it starts on the fallback and the setter ignores null.
DeviceInstanceInfoProvider *sInstanceInfo = &sUnprovisionedInstanceInfo;
CommissionableDataProvider *sCommissionableData = &sUnprovisionedCommissionableData;

} // namespace

void SetDeviceInstanceInfoProvider(DeviceInstanceInfoProvider *provider)
{
    // The pointer is kept, not the object, so the provider must outlive its use; null leaves the
    // current one in place.
    if (provider) sInstanceInfo = provider;
}
DeviceInstanceInfoProvider *GetDeviceInstanceInfoProvider() { return sInstanceInfo; }
void SetCommissionableDataProvider(CommissionableDataProvider *provider)
{
    if (provider) sCommissionableData = provider;
}
CommissionableDataProvider *GetCommissionableDataProvider() { return sCommissionableData; }

namespace {
// No fallback here: null until a provider is set, so callers must test the getter's result.
DeviceInfoProvider *sDeviceInfo;
}
void SetDeviceInfoProvider(DeviceInfoProvider *provider)
{
    if (provider) sDeviceInfo = provider;
}
DeviceInfoProvider *GetDeviceInfoProvider() { return sDeviceInfo; }

} // namespace DeviceLayer

namespace Credentials {
namespace {
// Also null until a provider is set.
DeviceAttestationCredentialsProvider *sAttestation;
}
void SetDeviceAttestationCredentialsProvider(DeviceAttestationCredentialsProvider *provider)
{
    if (provider) sAttestation = provider;
}
DeviceAttestationCredentialsProvider *GetDeviceAttestationCredentialsProvider() { return sAttestation; }
} // namespace Credentials

namespace System {

CHIP_ERROR PlatformEventing::ScheduleLambdaBridge(Layer &layer, LambdaBridge &&bridge)
{
    DeviceLayer::ChipDeviceEvent event;
    // Clears the whole event, so fields the lambda does not use hold no stack contents.
    memset(&event, 0, sizeof(event));
    event.Type = DeviceLayer::DeviceEventType::kChipLambdaEvent;
    // bridge is a named reference and is thus copied into the event, so the caller's object need
    // not last until the event is handled.
    event.LambdaEvent = bridge;
    return DeviceLayer::PlatformMgr().PostEvent(&event);
}

CHIP_ERROR PlatformEventing::StartTimer(Layer &layer, Clock::Timeout delay)
{
    return DeviceLayer::PlatformMgr().StartChipTimer(delay);
}

} // namespace System

namespace Inet {

CHIP_ERROR UDPEndPointManagerImpl::Init(System::Layer &systemLayer)
{
    // A second Init without a Shutdown between is refused and keeps the first system layer.
    if (mLayerState != System::ObjectLifeCycle::Uninitialized) return CHIP_ERROR_INCORRECT_STATE;
    mSystemLayer = &systemLayer;
    mLayerState = System::ObjectLifeCycle::Initialized;
    return CHIP_NO_ERROR;
}

void UDPEndPointManagerImpl::Shutdown()
{
    // End points are not released here; DeleteEndPoint does that and has no state check, so it
    // also works after shutdown.
    mLayerState = System::ObjectLifeCycle::Uninitialized;
    mSystemLayer = nullptr;
}

CHIP_ERROR UDPEndPointManagerImpl::NewEndPoint(UDPEndPoint **endPoint)
{
    if (!IsInitialized()) return CHIP_ERROR_INCORRECT_STATE;
    *endPoint = mPool.CreateObject();
    // A null from the pool means no object could be made, and *endPoint is then null as well.
    return *endPoint ? CHIP_NO_ERROR : CHIP_ERROR_NO_MEMORY;
}

void UDPEndPointManagerImpl::DeleteEndPoint(UDPEndPoint *endPoint)
{
    if (endPoint) mPool.ReleaseObject(endPoint);
}

} // namespace Inet
} // namespace chip
