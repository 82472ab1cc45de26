/* The board's crash hook and the C library's abort. */
#include <stdbool.h>

#include "core/check.h"
#include "vetu_hal_misc.h"

/* Every crash halts on this board, debugger attached or not, so that the
 * report stays on the log and the state can be inspected. */
extern "C" bool vetu_crash_handler(bool dap_debug)
{
    (void)dap_debug;
    return false;
}

extern "C" __attribute__((noreturn)) void abort(void) { vetu_crash("AbortHandler"); }
