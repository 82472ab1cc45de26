#include "cli_command_device_info.h"

#include <stdio.h>

#include "core/record.h"
#include "device_info.h"

static void cli_command_device_info_callback(const char *key, const char *value, bool last, void *context)
{
    printf("%-30s: %s\r\n", key, value);
}

extern "C" void cli_command_device_info(PipeSide *pipe, VetuString *args, void *context)
{
    /* A build without the registry's start-up hook never publishes it: say
     * so instead of waiting for ever. */
    DeviceInfo *device_info = (DeviceInfo *)vetu_record_open_ex(RECORD_DEVICE_INFO, 0);
    if (!device_info) {
        printf("device_info: no device information in this build\r\n");
        return;
    }
    device_info_query(device_info, cli_command_device_info_callback, '_', nullptr);
    vetu_record_close(RECORD_DEVICE_INFO);
}
