/* The firmware's start-up step on thread "Init". */
#include "morvane.h"

#include "core/log.h"
#include "version.h"
#include "vetu_hal_misc.h"

#define TAG "Morvane"

extern "C" void morvane_print_version(const char *target, const Version *version)
{
    if (version == NULL) {
        VETU_LOG_I(TAG, "No build info for %s", target);
        return;
    }
    // The seven arguments must stay in the order of the placeholders. The dirty mark brings its
    // own leading space, so nothing follows the bracket when the flag is not set.
    VETU_LOG_I(TAG, "\r\n\t%s version:\t%s\r\n\tBuild date:\t\t%s\r\n\tGit Commit:\t\t%s (%s)%s\r\n\tGit Branch:\t\t%s",
               target, version_get_version(version), version_get_builddate(version), version_get_githash(version),
               version_get_gitbranchnum(version), version_get_dirty_flag(version) ? " (dirty)" : "",
               version_get_gitbranch(version));
}

extern "C" void morvane_init(void)
{
    morvane_print_version("Firmware", version_get());
    VETU_LOG_I(TAG, "Boot mode %d", (int)vetu_hal_nvm_get_boot_mode());
    morvane_init_services();
    // Logged once morvane_init_services has returned; a service or hook that blocks there holds
    // this line back.
    VETU_LOG_I(TAG, "Startup complete");
}
