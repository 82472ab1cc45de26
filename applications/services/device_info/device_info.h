#pragma once
/*
 * The device-information registry: key/value facts from any number of
 * sources (segments), handed in registration order to one printing
 * callback, the very last entry marked last. Published as record
 * "device_info" by its start-up hook.
 */
#include <stdbool.h>

#include "property.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_DEVICE_INFO "device_info"

typedef struct DeviceInfo DeviceInfo;

/* A segment: reports its entries through `print_callback`, keys joined
 * with `separator`. */
typedef void (*DeviceInfoCallback)(PropertyValueCallback print_callback, char separator, void *info_context,
                                   void *print_context);

DeviceInfo *device_info_alloc(void);
void device_info_register_segment(DeviceInfo *dev_info, DeviceInfoCallback callback, void *context);
/* Every segment in order, under the registry's lock. */
void device_info_query(DeviceInfo *dev_info, PropertyValueCallback print_callback, char separator, void *print_context);

#ifdef __cplusplus
}
#endif
