#pragma once
/*
 * The server's fabric table: the fabrics this node has joined. A fabric
 * added during commissioning is pending until the commissioning completes
 * (committed) or its fail-safe runs out (reverted). Delegates hear of every
 * committed, updated and removed fabric, on the Matter thread.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/core/CHIPPersistentStorageDelegate.h"
#include "lib/core/DataModelTypes.h"

namespace chip {

struct FabricInfo {
    FabricIndex fabricIndex = kUndefinedFabricIndex;
    VendorId vendorId = VendorId::NotSpecified;
    uint64_t fabricId = 0;
    NodeId nodeId = 0;
    /* Uncompressed P-256 point of the fabric's root. */
    uint8_t rootPublicKey[65] = {};
    /* Terminated. */
    char fabricLabel[33] = {};
};

class FabricTable {
public:
    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void FabricWillBeRemoved(const FabricTable &fabricTable, FabricIndex fabricIndex) { }
        virtual void OnFabricRemoved(const FabricTable &fabricTable, FabricIndex fabricIndex) { }
        virtual void OnFabricCommitted(const FabricTable &fabricTable, FabricIndex fabricIndex) { }
        virtual void OnFabricUpdated(const FabricTable &fabricTable, FabricIndex fabricIndex) { }
        /* The table's list of delegates. */
        Delegate *next = nullptr;
    };

    /* The device supports this many fabrics at once. */
    static constexpr uint8_t kMaxFabrics = 5;

    /* Loads the committed fabrics from `storage`. */
    CHIP_ERROR Init(PersistentStorageDelegate *storage);
    void Shutdown();

    /* A delegate added twice is there once; 0x2F for null. Delegates are
     * told in the order they were added. */
    CHIP_ERROR AddFabricDelegate(Delegate *delegate);
    void RemoveFabricDelegate(Delegate *delegate);

    /* Committed fabrics. */
    uint8_t FabricCount() const;
    const FabricInfo *FindFabricWithIndex(FabricIndex fabricIndex) const;
    /* The i-th committed fabric (0-based) or null. */
    const FabricInfo *FabricAt(size_t i) const;

    /* One pending fabric at a time; 0x03 when one is pending, 0x0B when the
     * table is full. */
    CHIP_ERROR AddNewPendingFabric(const FabricInfo &info, FabricIndex *outIndex);
    bool HasPendingFabric() const;
    /* Stores the pending fabric and tells the delegates. */
    CHIP_ERROR CommitPendingFabricData();
    /* Forgets the pending fabric. */
    void RevertPendingFabricData();

    /* Removes a committed fabric: FabricWillBeRemoved, then storage, then
     * OnFabricRemoved. 0x2F for an unknown index. */
    CHIP_ERROR Delete(FabricIndex fabricIndex);
    void DeleteAllFabrics();

private:
    struct Slot {
        bool used;
        FabricInfo info;
    };
    CHIP_ERROR Store(const FabricInfo &info);
    Slot mFabrics[kMaxFabrics] = {};
    Slot mPending = {};
    FabricIndex mNextIndex = 1;
    PersistentStorageDelegate *mStorage = nullptr;
    Delegate *mDelegates = nullptr;
};

} // namespace chip
