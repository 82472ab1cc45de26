#pragma once
/* velmo's Matter commands (velmo_matter.cc); the usage text and the entry. */
#include <cstdio>

namespace velmo_tool {

void matter_usage(FILE *f);
/* argv[0] is "matter". */
int cmd_matter(int argc, char **argv);

} // namespace velmo_tool
