#pragma once
/*
 * Command registry: command names mapped to the function that runs them and
 * to how they run. One global registry (record "cli") and one small registry
 * per shell session for its built-ins. A recursive mutex guards each
 * registry; a caller that walks all commands holds the lock for the walk.
 *
 * The dictionary iterates in a stable order: registration order, where a
 * replaced name keeps its place.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "core/mutex.h"
#include "core/semaphore.h"
#include "core/string.h"
#include "pipe.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*CliCommandExecuteCallback)(PipeSide *pipe, VetuString *args, void *context);

typedef enum : uint8_t {
    CliCommandFlagDefault = 0,
    CliCommandFlagParallelUnsafe = (1 << 0),
    CliCommandFlagInsomniaSafe = (1 << 1),
    CliCommandFlagDontAttachStdio = (1 << 2),
    CliCommandFlagUseShellThread = (1 << 3),
    CliCommandFlagExclusive = (1 << 4),
    CliCommandFlagExternal = (1 << 5),
} CliCommandFlag;

typedef struct {
    void *context;
    CliCommandExecuteCallback execute_callback;
    CliCommandFlag flags;
    size_t stack_depth;
    VetuSemaphore *run_semaphore; /* Exclusive commands only */
} CliRegistryCommand;

/* Name (exact match) to command record. */
typedef struct CliCommandDict CliCommandDict;

typedef struct CliRegistry CliRegistry;

CliRegistry *cli_registry_alloc(void);
void cli_registry_free(CliRegistry *registry);

void cli_registry_add_command_ex(CliRegistry *registry, const char *name, CliCommandFlag flags,
                                 CliCommandExecuteCallback callback, void *context, size_t stack_size);
/* With a 4096-byte stack. */
void cli_registry_add_command(CliRegistry *registry, const char *name, CliCommandFlag flags,
                              CliCommandExecuteCallback callback, void *context);

/* Copies the record of `command` into `*result`; false when unknown. */
bool cli_registry_get_command(CliRegistry *registry, const VetuString *command, CliRegistryCommand *result);

void cli_registry_lock(CliRegistry *registry);
void cli_registry_unlock(CliRegistry *registry);
/* The dictionary, for walking it under the lock. */
CliCommandDict *cli_registry_get_commands(CliRegistry *registry);

/* Walking a dictionary: entries 0 to size - 1 in iteration order. */
size_t cli_command_dict_size(const CliCommandDict *dict);
const VetuString *cli_command_dict_name_at(const CliCommandDict *dict, size_t index);
const CliRegistryCommand *cli_command_dict_command_at(const CliCommandDict *dict, size_t index);

#ifdef __cplusplus
}
#endif
