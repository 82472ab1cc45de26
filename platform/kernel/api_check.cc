/* Compiles the kernel's interface for the chip: the firmware includes these
 * headers in both builds. */
#include "FreeRTOS.h"
#include "event_groups.h"
#include "queue.h"
#include "semphr.h"
#include "stream_buffer.h"
#include "task.h"
#include "timers.h"

static_assert(sizeof(TickType_t) == 4, "32-bit ticks");
static_assert(sizeof(void *) == 4, "a 32-bit core");
