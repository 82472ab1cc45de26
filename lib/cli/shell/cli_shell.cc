#include "cli_shell.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cli_ansi.h"
#include "cli_shell_completions.h"
#include "cli_shell_line.h"
#include "core/check.h"
#include "core/event_loop.h"
#include "core/event_loop_timer.h"
#include "core/log.h"
#include "core/message_queue.h"
#include "core/semaphore.h"
#include "core/thread.h"

#define TAG "CliShell"

#define CLI_SHELL_STACK_SIZE 4096
#define CLI_SHELL_API_QUEUE_SIZE 4
/* A lone ESC becomes the Esc key after this much silence. */
#define CLI_SHELL_ANSI_TIMEOUT_MS 10

typedef enum : uint8_t {
    CliShellApiRequestTypeNotification = 0,
} CliShellApiRequestType;

/* A request to the session from another thread; the poster waits on
 * `api_lock`, which the session releases once the request is done. */
typedef struct {
    CliShellApiRequestType type;
    VetuSemaphore *api_lock;
    VetuString *text; /* Notification */
} CliShellApiRequest;

enum { CliShellComponentCompletions = 0, CliShellComponentLine = 1, CliShellComponentCount = 2 };

struct CliShell {
    CliShellMotd motd;
    void *callback_context;
    bool free_pipe_on_exit;
    CliRegistry *registries[2];
    CliCommandExternalConfig *ext_config;
    VetuThread *thread;
    const char *prompt;
    VetuMessageQueue *api_queue;
    VetuEventLoop *event_loop;
    CliAnsiParser *ansi_parser;
    VetuEventLoopTimer *ansi_parsing_timer;
    void *components[CliShellComponentCount];
    PipeSide *pipe;
};

/* What a command thread is given. */
typedef struct {
    CliRegistryCommand command;
    PipeSide *pipe;
    VetuString *args;
} CliCommandThreadContext;

static const CliShellKeyComboSet *const cli_shell_component_key_combo_sets[CliShellComponentCount] = {
    &cli_shell_completions_key_combo_set,
    &cli_shell_line_key_combo_set,
};

static int32_t cli_shell_thread(void *context);

extern "C" CliShell *cli_shell_alloc(CliShellMotd motd, void *context, PipeSide *pipe, CliRegistry *registry,
                                     CliCommandExternalConfig *ext_config)
{
    vetu_check(motd);
    vetu_check(pipe);
    vetu_check(registry);
    CliShell *shell = (CliShell *)calloc(1, sizeof(CliShell));
    shell->motd = motd;
    shell->callback_context = context;
    shell->pipe = pipe;
    shell->registries[0] = registry;
    shell->ext_config = ext_config;
    shell->api_queue = vetu_message_queue_alloc(CLI_SHELL_API_QUEUE_SIZE, sizeof(CliShellApiRequest));
    shell->thread = vetu_thread_alloc_ex("CliShell", CLI_SHELL_STACK_SIZE, cli_shell_thread, shell);
    return shell;
}

extern "C" void cli_shell_free(CliShell *shell)
{
    vetu_check(shell);
    vetu_message_queue_free(shell->api_queue);
    vetu_thread_free(shell->thread);
    free(shell);
}

extern "C" void cli_shell_set_prompt(CliShell *shell, const char *prompt)
{
    vetu_check(shell);
    vetu_check(vetu_thread_get_state(shell->thread) == VetuThreadStateStopped);
    shell->prompt = prompt;
}

extern "C" void cli_shell_free_pipe_on_exit(CliShell *shell)
{
    vetu_check(shell);
    vetu_check(vetu_thread_get_state(shell->thread) == VetuThreadStateStopped);
    shell->free_pipe_on_exit = true;
}

extern "C" void cli_shell_start(CliShell *shell) { vetu_thread_start(shell->thread); }

extern "C" void cli_shell_join(CliShell *shell) { vetu_thread_join(shell->thread); }

extern "C" const char *cli_shell_get_prompt(CliShell *shell) { return shell->prompt; }

/* ---- input ---- */

static void cli_shell_process_parser_result(CliShell *shell, CliAnsiParserResult result)
{
    if (!result.is_done || result.result.key == CliKeyUnrecognized) return;
    CliKeyCombo combo = result.result;
    for (size_t c = 0; c < CliShellComponentCount; c++) {
        const CliShellKeyComboSet *set = cli_shell_component_key_combo_sets[c];
        void *component = shell->components[c];
        for (size_t i = 0; i < set->count; i++) {
            const CliShellKeyComboRecord *record = &set->records[i];
            if (record->combo.modifiers != combo.modifiers || record->combo.key != combo.key) continue;
            if (record->action(combo, component)) return;
        }
        if (set->fallback && set->fallback(combo, component)) return;
    }
}

static void cli_shell_data_available(PipeSide *pipe, void *context)
{
    CliShell *shell = (CliShell *)context;
    vetu_event_loop_timer_start(shell->ansi_parsing_timer, CLI_SHELL_ANSI_TIMEOUT_MS);
    char c = 0;
    vetu_check(vetu_thread_stdin_read(&c, 1, 0) == 1);
    cli_shell_process_parser_result(shell, cli_ansi_parser_feed(shell->ansi_parser, c));
}

static void cli_shell_timer_expired(void *context)
{
    CliShell *shell = (CliShell *)context;
    cli_shell_process_parser_result(shell, cli_ansi_parser_feed_timeout(shell->ansi_parser));
}

static void cli_shell_pipe_broken(PipeSide *pipe, void *context)
{
    CliShell *shell = (CliShell *)context;
    /* Input still waiting is handled first; the level-triggered callback
     * comes again once it is gone. */
    if (pipe_bytes_available(pipe) == 0) vetu_event_loop_stop(shell->event_loop);
}

static void cli_shell_install_pipe(CliShell *shell)
{
    pipe_install_as_stdio(shell->pipe);
    pipe_attach_to_event_loop(shell->pipe, shell->event_loop);
    pipe_set_callback_context(shell->pipe, shell);
    pipe_set_data_arrived_callback(shell->pipe, cli_shell_data_available, (VetuEventLoopEvent)0);
    pipe_set_broken_callback(shell->pipe, cli_shell_pipe_broken, (VetuEventLoopEvent)0);
}

static void cli_shell_detach_pipe(CliShell *shell)
{
    pipe_detach_from_event_loop(shell->pipe);
    vetu_thread_set_stdout_callback(nullptr, nullptr);
    vetu_thread_set_stdin_callback(nullptr, nullptr);
}

/* ---- requests from other threads ---- */

static void cli_shell_print_notification(CliShell *shell, const VetuString *text)
{
    const char *prompt = shell->prompt ? shell->prompt : "notification";
    printf("\033[1G");
    const char *at = vetu_string_get_cstr(text);
    for (;;) {
        const char *end = strstr(at, "\r\n");
        int length = end ? (int)(end - at) : (int)strlen(at);
        printf("\033[96m[%s]\033[0m %.*s\033[0m\033[0K\r\n", prompt, length, at);
        if (!end) break;
        at = end + 2;
    }
    cli_shell_line_full_rerender((CliShellLine *)shell->components[CliShellComponentLine]);
    cli_shell_completions_full_rerender((CliShellCompletions *)shell->components[CliShellComponentCompletions]);
}

static void cli_shell_api_request(VetuEventLoopObject *object, void *context)
{
    CliShell *shell = (CliShell *)context;
    CliShellApiRequest request;
    vetu_check(vetu_message_queue_get(shell->api_queue, &request, 0) == VetuStatusOk);
    if (request.type == CliShellApiRequestTypeNotification) cli_shell_print_notification(shell, request.text);
    if (request.api_lock) vetu_semaphore_release(request.api_lock);
}

/* ---- commands ---- */

static int32_t cli_command_thread(void *context)
{
    CliCommandThreadContext *run = (CliCommandThreadContext *)context;
    if (!(run->command.flags & CliCommandFlagDontAttachStdio)) pipe_install_as_stdio(run->pipe);
    run->command.execute_callback(run->pipe, run->args, run->command.context);
    fflush(stdout);
    return 0;
}

static bool cli_shell_find_command(CliShell *shell, const VetuString *name, CliRegistryCommand *command)
{
    /* The built-ins exist while the session runs. */
    for (size_t i = 0; i < 2; i++) {
        if (shell->registries[i] && cli_registry_get_command(shell->registries[i], name, command)) return true;
    }
    return false;
}

extern "C" void cli_shell_execute_command(CliShell *shell, VetuString *line)
{
    VetuString *name = vetu_string_alloc();
    VetuString *args = vetu_string_alloc();
    size_t space = vetu_string_search_char(line, ' ', 0);
    if (space == VETU_STRING_FAILURE) {
        vetu_string_set(name, line);
    } else {
        vetu_string_set_n(name, line, 0, space);
        vetu_string_set_n(args, line, space + 1, vetu_string_size(line) - space - 1);
    }

    CliRegistryCommand command;
    if (!cli_shell_find_command(shell, name, &command)) {
        printf("\033[31mcould not find command `%s`, try `help`\033[0m", vetu_string_get_cstr(name));
    } else if (command.run_semaphore && vetu_semaphore_acquire(command.run_semaphore, 0) != VetuStatusOk) {
        printf("\033[31mcommand `%s` can only be run once, try closing other instances of the CLI shell\033[0m",
               vetu_string_get_cstr(name));
    } else {
        if (command.flags & CliCommandFlagUseShellThread) {
            command.execute_callback(shell->pipe, args, command.context);
        } else {
            fflush(stdout);
            cli_shell_detach_pipe(shell);
            CliCommandThreadContext run = {command, shell->pipe, args};
            VetuThread *thread =
                vetu_thread_alloc_ex(vetu_string_get_cstr(name), command.stack_depth, cli_command_thread, &run);
            vetu_thread_start(thread);
            vetu_thread_join(thread);
            vetu_thread_free(thread);
            cli_shell_install_pipe(shell);
        }
        if (command.run_semaphore) vetu_semaphore_release(command.run_semaphore);
    }
    vetu_string_free(name);
    vetu_string_free(args);
}

extern "C" void cli_command_help(PipeSide *pipe, VetuString *args, void *context)
{
    CliShell *shell = (CliShell *)context;
    printf("Available commands:\r\n\033[32m");
    size_t shown = 0;
    for (size_t r = 0; r < 2; r++) {
        CliRegistry *registry = shell->registries[r];
        cli_registry_lock(registry);
        CliCommandDict *commands = cli_registry_get_commands(registry);
        for (size_t i = 0; i < cli_command_dict_size(commands); i++) {
            printf("%-30s", vetu_string_get_cstr(cli_command_dict_name_at(commands, i)));
            if (++shown % 3 == 0) printf("\r\n");
        }
        cli_registry_unlock(registry);
    }
    printf("\033[0m\r\nFind out more: " CLI_SHELL_DOCUMENTATION_LINK);
}

extern "C" void cli_command_exit(PipeSide *pipe, VetuString *args, void *context)
{
    CliShell *shell = (CliShell *)context;
    cli_shell_line_set_about_to_exit((CliShellLine *)shell->components[CliShellComponentLine]);
    vetu_event_loop_stop(shell->event_loop);
}

/* ---- the session thread ---- */

static void cli_shell_init(CliShell *shell)
{
    CliRegistry *builtins = cli_registry_alloc();
    cli_registry_add_command(builtins, "help", CliCommandFlagUseShellThread, cli_command_help, shell);
    cli_registry_add_command(builtins, "?", CliCommandFlagUseShellThread, cli_command_help, shell);
    cli_registry_add_command(builtins, "exit", CliCommandFlagUseShellThread, cli_command_exit, shell);
    shell->registries[1] = builtins;

    CliShellLine *line = cli_shell_line_alloc(shell);
    shell->components[CliShellComponentLine] = line;
    shell->components[CliShellComponentCompletions] = cli_shell_completions_alloc(shell->registries, shell, line);
    shell->ansi_parser = cli_ansi_parser_alloc();
    shell->event_loop = vetu_event_loop_alloc();
    shell->ansi_parsing_timer =
        vetu_event_loop_timer_alloc(shell->event_loop, cli_shell_timer_expired, VetuEventLoopTimerTypeOnce, shell);
    vetu_event_loop_subscribe_message_queue(shell->event_loop, shell->api_queue, VetuEventLoopEventIn,
                                            cli_shell_api_request, shell);
    cli_shell_install_pipe(shell);
}

static void cli_shell_deinit(CliShell *shell)
{
    vetu_event_loop_unsubscribe(shell->event_loop, shell->api_queue);
    cli_shell_completions_free((CliShellCompletions *)shell->components[CliShellComponentCompletions]);
    cli_shell_line_free((CliShellLine *)shell->components[CliShellComponentLine]);
    cli_shell_detach_pipe(shell);
    vetu_event_loop_timer_free(shell->ansi_parsing_timer);
    vetu_event_loop_free(shell->event_loop);
    cli_ansi_parser_free(shell->ansi_parser);
    cli_registry_free(shell->registries[1]);
    shell->registries[1] = nullptr;
    if (shell->free_pipe_on_exit) pipe_free(shell->pipe);
}

static int32_t cli_shell_thread(void *context)
{
    CliShell *shell = (CliShell *)context;
    if (pipe_state(shell->pipe) == PipeStateBroken) {
        if (shell->free_pipe_on_exit) pipe_free(shell->pipe);
        return 0;
    }
    cli_shell_init(shell);
    VETU_LOG_D(TAG, "Started");
    shell->motd(shell->callback_context);
    cli_shell_line_prompt((CliShellLine *)shell->components[CliShellComponentLine]);
    vetu_event_loop_run(shell->event_loop);
    VETU_LOG_D(TAG, "Stopped");
    cli_shell_deinit(shell);
    return 0;
}
