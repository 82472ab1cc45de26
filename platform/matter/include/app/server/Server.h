#pragma once
/*
 * The Matter server: one instance, started by the application once the
 * stack is up and the providers are installed. It owns the persistent
 * storage, the fabric table, the commissioning window and the data model's
 * attribute storage.
 */
#include "app/FailSafeContext.h"
#include "app/server/CommissioningWindowManager.h"
#include "credentials/FabricTable.h"
#include "lib/core/CHIPError.h"
#include "lib/core/CHIPPersistentStorageDelegate.h"

namespace chip {

struct ServerInitParams {
    /* The server's persistent storage; null until prepared. */
    PersistentStorageDelegate *persistentStorageDelegate = nullptr;
};

/* The parameters of a device with the usual secure-session resources. */
struct CommonCaseDeviceServerInitParams : public ServerInitParams {
    /* Points the parameters at the stack's own storage (the key-value
     * store). */
    CHIP_ERROR InitializeStaticResourcesBeforeServerInit();
};

class Server {
public:
    static Server &GetInstance() { return sServer; }

    /* 0x03 when already running or when the parameters have no storage. */
    CHIP_ERROR Init(const ServerInitParams &initParams);
    void Shutdown();
    bool IsInitialized() const { return mInitialized; }

    FabricTable &GetFabricTable() { return mFabrics; }
    CommissioningWindowManager &GetCommissioningWindowManager() { return mCommissioningWindowManager; }
    app::FailSafeContext &GetFailSafeContext() { return mFailSafeContext; }
    PersistentStorageDelegate &GetPersistentStorage() { return *mDeviceStorage; }

    /* Safe from any thread: the reset itself runs as posted work on the
     * Matter thread (every fabric removed, then the stack's stored data
     * erased). */
    void ScheduleFactoryReset();

private:
    static Server sServer;
    static void FactoryReset(intptr_t arg);
    bool mInitialized = false;
    PersistentStorageDelegate *mDeviceStorage = nullptr;
    FabricTable mFabrics;
    CommissioningWindowManager mCommissioningWindowManager;
    app::FailSafeContext mFailSafeContext;
};

} // namespace chip
