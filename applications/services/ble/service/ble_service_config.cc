/*
 * The six GATT services this chip can offer, with every characteristic
 * (UUID, properties, value size, the index both sides use on the link),
 * and each service's init hook. The values always come from the other
 * side.
 */
#include "ble_service_config.h"

#include <stdlib.h>
#include <string.h>

#include "ble_worker.h"
#include "core/check.h"

/* A new Device Name renames the advertised device instead of going to the
 * peer. The value carries no terminator: the name setter gets a
 * terminated copy. */
static void ble_service_generic_access_device_name_update(uint16_t data_size, const uint8_t *data, void *context)
{
    (void)context;
    char *name = (char *)malloc((size_t)data_size + 1);
    memcpy(name, data, data_size);
    name[data_size] = '\0';
    ble_worker_set_name(name);
    free(name);
}

static bool ble_service_generic_access_init(BleServiceObject *object)
{
    vetu_check(object);
    BleCharacteristicObject *name = ble_service_get_char(object, BleGenericAccessCharacterDeviceName);
    ble_characteristic_register_update_callback(name, ble_service_generic_access_device_name_update, name);
    return true;
}

static bool ble_service_run_nothing(BleServiceObject *object, size_t data_size, const uint8_t *data)
{
    (void)object;
    (void)data_size;
    (void)data;
    return true;
}
#define ble_service_generic_access_run ble_service_run_nothing
#define ble_service_battery_run ble_service_run_nothing

static bool ble_service_init_nothing(BleServiceObject *object)
{
    vetu_check(object);
    return true;
}
#define ble_service_generic_attribute_init ble_service_init_nothing
#define ble_service_device_info_init_917 ble_service_init_nothing
#define ble_service_battery_init ble_service_init_nothing
#define ble_service_uart_init ble_service_init_nothing

static const BleCharacteristicConfig ble_genericaccess_chars[] = {
    {0, {.Char_UUID_16 = 0x2A00}, 2, 0x02, 0, "Device Name"},
    {1, {.Char_UUID_16 = 0x2A01}, 2, 0x02, 0, "Appearance"},
};

static const BleCharacteristicConfig ble_genericattribute_chars[] = {
    {0, {.Char_UUID_16 = 0x2A05}, 2, 0x20, 4, "Service Changed"},
};

static const BleCharacteristicConfig ble_deviceinfo_chars[] = {
    {0, {.Char_UUID_16 = 0x2A25}, 2, 0x02, 0, "Serial Number"},
    {1, {.Char_UUID_16 = 0x2A27}, 2, 0x02, 0, "Hardware Revision"},
    {2, {.Char_UUID_16 = 0x2A26}, 2, 0x02, 0, "Software Revision"},
};

static const BleCharacteristicConfig ble_battery_chars[] = {
    {0, {.Char_UUID_16 = 0x2A19}, 2, 0x12, 1, "Battery Level"},
    {1, {.Char_UUID_16 = 0x2BED}, 2, 0x12, 3, "Battery Status"},
};

static const BleCharacteristicConfig ble_nordicuart_chars[] = {
    {0,
     {.Char_UUID_128 = {0x6E, 0x40, 0x00, 0x02, 0xB5, 0xA3, 0xF3, 0x93, 0xE0, 0xA9, 0xE5, 0x0E, 0x24, 0xDC, 0xCA,
                        0x9E}},
     16,
     0x08,
     237,
     "Uart Rx"},
    {1,
     {.Char_UUID_128 = {0x6E, 0x40, 0x00, 0x03, 0xB5, 0xA3, 0xF3, 0x93, 0xE0, 0xA9, 0xE5, 0x0E, 0x24, 0xDC, 0xCA,
                        0x9E}},
     16,
     0x22,
     237,
     "Uart Tx"},
    {2,
     {.Char_UUID_128 = {0x6E, 0x40, 0x00, 0x04, 0xB5, 0xA3, 0xF3, 0x93, 0xE0, 0xA9, 0xE5, 0x0E, 0x24, 0xDC, 0xCA,
                        0x9E}},
     16,
     0x0A,
     4,
     "Uart Cnt"},
};

static const BleCharacteristicConfig ble_hm10uart_chars[] = {
    {0,
     {.Char_UUID_128 = {0x00, 0x00, 0xFF, 0xE2, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34,
                        0xFB}},
     16,
     0x0A,
     237,
     "HM10 Rx"},
    {1,
     {.Char_UUID_128 = {0x00, 0x00, 0xFF, 0xE1, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34,
                        0xFB}},
     16,
     0x12,
     237,
     "HM10 Tx"},
};

const BleServiceConfig service_config[BleServiceIndexCount] = {
    {{.Char_UUID_16 = 0x1800},
     2,
     BleServiceIndexGenericAccess,
     2,
     ble_genericaccess_chars,
     "Generic Access",
     ble_service_generic_access_init,
     ble_service_generic_access_run},
    {{.Char_UUID_16 = 0x1801},
     2,
     BleServiceIndexGenericAttribute,
     1,
     ble_genericattribute_chars,
     "Generic Attribute",
     ble_service_generic_attribute_init,
     NULL},
    {{.Char_UUID_16 = 0x180A},
     2,
     BleServiceIndexDeviceInfo,
     3,
     ble_deviceinfo_chars,
     "Device Information",
     ble_service_device_info_init_917,
     NULL},
    {{.Char_UUID_16 = 0x180F},
     2,
     BleServiceIndexBattery,
     2,
     ble_battery_chars,
     "Battery Service",
     ble_service_battery_init,
     ble_service_battery_run},
    {{.Char_UUID_128 = {0x6E, 0x40, 0x00, 0x01, 0xB5, 0xA3, 0xF3, 0x93, 0xE0, 0xA9, 0xE5, 0x0E, 0x24, 0xDC, 0xCA,
                        0x9E}},
     16,
     BleServiceIndexNordicUart,
     3,
     ble_nordicuart_chars,
     "Nordic UART",
     ble_service_uart_init,
     NULL},
    {{.Char_UUID_128 = {0x00, 0x00, 0xFF, 0xE0, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34,
                        0xFB}},
     16,
     BleServiceIndexHm10Uart,
     2,
     ble_hm10uart_chars,
     "HM10 UART",
     ble_service_uart_init,
     NULL},
};
