#pragma once
/* velmo's BLE commands (velmo_ble.cc); the usage text and the entry. */
#include <cstdio>

namespace velmo_tool {

void ble_usage(FILE *f);
/* argv[0] is "ble". */
int cmd_ble(int argc, char **argv);

} // namespace velmo_tool
