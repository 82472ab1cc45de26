/*
 * The fabric table. Each committed fabric is stored under "f/<index>/n"
 * and the list of indices with the next index to hand out under "g/fidx",
 * so fabrics survive a restart and a factory reset (which erases the store)
 * forgets them.
 */
#include "credentials/FabricTable.h"

#include <stdio.h>
#include <string.h>

#include "lib/support/CHIPLogging.h"
#include "lib/support/CodeUtils.h"

namespace chip {

namespace {

// Keeps the committed fabrics in fixed slots, mirrored in the key-value store, plus one pending
// fabric held in memory. Init must come first, since it sets the storage that the others write
// through. A new fabric enters by AddNewPendingFabric; CommitPendingFabricData then stores it,
// moves it to a free slot and tells the delegates, or RevertPendingFabricData drops it. Delete
// takes a committed one out of its slot and the store, telling the delegates before and after.
constexpr const char kIndexKey[] = "g/fidx";
constexpr FabricIndex kMaxFabricIndex = 254;

// Written and read back as raw bytes, so its size is part of the stored format: a different
// kMaxFabrics changes it, and Init then takes the old list as no list.
struct IndexRecord {
    uint8_t next;
    uint8_t indices[FabricTable::kMaxFabrics];
};

// The index is in hex: 254 gives "f/fe/n".
void fabric_key(char (&key)[16], FabricIndex index) { snprintf(key, sizeof(key), "f/%x/n", (unsigned)index); }

} // namespace

CHIP_ERROR FabricTable::Init(PersistentStorageDelegate *storage)
{
    if (storage == nullptr) return CHIP_ERROR_INVALID_ARGUMENT;
    mStorage = storage;
    for (Slot &s : mFabrics) s = {};
    mPending = {};
    mNextIndex = 1;
    IndexRecord record = {};
    uint16_t size = sizeof(record);
    // A missing list, or one of another length, means an empty table and not an error, as on a
    // first start.
    if (mStorage->SyncGetKeyValue(kIndexKey, &record, size) != CHIP_NO_ERROR || size != sizeof(record))
        return CHIP_NO_ERROR;
    mNextIndex = record.next >= 1 && record.next <= kMaxFabricIndex ? record.next : 1;
    for (size_t i = 0; i < kMaxFabrics; i++) {
        if (record.indices[i] == kUndefinedFabricIndex || record.indices[i] > kMaxFabricIndex) continue;
        /* A damaged list naming a fabric twice loads it once. */
        if (FindFabricWithIndex(record.indices[i]) != nullptr) continue;
        char key[16];
        fabric_key(key, record.indices[i]);
        FabricInfo info;
        uint16_t info_size = sizeof(info);
        if (mStorage->SyncGetKeyValue(key, &info, info_size) != CHIP_NO_ERROR || info_size != sizeof(info) ||
            info.fabricIndex != record.indices[i]) {
            // One unreadable fabric costs just its own slot; the next list written by Store or
            // Delete leaves it out.
            ChipLogError(FabricProvisioning, "Fabric 0x%x could not be loaded", (unsigned)record.indices[i]);
            continue;
        }
        info.fabricLabel[sizeof(info.fabricLabel) - 1] = '\0';
        mFabrics[i].used = true;
        mFabrics[i].info = info;
    }
    return CHIP_NO_ERROR;
}

void FabricTable::Shutdown()
{
    mStorage = nullptr;
    mDelegates = nullptr;
}

CHIP_ERROR FabricTable::AddFabricDelegate(Delegate *delegate)
{
    if (delegate == nullptr) return CHIP_ERROR_INVALID_ARGUMENT;
    /* Told in the order they were added. */
    Delegate **end = &mDelegates;
    for (; *end; end = &(*end)->next)
        if (*end == delegate) return CHIP_NO_ERROR;
    delegate->next = nullptr;
    *end = delegate;
    return CHIP_NO_ERROR;
}

void FabricTable::RemoveFabricDelegate(Delegate *delegate)
{
    for (Delegate **d = &mDelegates; *d; d = &(*d)->next)
        if (*d == delegate) {
            *d = delegate->next;
            delegate->next = nullptr;
            return;
        }
}

uint8_t FabricTable::FabricCount() const
{
    uint8_t n = 0;
    for (const Slot &s : mFabrics) n += s.used ? 1 : 0;
    return n;
}

const FabricInfo *FabricTable::FindFabricWithIndex(FabricIndex fabricIndex) const
{
    for (const Slot &s : mFabrics)
        if (s.used && s.info.fabricIndex == fabricIndex) return &s.info;
    return nullptr;
}

const FabricInfo *FabricTable::FabricAt(size_t i) const
{
    for (const Slot &s : mFabrics) {
        if (!s.used) continue;
        // i counts used slots, not positions: with slots 0 and 2 used, FabricAt(1) returns slot 2.
        if (i == 0) return &s.info;
        i--;
    }
    return nullptr;
}

CHIP_ERROR FabricTable::AddNewPendingFabric(const FabricInfo &info, FabricIndex *outIndex)
{
    if (mStorage == nullptr || mPending.used) return CHIP_ERROR_INCORRECT_STATE;
    if (FabricCount() >= kMaxFabrics) return CHIP_ERROR_NO_MEMORY;
    mPending.used = true;
    mPending.info = info;
    mPending.info.fabricLabel[sizeof(mPending.info.fabricLabel) - 1] = '\0';
    /* Indices 1..254, never one in use. */
    for (int tries = 0; tries < kMaxFabricIndex; tries++) {
        FabricIndex candidate = mNextIndex;
        // Moves on from whatever index it tries, with 1 following 254, so within one run a
        // reverted or deleted index is not handed out again until the cycle comes back to it.
        mNextIndex = mNextIndex >= kMaxFabricIndex ? 1 : (FabricIndex)(mNextIndex + 1);
        if (FindFabricWithIndex(candidate) == nullptr) {
            mPending.info.fabricIndex = candidate;
            break;
        }
    }
    if (outIndex) *outIndex = mPending.info.fabricIndex;
    return CHIP_NO_ERROR;
}

bool FabricTable::HasPendingFabric() const { return mPending.used; }

CHIP_ERROR FabricTable::Store(const FabricInfo &info)
{
    char key[16];
    fabric_key(key, info.fabricIndex);
    // The fabric is written before the list that names it: if the second write fails, the stored
    // list does not mention the new record and Init does not load it.
    ReturnErrorOnFailure(mStorage->SyncSetKeyValue(key, &info, sizeof(info)));
    IndexRecord record = {};
    record.next = mNextIndex;
    size_t n = 0;
    for (const Slot &s : mFabrics)
        if (s.used) record.indices[n++] = s.info.fabricIndex;
    // The fabric being committed has no slot yet, so it is appended: slots holding 1 and 3 plus a
    // new 4 give 1, 3, 4.
    if (n < kMaxFabrics && FindFabricWithIndex(info.fabricIndex) == nullptr) record.indices[n] = info.fabricIndex;
    return mStorage->SyncSetKeyValue(kIndexKey, &record, sizeof(record));
}

CHIP_ERROR FabricTable::CommitPendingFabricData()
{
    if (!mPending.used || mStorage == nullptr) return CHIP_ERROR_INCORRECT_STATE;
    // On a storage error the fabric stays pending and no delegate hears of it, so the commit can
    // be tried again.
    ReturnErrorOnFailure(Store(mPending.info));
    for (Slot &s : mFabrics)
        if (!s.used) {
            s = mPending;
            break;
        }
    FabricIndex index = mPending.info.fabricIndex;
    mPending = {};
    for (Delegate *d = mDelegates; d;) {
        // Read first, because the callback may remove its own delegate, which clears next.
        Delegate *next = d->next;
        d->OnFabricCommitted(*this, index);
        d = next;
    }
    return CHIP_NO_ERROR;
}

void FabricTable::RevertPendingFabricData() { mPending = {}; }

CHIP_ERROR FabricTable::Delete(FabricIndex fabricIndex)
{
    Slot *slot = nullptr;
    for (Slot &s : mFabrics)
        if (s.used && s.info.fabricIndex == fabricIndex) slot = &s;
    if (slot == nullptr || mStorage == nullptr) return CHIP_ERROR_INVALID_ARGUMENT;
    // Told while the slot is still filled, so a delegate can look the fabric up one last time.
    for (Delegate *d = mDelegates; d;) {
        Delegate *next = d->next;
        d->FabricWillBeRemoved(*this, fabricIndex);
        d = next;
    }
    slot->used = false;
    slot->info = {};
    char key[16];
    fabric_key(key, fabricIndex);
    (void)mStorage->SyncDeleteKeyValue(key);
    IndexRecord record = {};
    record.next = mNextIndex;
    size_t n = 0;
    for (const Slot &s : mFabrics)
        if (s.used) record.indices[n++] = s.info.fabricIndex;
    // A failed write is returned but does not stop the removal: the slot is already empty and the
    // delegates are still told.
    CHIP_ERROR err = mStorage->SyncSetKeyValue(kIndexKey, &record, sizeof(record));
    for (Delegate *d = mDelegates; d;) {
        Delegate *next = d->next;
        d->OnFabricRemoved(*this, fabricIndex);
        d = next;
    }
    return err;
}

void FabricTable::DeleteAllFabrics()
{
    RevertPendingFabricData();
    for (Slot &s : mFabrics)
        if (s.used) (void)Delete(s.info.fabricIndex);
}

} // namespace chip
