/*
 * Prints the coloured banner and then, if version data exists, one line naming the firmware build.
 */
#include "cli_main_shell.h"

#include <stdio.h>

#include "cli_shell.h"
#include "version.h"

extern "C" void cli_main_motd(void *context)
{
    (void)context;
    printf("\033[38;2;255;130;0m\r\n");
    printf("\033[97mWelcome to Velmo \033[93m917\033[97m Command Line Interface!\r\n");
    printf("Read the manual: " CLI_SHELL_DOCUMENTATION_LINK "\r\n");
    // The closing reset returns the terminal to its default colours, so the version line and later
    // output are not tinted.
    printf("Run `help` or `?` to list available commands\r\n\r\n\033[0m");
    const Version *v = version_get();
    if (v) {
        printf("Firmware version: %s %s (%s%s built on %s)\r\n", version_get_gitbranch(v), version_get_version(v),
               version_get_githash(v), version_get_dirty_flag(v) ? "-dirty" : "", version_get_builddate(v));
    }
}
