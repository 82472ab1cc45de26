#pragma once
/* velmo's key-store and TLS commands (velmo_keys.cc): usage texts and entries. */
#include <cstdio>

namespace velmo_tool {

void crypto_usage(FILE *f);
void tls_usage(FILE *f);
/* argv[0] is "crypto" or "tls". */
int cmd_crypto(int argc, char **argv);
int cmd_tls(int argc, char **argv);

} // namespace velmo_tool
