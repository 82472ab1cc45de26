#include "cli_registry.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"

namespace {

struct CliCommandDictEntry {
    VetuString *name;
    CliRegistryCommand command;
};

} // namespace

/* The registries hold a handful of commands: a flat array in registration
 * order gives the stable walk the help listing and completion show. */
struct CliCommandDict {
    CliCommandDictEntry *entries;
    size_t size;
    size_t capacity;
};

struct CliRegistry {
    CliCommandDict commands;
    VetuMutex *mutex;
};

static void cli_command_dict_entry_clear(CliCommandDictEntry *entry)
{
    vetu_string_free(entry->name);
    if (entry->command.run_semaphore) vetu_semaphore_free(entry->command.run_semaphore);
}

static CliCommandDictEntry *cli_command_dict_find(const CliCommandDict *dict, const char *name)
{
    for (size_t i = 0; i < dict->size; i++) {
        if (vetu_string_equal_str(dict->entries[i].name, name)) return &dict->entries[i];
    }
    return nullptr;
}

static void cli_command_dict_put(CliCommandDict *dict, const char *name, const CliRegistryCommand *command)
{
    CliCommandDictEntry *entry = cli_command_dict_find(dict, name);
    if (entry) {
        /* The replaced record's semaphore goes with it. */
        if (entry->command.run_semaphore) vetu_semaphore_free(entry->command.run_semaphore);
        entry->command = *command;
        return;
    }
    if (dict->size == dict->capacity) {
        size_t capacity = dict->capacity ? dict->capacity * 2 : 16;
        dict->entries = (CliCommandDictEntry *)realloc(dict->entries, capacity * sizeof(CliCommandDictEntry));
        dict->capacity = capacity;
    }
    dict->entries[dict->size].name = vetu_string_alloc_set_str(name);
    dict->entries[dict->size].command = *command;
    dict->size++;
}

static void cli_command_dict_clear(CliCommandDict *dict)
{
    for (size_t i = 0; i < dict->size; i++) cli_command_dict_entry_clear(&dict->entries[i]);
    free(dict->entries);
    dict->entries = nullptr;
    dict->size = 0;
    dict->capacity = 0;
}

extern "C" size_t cli_command_dict_size(const CliCommandDict *dict)
{
    vetu_check(dict);
    return dict->size;
}

extern "C" const VetuString *cli_command_dict_name_at(const CliCommandDict *dict, size_t index)
{
    vetu_check(dict && index < dict->size);
    return dict->entries[index].name;
}

extern "C" const CliRegistryCommand *cli_command_dict_command_at(const CliCommandDict *dict, size_t index)
{
    vetu_check(dict && index < dict->size);
    return &dict->entries[index].command;
}

extern "C" CliRegistry *cli_registry_alloc(void)
{
    CliRegistry *registry = (CliRegistry *)malloc(sizeof(CliRegistry));
    registry->mutex = vetu_mutex_alloc(VetuMutexTypeRecursive);
    return registry;
}

extern "C" void cli_registry_free(CliRegistry *registry)
{
    vetu_check(registry);
    vetu_check(vetu_mutex_acquire(registry->mutex, VetuWaitForever) == VetuStatusOk);
    vetu_mutex_free(registry->mutex);
    cli_command_dict_clear(&registry->commands);
    free(registry);
}

extern "C" void cli_registry_add_command_ex(CliRegistry *registry, const char *name, CliCommandFlag flags,
                                            CliCommandExecuteCallback callback, void *context, size_t stack_size)
{
    vetu_check(registry);
    vetu_check(name);
    vetu_check(callback);
    vetu_check(!((flags & CliCommandFlagUseShellThread) && (flags & CliCommandFlagDontAttachStdio)));
    vetu_check(strchr(name, ' ') == nullptr);

    CliRegistryCommand command = {
        .context = context,
        .execute_callback = callback,
        .flags = flags,
        .stack_depth = stack_size,
        .run_semaphore = (flags & CliCommandFlagExclusive) ? vetu_semaphore_alloc(1, 1) : nullptr,
    };

    vetu_check(vetu_mutex_acquire(registry->mutex, VetuWaitForever) == VetuStatusOk);
    cli_command_dict_put(&registry->commands, name, &command);
    vetu_check(vetu_mutex_release(registry->mutex) == VetuStatusOk);
}

extern "C" void cli_registry_add_command(CliRegistry *registry, const char *name, CliCommandFlag flags,
                                         CliCommandExecuteCallback callback, void *context)
{
    cli_registry_add_command_ex(registry, name, flags, callback, context, 4096);
}

extern "C" bool cli_registry_get_command(CliRegistry *registry, const VetuString *command, CliRegistryCommand *result)
{
    vetu_check(registry);
    vetu_check(command);
    vetu_check(vetu_mutex_acquire(registry->mutex, VetuWaitForever) == VetuStatusOk);
    const CliCommandDictEntry *entry = cli_command_dict_find(&registry->commands, vetu_string_get_cstr(command));
    if (entry && result) *result = entry->command;
    vetu_check(vetu_mutex_release(registry->mutex) == VetuStatusOk);
    return entry != nullptr;
}

extern "C" void cli_registry_lock(CliRegistry *registry)
{
    vetu_check(registry);
    vetu_check(vetu_mutex_acquire(registry->mutex, VetuWaitForever) == VetuStatusOk);
}

extern "C" void cli_registry_unlock(CliRegistry *registry)
{
    vetu_check(registry);
    vetu_check(vetu_mutex_release(registry->mutex) == VetuStatusOk);
}

extern "C" CliCommandDict *cli_registry_get_commands(CliRegistry *registry)
{
    vetu_check(registry);
    return &registry->commands;
}
