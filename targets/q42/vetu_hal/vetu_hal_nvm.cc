/* Boot mode and crash data kept across resets: this board keeps none. */
#include "vetu_hal_misc.h"

extern "C" VetuHalNvmBootMode vetu_hal_nvm_get_boot_mode(void) { return VetuHalRtcBootModeDummy; }

extern "C" void vetu_hal_nvm_set_fault_data(const char *value) { (void)value; }
