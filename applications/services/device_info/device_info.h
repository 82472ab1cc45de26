#pragma once
/*
 * The device-information registry: key/value facts from every registered
 * source (segment), handed in registration order to one print callback as
 * one list whose last entry alone is marked last. Record "device_info".
 */
#include <stdbool.h>

#include "property.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_DEVICE_INFO "device_info"

typedef struct DeviceInfo DeviceInfo;

/* A segment: reports its entries through `print_callback(key, value, last,
 * print_context)` with keys joined by `separator`. */
typedef void (*DeviceInfoCallback)(PropertyValueCallback print_callback, char separator, void *context,
                                   void *print_context);

DeviceInfo *device_info_alloc(void);
/* Appends a segment. A segment's callback must not register segments. */
void device_info_register_segment(DeviceInfo *dev_info, DeviceInfoCallback callback, void *context);
/* Runs every segment in order, in the calling thread. */
void device_info_query(DeviceInfo *dev_info, PropertyValueCallback print_callback, char separator, void *print_context);

/* The board tree's segment. */
void vetu_hal_adapter_for_device_info(PropertyValueCallback print_callback, char separator, void *info_context,
                                      void *print_context);

void device_info_on_system_start(void);

#ifdef __cplusplus
}
#endif
