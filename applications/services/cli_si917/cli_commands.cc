/*
 * Builds the shell's command registry once at start-up from a constant table. The start-up hook
 * allocates the registry, has each row registered in table order, and publishes the record last,
 * so whoever opens the record finds these commands already there.
 */
#include "cli_commands.h"

#include "cli_command_device_info.h"
#include "cli_commands_common.h"
#include "core/record.h"
#include "crypto.h"
#include "netstat_cli.h"

// Rows are positional: callback, name, stack size, flags. A row's order here is its registration
// order.
const MorvaneInternalCommandApplication MORVANE_CLI_COMMANDS[] = {
    {cli_command_log, "log", 2048, CliCommandFlagDefault},
    {cli_command_free, "free", 2048, CliCommandFlagDefault},
    {netstat_cli_command_entry, "netstat", 2048, CliCommandFlagDefault},
    {cli_command_top, "top", 2048, CliCommandFlagDefault},
    {cli_command_free_blocks, "free_blocks", 2048, CliCommandFlagDefault},
    {crypto_command, "crypto", 4096, CliCommandFlagDefault},
    {cli_command_device_info, "device_info", 2048, CliCommandFlagDefault},
    {cli_command_uptime, "uptime", 2048, CliCommandFlagDefault},
    {cli_command_echo, "echo", 2048, CliCommandFlagDefault},
};

// Must stay beside the table: the header declares the array without a size, so sizeof works only
// here.
const size_t MORVANE_CLI_COMMANDS_COUNT = sizeof(MORVANE_CLI_COMMANDS) / sizeof(MORVANE_CLI_COMMANDS[0]);

extern "C" void cli_commands_init(CliRegistry *registry)
{
    for (size_t i = 0; i < MORVANE_CLI_COMMANDS_COUNT; i++) {
        const MorvaneInternalCommandApplication *row = &MORVANE_CLI_COMMANDS[i];
        cli_registry_add_command_ex(registry, row->name, row->flags, row->callback, nullptr, row->stack_size);
    }
}

extern "C" void cli_on_system_start(void)
{
    CliRegistry *registry = cli_registry_alloc();
    cli_commands_init(registry);
    vetu_record_create(RECORD_CLI, registry);
}
