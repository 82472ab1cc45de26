/*
 * Keeps a growing array of segment callbacks and walks it on each query. Registration and query
 * take the same mutex, so the array cannot move or grow during a walk. A query puts a filter
 * between each segment and the caller's callback, because a segment knows only its own last entry,
 * not whether other segments follow.
 */
#include "device_info.h"

#include <stdlib.h>

#include "core/check.h"
#include "core/mutex.h"

typedef struct {
    DeviceInfoCallback callback;
    void *context;
} DeviceInfoSegment;

struct DeviceInfo {
    VetuMutex *mutex;
    DeviceInfoSegment *segments;
    size_t size;
    size_t capacity;
};

typedef struct {
    PropertyValueCallback print_callback;
    void *print_context;
    bool is_last_segment;
} DeviceInfoFilterContext;

extern "C" DeviceInfo *device_info_alloc(void)
{
    // Zeroed memory is the empty registry: no segments, size and capacity 0.
    DeviceInfo *dev_info = (DeviceInfo *)calloc(1, sizeof(DeviceInfo));
    dev_info->mutex = vetu_mutex_alloc(VetuMutexTypeNormal);
    return dev_info;
}

extern "C" void device_info_register_segment(DeviceInfo *dev_info, DeviceInfoCallback callback, void *context)
{
    vetu_check(dev_info);
    vetu_check(callback);
    vetu_check(vetu_mutex_acquire(dev_info->mutex, VetuWaitForever) == VetuStatusOk);
    if (dev_info->size == dev_info->capacity) {
        // Capacity goes 0, 4, 8, 16: the fifth registration finds size 4 equal to capacity 4 and
        // doubles it.
        dev_info->capacity = dev_info->capacity ? dev_info->capacity * 2 : 4;
        dev_info->segments =
            (DeviceInfoSegment *)realloc(dev_info->segments, dev_info->capacity * sizeof(DeviceInfoSegment));
    }
    dev_info->segments[dev_info->size++] = {callback, context};
    vetu_check(vetu_mutex_release(dev_info->mutex) == VetuStatusOk);
}

/* Only the last segment's last entry stays marked last. */
static void device_info_filter(const char *key, const char *value, bool last_in_segment, void *context)
{
    DeviceInfoFilterContext *filter = (DeviceInfoFilterContext *)context;
    filter->print_callback(key, value, filter->is_last_segment && last_in_segment, filter->print_context);
}

extern "C" void device_info_query(DeviceInfo *dev_info, PropertyValueCallback print_callback, char separator,
                                  void *print_context)
{
    vetu_check(dev_info);
    vetu_check(print_callback);
    vetu_check(vetu_mutex_acquire(dev_info->mutex, VetuWaitForever) == VetuStatusOk);
    for (size_t i = 0; i < dev_info->size; i++) {
        // With three segments only i = 2 sets the flag. The filter lives on this stack frame, so a
        // segment must report its entries before it returns.
        DeviceInfoFilterContext filter = {print_callback, print_context, i + 1 == dev_info->size};
        // Runs with the mutex held: neither the segment nor the print callback may register or
        // query on this registry.
        dev_info->segments[i].callback(device_info_filter, separator, dev_info->segments[i].context, &filter);
    }
    vetu_check(vetu_mutex_release(dev_info->mutex) == VetuStatusOk);
}
