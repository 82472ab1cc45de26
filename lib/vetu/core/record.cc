/*
 * The record registry: a mutex and a dictionary from name to entry. An
 * entry is made by whichever comes first, the creator or an opener, and
 * stays at its address for ever: openers wait on the entry's event flag
 * outside the registry lock, holding a pointer to it.
 */
#include "core/record.h"

#include <stdlib.h>

#include "core/check.h"
#include "core/event_flag.h"
#include "core/kernel.h"
#include "core/mutex.h"
#include "core/record_i.h"
#include "core/thread.h"
#include "vetu_name_dict.h"

namespace {

constexpr uint16_t kCountMax = 0xFFFF;

} // namespace

struct VetuRecord {
    VetuMutex *mutex;
    VetuNameDict *records; /* name -> VetuRecordData */
};

static VetuRecord *vetu_record = NULL;

static void vetu_record_lock(void)
{
    vetu_check(vetu_mutex_acquire(vetu_record->mutex, VetuWaitForever) == VetuStatusOk);
}

static void vetu_record_unlock(void) { vetu_check(vetu_mutex_release(vetu_record->mutex) == VetuStatusOk); }

static VetuRecordData *vetu_record_get(const char *name)
{
    return (VetuRecordData *)vetu_name_dict_get(vetu_record->records, name);
}

static VetuRecordData *vetu_record_put(const char *name, const VetuRecordData *data)
{
    return (VetuRecordData *)vetu_name_dict_put(vetu_record->records, name, data);
}

static void vetu_record_data_create(VetuRecordData *data)
{
    data->owner = NULL;
    data->flags = vetu_event_flag_alloc();
    data->data = NULL;
    data->holders_count = 0;
    data->pending_count = 0;
    data->waiting_count = 0;
}

/* Under the lock. */
static VetuRecordData *vetu_record_data_get_or_create(const char *name)
{
    VetuRecordData *entry = vetu_record_get(name);
    if (entry == NULL) {
        VetuRecordData data;
        vetu_record_data_create(&data);
        entry = vetu_record_put(name, &data);
    }
    return entry;
}

static void vetu_record_data_increment_count(VetuRecordData *entry)
{
    vetu_check(entry->holders_count < kCountMax);
    entry->holders_count++;
}

static void vetu_record_data_increment_waiting_count(VetuRecordData *entry)
{
    vetu_check(entry->waiting_count < kCountMax);
    entry->waiting_count++;
}

static void vetu_record_data_decrement_waiting_count(VetuRecordData *entry)
{
    if (entry->waiting_count == 0) vetu_crash("Waiting count mismatch");
    entry->waiting_count--;
}

static void vetu_record_data_decrement_count(VetuRecordData *entry)
{
    if (entry->pending_count != 0) {
        entry->pending_count--;
        if (entry->pending_count == 0) vetu_event_flag_set(entry->flags, VetuRecordFlagReleased);
    } else if (entry->holders_count != 0) {
        entry->holders_count--;
    } else {
        vetu_crash("Closed more times than opened");
    }
}

/* What is left of `timeout` after the ticks elapsed since `start`. */
static VetuWait vetu_record_calc_ready_timeout(uint32_t start, VetuWait timeout)
{
    if (timeout == VetuWaitForever) return VetuWaitForever;
    uint32_t elapsed = vetu_get_tick() - start;
    return elapsed >= timeout ? 0 : timeout - elapsed;
}

/* True once the entry is Ready; false when the wait ran out. */
static bool vetu_record_data_wait_for_ready(VetuRecordData *entry, VetuWait timeout)
{
    uint32_t result = vetu_event_flag_wait(entry->flags, VetuRecordFlagReady, VetuFlagNoClear, timeout);
    if ((result & 0x80000000u) == 0) return (result & VetuRecordFlagReady) != 0;

    if (timeout == VetuWaitForever) vetu_crash(0);
    if (timeout == 0) {
        vetu_check(result == (uint32_t)VetuFlagErrorResource);
    } else {
        vetu_check(result == (uint32_t)VetuFlagErrorTimeout);
    }
    return false;
}

extern "C" void vetu_record_init(void)
{
    vetu_check(vetu_record == NULL);
    VetuRecord *registry = (VetuRecord *)malloc(sizeof(VetuRecord));
    registry->mutex = vetu_mutex_alloc(VetuMutexTypeNormal);
    registry->records = vetu_name_dict_alloc(sizeof(VetuRecordData));
    vetu_record = registry;
}

extern "C" void vetu_record_create(const char *name, void *data)
{
    vetu_check(vetu_record);
    vetu_check(name);
    vetu_check(data);

    vetu_record_lock();
    VetuRecordData *entry = vetu_record_data_get_or_create(name);
    vetu_check(entry->owner == NULL);
    vetu_check(entry->data == NULL);
    vetu_check(entry->pending_count == 0);
    entry->owner = vetu_thread_get_current_id();
    entry->data = data;
    vetu_event_flag_set(entry->flags, VetuRecordFlagReady);
    vetu_record_unlock();
}

extern "C" void *vetu_record_open_ex(const char *name, VetuWait timeout)
{
    vetu_check(vetu_record);
    vetu_check(name);

    uint32_t start = vetu_get_tick();
    vetu_record_lock();
    VetuRecordData *entry = vetu_record_data_get_or_create(name);
    vetu_record_data_increment_waiting_count(entry);
    vetu_record_unlock();

    void *result = NULL;
    for (;;) {
        VetuWait remaining = vetu_record_calc_ready_timeout(start, timeout);
        if (!vetu_record_data_wait_for_ready(entry, remaining)) break;

        vetu_record_lock();
        if (entry->data != NULL) {
            vetu_record_data_increment_count(entry);
            result = entry->data;
        }
        vetu_record_unlock();
        if (result != NULL) break;
    }

    vetu_record_lock();
    vetu_record_data_decrement_waiting_count(entry);
    vetu_record_unlock();
    return result;
}

extern "C" void *vetu_record_open(const char *name) { return vetu_record_open_ex(name, VetuWaitForever); }

extern "C" void vetu_record_close(const char *name)
{
    vetu_check(vetu_record);
    vetu_check(name);

    vetu_record_lock();
    VetuRecordData *entry = vetu_record_get(name);
    vetu_check(entry);
    vetu_record_data_decrement_count(entry);
    vetu_record_unlock();
}

extern "C" bool vetu_record_get_data_copy(const char *name, VetuRecordData *out)
{
    vetu_check(vetu_record);
    vetu_check(name);
    vetu_check(out);
    vetu_record_lock();
    VetuRecordData *entry = vetu_record_get(name);
    if (entry) *out = *entry;
    vetu_record_unlock();
    return entry != NULL;
}
