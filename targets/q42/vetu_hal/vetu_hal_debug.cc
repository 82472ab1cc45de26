/* The debug port needs no enabling on this board. */
#include "vetu_hal_misc.h"

extern "C" void vetu_hal_debug_enable(void) { }
