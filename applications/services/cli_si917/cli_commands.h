#pragma once
/*
 * The shell's command table, fixed at build time, and the start-up hook
 * that registers it into the global registry, published as record "cli".
 */
#include <stddef.h>

#include "cli_registry.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_CLI "cli"

typedef struct {
    CliCommandExecuteCallback callback;
    const char *name;
    size_t stack_size;
    CliCommandFlag flags;
} MorvaneInternalCommandApplication;

extern const MorvaneInternalCommandApplication MORVANE_CLI_COMMANDS[];
extern const size_t MORVANE_CLI_COMMANDS_COUNT;

/* Every row in order. */
void cli_commands_init(CliRegistry *registry);

/* The start-up hook. */
void cli_on_system_start(void);

#ifdef __cplusplus
}
#endif
