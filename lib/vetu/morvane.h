#pragma once
/* The firmware's start-up step on thread "Init" and the version banner. */
#include "version.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Logs the banner of a version record, or "No build info for <target>". */
void morvane_print_version(const char *target, const Version *version);

/* The banner, the boot mode, every service and start-up hook, then
 * "Startup complete". */
void morvane_init(void);

/* Starts every service, then every start-up hook (the launcher). */
void morvane_init_services(void);

#ifdef __cplusplus
}
#endif
