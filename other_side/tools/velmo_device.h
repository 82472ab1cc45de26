#pragma once
/* velmo's commands for the device's own services (velmo_device.cc): its
 * input events, its status light, its power and its chip information. */
#include <cstdio>

namespace velmo_tool {

void device_usage(FILE *f);
/* argv[0] is "input", "light", "power" or "info". */
int cmd_device(int argc, char **argv);
/* Whether `name` is one of those commands. */
bool is_device_command(const char *name);

} // namespace velmo_tool
