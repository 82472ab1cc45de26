/*
 * The device-information registry: a list of segments under one mutex; a
 * query holds the mutex while every segment prints, so that the list does
 * not change under it.
 */
#include "device_info.h"

#include <stdlib.h>

#include "core/check.h"
#include "core/mutex.h"
#include "core/record.h"
#include "vetu_hal_info.h"

typedef struct {
    DeviceInfoCallback callback;
    void *context;
} DeviceInfoSegment;

struct DeviceInfo {
    VetuMutex *mutex;
    DeviceInfoSegment *segments;
    size_t count;
    size_t capacity;
};

typedef struct {
    PropertyValueCallback print_callback;
    void *print_context;
    bool is_last_segment;
} DeviceInfoFilterContext;

extern "C" DeviceInfo *device_info_alloc(void)
{
    DeviceInfo *dev_info = (DeviceInfo *)calloc(1, sizeof(DeviceInfo));
    dev_info->mutex = vetu_mutex_alloc(VetuMutexTypeNormal);
    return dev_info;
}

extern "C" void device_info_register_segment(DeviceInfo *dev_info, DeviceInfoCallback callback, void *context)
{
    vetu_check(dev_info);
    vetu_check(callback);
    vetu_check(vetu_mutex_acquire(dev_info->mutex, VetuWaitForever) == VetuStatusOk);
    if (dev_info->count == dev_info->capacity) {
        dev_info->capacity = dev_info->capacity ? dev_info->capacity * 2 : 2;
        dev_info->segments =
            (DeviceInfoSegment *)realloc(dev_info->segments, dev_info->capacity * sizeof(DeviceInfoSegment));
    }
    dev_info->segments[dev_info->count++] = DeviceInfoSegment {callback, context};
    vetu_check(vetu_mutex_release(dev_info->mutex) == VetuStatusOk);
}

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
    for (size_t i = 0; i < dev_info->count; i++) {
        DeviceInfoFilterContext filter = {print_callback, print_context, i + 1 == dev_info->count};
        dev_info->segments[i].callback(device_info_filter, separator, dev_info->segments[i].context, &filter);
    }
    vetu_check(vetu_mutex_release(dev_info->mutex) == VetuStatusOk);
}

extern "C" void vetu_hal_adapter_for_device_info(PropertyValueCallback print_callback, char separator,
                                                 void *info_context, void *print_context)
{
    (void)info_context;
    vetu_hal_info_get(print_callback, separator, print_context);
}

extern "C" void device_info_on_system_start(void)
{
    DeviceInfo *dev_info = device_info_alloc();
    device_info_register_segment(dev_info, vetu_hal_adapter_for_device_info, NULL);
    vetu_record_create(RECORD_DEVICE_INFO, dev_info);
}
