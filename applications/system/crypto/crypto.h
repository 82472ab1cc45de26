#pragma once
/*
 * The shell command `crypto`: the provisioning and service tool for the key
 * store in the network processor's flash. It lists, reads, writes,
 * generates and erases items, dumps the raw store and switches the store
 * between read-only and read-write. Every operation ends in "RET: 0" or
 * "RET: 1".
 *
 * Key bytes (read, dump) go to the session's standard output only, the
 * trusted peer that opened the shell; nothing of a key reaches the log.
 */
#include "cli_registry.h"

#ifdef __cplusplus
extern "C" {
#endif

void crypto_command(PipeSide *pipe, VetuString *args, void *context);

#ifdef __cplusplus
}
#endif
