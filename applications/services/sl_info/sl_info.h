#pragma once
/* The chip-information reporter: once per boot, every entry of the device
 * information tree to the other side on the SlInfo channel. */
#include <stdbool.h>

#include "intercom.h"

#ifdef __cplusplus
extern "C" {
#endif

void sl_info_on_system_start(void);
void sl_info_send_data(IntercomChannel *info_channel);
/* The tree's per-entry callback; `context` is the channel. */
void sl_info_property_callback(const char *key, const char *value, bool last, void *context);

#ifdef __cplusplus
}
#endif
