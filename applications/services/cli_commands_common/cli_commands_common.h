#pragma once
/* The system commands of the shell: log, free, free_blocks, top, uptime,
 * echo. Each runs in its own thread with the session's pipe as its
 * standard input and output. */
#include "cli_registry.h"

#ifdef __cplusplus
extern "C" {
#endif

void cli_command_log(PipeSide *pipe, VetuString *args, void *context);
void cli_command_free(PipeSide *pipe, VetuString *args, void *context);
void cli_command_free_blocks(PipeSide *pipe, VetuString *args, void *context);
void cli_command_top(PipeSide *pipe, VetuString *args, void *context);
void cli_command_uptime(PipeSide *pipe, VetuString *args, void *context);
void cli_command_echo(PipeSide *pipe, VetuString *args, void *context);

#ifdef __cplusplus
}
#endif
