#pragma once
/* The shell command `device_info`: every fact of the device-information
 * registry as "<key>: <value>", key parts joined with '_'. */
#include "cli_registry.h"

#ifdef __cplusplus
extern "C" {
#endif

void cli_command_device_info(PipeSide *pipe, VetuString *args, void *context);

#ifdef __cplusplus
}
#endif
