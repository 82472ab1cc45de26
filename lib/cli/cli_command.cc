#include "cli_command.h"

#include <stdio.h>

#include "core/check.h"
#include "core/thread.h"

extern "C" bool cli_is_pipe_broken_or_is_etx_next_char(PipeSide *side)
{
    if (pipe_state(side) == PipeStateBroken) return true;
    if (pipe_bytes_available(side) == 0) return false;
    char c = 0;
    if (vetu_thread_stdin_read(&c, 1, VetuWaitForever) != 1) return false;
    return c == 0x03;
}

extern "C" void cli_print_usage(const char *cmd, const char *usage, const char *arg)
{
    vetu_check(cmd);
    vetu_check(usage);
    if (arg) {
        printf("%s: illegal option -- %s\r\nusage: %s %s", cmd, arg, cmd, usage);
    } else {
        printf("usage: %s %s", cmd, usage);
    }
}
