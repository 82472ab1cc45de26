/* The Matter server's start-up, accessors and factory reset. */
#include "app/server/Server.h"

#include "app/util/attribute-storage.h"

#include "lib/support/CHIPLogging.h"
#include "lib/support/CodeUtils.h"
#include "platform/ConfigurationManager.h"
#include "platform/PlatformManager.h"

namespace chip {

// Brings the one static server up and down in a fixed order and erases the device on request. The
// storage delegate is settled before Init, which keeps it and hands it to the fabric table and the
// data model. mInitialized then gates Shutdown and the server's own part of a factory reset. The
// reset is queued as platform work rather than run inside the call that asks for it.
Server Server::sServer;

namespace {
KvsPersistentStorageDelegate sKvsPersistentStorage;
}

CHIP_ERROR CommonCaseDeviceServerInitParams::InitializeStaticResourcesBeforeServerInit()
{
    if (persistentStorageDelegate == nullptr) persistentStorageDelegate = &sKvsPersistentStorage;
    return CHIP_NO_ERROR;
}

CHIP_ERROR Server::Init(const ServerInitParams &initParams)
{
    // A second Init without a Shutdown in between is refused, and so is a null delegate, which
    // InitializeStaticResourcesBeforeServerInit fills in if the caller set none.
    if (mInitialized || initParams.persistentStorageDelegate == nullptr) return CHIP_ERROR_INCORRECT_STATE;
    mDeviceStorage = initParams.persistentStorageDelegate;
    ReturnErrorOnFailure(mFabrics.Init(mDeviceStorage));
    ReturnErrorOnFailure(mCommissioningWindowManager.Init(this));
    /* The data model: stored attributes, data versions, cluster start-up
     * (StartUpOnOff applied). */
    emberAfEndpointConfigure(mDeviceStorage);
    mInitialized = true;
    DeviceLayer::PlatformMgr().HandleServerStarted();
    ChipLogProgress(AppServer, "Server initialized with %u fabric(s)", (unsigned)mFabrics.FabricCount());
    return CHIP_NO_ERROR;
}

void Server::Shutdown()
{
    if (!mInitialized) return;
    DeviceLayer::PlatformMgr().HandleServerShuttingDown();
    // The parts stop in the reverse of Init's order, so the fabric table goes last.
    mFailSafeContext.DisarmFailSafe();
    emberAfEndpointShutdown();
    mCommissioningWindowManager.Shutdown();
    mFabrics.Shutdown();
    mInitialized = false;
}

void Server::ScheduleFactoryReset()
{
    if (DeviceLayer::PlatformMgr().ScheduleWork(FactoryReset, 0) != CHIP_NO_ERROR)
        ChipLogError(AppServer, "Factory reset could not be scheduled");
}

void Server::FactoryReset(intptr_t)
{
    ChipLogProgress(AppServer, "Factory reset: removing every fabric");
    // A server that is not running skips its own clean-up, but the platform reset below still
    // runs.
    if (sServer.mInitialized) {
        sServer.mFailSafeContext.DisarmFailSafe();
        sServer.mCommissioningWindowManager.CloseCommissioningWindow();
        sServer.mFabrics.DeleteAllFabrics();
    }
    DeviceLayer::ConfigurationMgr().InitiateFactoryReset();
}

} // namespace chip
