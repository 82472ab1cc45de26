#pragma once
/* The registry's entries, for the core's own modules and tests. */
#include <stdbool.h>
#include <stdint.h>

#include "core/event_flag.h"
#include "core/record.h"
#include "core/thread.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    VetuRecordFlagReady = 1,    /* set on create, never cleared */
    VetuRecordFlagReleased = 2, /* set when the pending count drops to 0 */
} VetuRecordFlag;

typedef struct {
    VetuThreadId owner;   /* the creator; NULL while the name is only awaited */
    VetuEventFlag *flags; /* VetuRecordFlag bits */
    void *data;           /* NULL until created */
    uint16_t holders_count;
    uint16_t pending_count;
    uint16_t waiting_count;
} VetuRecordData;

/* A copy of the entry of `name`, taken under the registry lock; false when
 * the registry has no entry of that name. */
bool vetu_record_get_data_copy(const char *name, VetuRecordData *out);

#ifdef __cplusplus
}
#endif
