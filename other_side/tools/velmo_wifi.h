#pragma once
/* velmo's Wi-Fi commands (velmo_wifi.cc); the usage text and the entry. */
#include <cstdio>

namespace velmo_tool {

void wifi_usage(FILE *f);
/* argv[0] is "wifi". */
int cmd_wifi(int argc, char **argv);

} // namespace velmo_tool
