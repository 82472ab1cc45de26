#pragma once
/*
 * A shell session: one interactive command line on one side of a pipe, in
 * a thread "CliShell" of its own. Terminal bytes from the pipe become keys
 * for the completion and the line editor; an entered line runs the command
 * of that name from the global registry (or the session's built-ins help,
 * ? and exit) in a thread named after it, with the pipe as its standard
 * input and output, while the session waits.
 *
 * The session ends on `exit`, Ctrl-D, or a broken pipe once no input is
 * left. Its owner joins and frees it.
 */
#include <stdbool.h>

#include "cli_registry.h"
#include "cli_shell_component.h"
#include "core/base.h"
#include "pipe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Where a person reads about the shell (help, the banner). */
#define CLI_SHELL_DOCUMENTATION_LINK "the firmware's README, section \"The device's shell\""

/* Prints the banner at the start of the session. */
typedef void (*CliShellMotd)(void *context);

/* An external-command configuration; no session of this system has one. */
typedef struct CliCommandExternalConfig CliCommandExternalConfig;

/* Creates the session and its thread, not started. `motd`, `pipe` and
 * `registry` are required. */
CliShell *cli_shell_alloc(CliShellMotd motd, void *context, PipeSide *pipe, CliRegistry *registry,
                          CliCommandExternalConfig *ext_config);
/* After the thread has ended (cli_shell_join). */
void cli_shell_free(CliShell *shell);

/* Before the start only. The prompt is not copied. */
void cli_shell_set_prompt(CliShell *shell, const char *prompt);
/* Before the start only: the session frees its pipe side when it ends. */
void cli_shell_free_pipe_on_exit(CliShell *shell);

void cli_shell_start(CliShell *shell);
void cli_shell_join(CliShell *shell);

/* The built-ins, with the session as context. */
void cli_command_help(PipeSide *pipe, VetuString *args, void *context);
void cli_command_exit(PipeSide *pipe, VetuString *args, void *context);

#ifdef __cplusplus
}
#endif
