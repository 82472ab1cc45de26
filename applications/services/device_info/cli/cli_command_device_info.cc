/*
 * Answers the command with one synchronous registry query, whose entries are printed straight to
 * standard output.
 */
#include "cli_command_device_info.h"

#include <stdio.h>

#include "core/record.h"
#include "device_info.h"

static void cli_command_device_info_callback(const char *key, const char *value, bool last, void *context)
{
    // Pads keys to 30 columns so the colons line up; a longer key is printed whole.
    printf("%-30s: %s\r\n", key, value);
}

extern "C" void cli_command_device_info(PipeSide *pipe, VetuString *args, void *context)
{
    /* Published by the registry's start-up hook early in the boot. */
    DeviceInfo *device_info = (DeviceInfo *)vetu_record_open(RECORD_DEVICE_INFO);
    device_info_query(device_info, cli_command_device_info_callback, '_', nullptr);
    vetu_record_close(RECORD_DEVICE_INFO);
}
