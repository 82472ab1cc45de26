#pragma once
/* velmo shell (velmo_shell.cc): the device's shell in this terminal. */
#include <cstdio>

namespace velmo_tool {

void shell_usage(FILE *f);
/* argv[0] is "shell". */
int cmd_shell(int argc, char **argv);

} // namespace velmo_tool
