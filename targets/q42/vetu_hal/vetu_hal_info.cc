/*
 * The device-information tree: build facts from the version record, the
 * network processor's firmware version and addresses, the security settings
 * of the master boot record (read in place in flash), and the key store's
 * verification.
 */
#include "vetu_hal_info.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "core/check.h"
#include "core/log.h"
#include "core/record.h"
#include "core/string.h"
#include "sl_rps.h"
#include "sl_wifi.h"
#include "sl_wifi_firmware.h"
#include "rsi_ble_apis.h"
#include "si91x_device.h"
#include "version.h"

#define TAG "VetuHalInfo"

#define VETU_HAL_INFO_NWP_ATTEMPTS 10
#define VETU_HAL_INFO_MBR_ADDRESS 0x081F0000UL
#define VETU_HAL_INFO_MBR_SIZE 496u

/* The master boot record's fields this tree reads: byte offset, first bit
 * and width. */
typedef struct {
    uint16_t byte;
    uint8_t bit;
    uint8_t width;
} VetuHalInfoMbrField;

static const VetuHalInfoMbrField mbr_ta_secure_boot_enable = {0x151, 6, 1};
static const VetuHalInfoMbrField mbr_ta_anti_roll_back = {0x151, 7, 1};
static const VetuHalInfoMbrField mbr_ta_digital_signature_validation = {0x152, 0, 1};
static const VetuHalInfoMbrField mbr_m4_anti_roll_back = {0x152, 1, 1};
static const VetuHalInfoMbrField mbr_m4_digital_signature_validation = {0x152, 2, 1};
static const VetuHalInfoMbrField mbr_ta_encrypt_firmware = {0x157, 1, 2};
static const VetuHalInfoMbrField mbr_m4_secure_boot_enable = {0x159, 4, 1};
static const VetuHalInfoMbrField mbr_m4_encrypt_firmware = {0x159, 5, 1};
static const VetuHalInfoMbrField mbr_disable_ta_jtag = {0x15F, 4, 1};
static const VetuHalInfoMbrField mbr_disable_m4_jtag = {0x162, 2, 1};
static const VetuHalInfoMbrField mbr_disable_m4_access_frm_tass_sec = {0x162, 4, 1};
static const VetuHalInfoMbrField mbr_m4_fw_encryption_mode = {0x165, 4, 2};
static const VetuHalInfoMbrField mbr_mbr_variant = {0x194, 0, 8};

typedef struct {
    uint8_t bytes[VETU_HAL_INFO_MBR_SIZE];
} VetuHalInfo917Mbr;

typedef struct {
    VetuString *firmware_version;
    VetuString *mac_ble;
    VetuString *mac_wifi;
} VetuHalInfoNwp;

/* The MBR is read in place, one aligned word per field: a copy of the whole
 * record would take 496 bytes of the caller's stack. */
static uint8_t vetu_hal_info_mbr_get(const VetuHalInfoMbrField *field)
{
    static_assert(sizeof(VetuHalInfo917Mbr) == VETU_HAL_INFO_MBR_SIZE, "VetuHalInfo917Mbr size");
    uint32_t word = VREG32_AT(VETU_HAL_INFO_MBR_ADDRESS + (field->byte & ~3u));
    uint8_t byte = (uint8_t)(word >> (8u * (field->byte & 3u)));
    return (uint8_t)((byte >> field->bit) & ((1u << field->width) - 1u));
}

static const char *vetu_hal_info_get_encryption_mode(uint8_t mode)
{
    switch (mode) {
    case 0: return "none";
    case 1: return "ctr";
    case 2: return "xts";
    default: return "unknown";
    }
}

static const char *vetu_hal_info_bool(bool value) { return value ? "true" : "false"; }

static void vetu_hal_info_print_mac(VetuString *out, const uint8_t *mac, bool reversed)
{
    uint8_t b[6];
    for (int i = 0; i < 6; i++) b[i] = reversed ? mac[5 - i] : mac[i];
    vetu_string_printf(out, "%02x:%02x:%02x:%02x:%02x:%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
}

static bool vetu_hal_info_nwp_attempt(VetuHalInfoNwp *nwp)
{
    sl_wifi_firmware_version_t fw;
    memset(&fw, 0, sizeof fw);
    if (sl_wifi_get_firmware_version(&fw) != SL_STATUS_OK) return false;
    SlRpsNwpVersion version;
    version.major = fw.major;
    version.minor = fw.minor;
    version.patch = fw.patch_num;
    version.build = (uint8_t)(fw.build_num & 0xFFu);
    version.security = fw.security_version;
    version.rom_id = fw.rom_id;
    version.chip_id = fw.chip_id;
    version.customer_id = fw.customer_id;
    sl_rps_format_nwp_version(nwp->firmware_version, &version);

    uint8_t ble[6] = {0};
    if (rsi_bt_get_local_device_address(ble) != 0) return false;
    vetu_hal_info_print_mac(nwp->mac_ble, ble, true);

    sl_mac_address_t mac;
    memset(&mac, 0, sizeof mac);
    if (sl_wifi_get_mac_address(SL_WIFI_CLIENT_INTERFACE, &mac) != SL_STATUS_OK) return false;
    vetu_hal_info_print_mac(nwp->mac_wifi, mac.octet, false);
    return true;
}

static void vetu_hal_info_get_nwp(VetuHalInfoNwp *nwp)
{
    vetu_record_open("wifi");
    bool ok = false;
    for (int attempt = 0; attempt < VETU_HAL_INFO_NWP_ATTEMPTS && !ok; attempt++) ok = vetu_hal_info_nwp_attempt(nwp);
    if (!ok) VETU_LOG_E(TAG, "Failed to get NWP info");
    vetu_record_close("wifi");
}

extern "C" void vetu_hal_info_get_api_version(uint16_t *major, uint16_t *minor)
{
    *major = 0;
    *minor = 0;
}

extern "C" void vetu_hal_info_get(PropertyValueCallback out, char sep, void *context)
{
    vetu_check(out);
    const Version *v = version_get();
    if (!v) return;

    VetuHalInfoNwp nwp;
    nwp.firmware_version = vetu_string_alloc_set_str("unknown");
    nwp.mac_ble = vetu_string_alloc_set_str("unknown");
    nwp.mac_wifi = vetu_string_alloc_set_str("unknown");
    vetu_hal_info_get_nwp(&nwp);

    uint16_t api_major, api_minor;
    vetu_hal_info_get_api_version(&api_major, &api_minor);
    bool enclave = vetu_hal_info_verify_crypto_enclave();

    PropertyValueContext ctx;
    ctx.key = vetu_string_alloc();
    ctx.value = vetu_string_alloc();
    ctx.out = out;
    ctx.sep = sep;
    ctx.last = false;
    ctx.context = context;

    bool dotted = sep == '.';
    if (dotted) {
        property_value_out(&ctx, NULL, 4, "sl", "firmware", "commit", "hash", version_get_githash(v));
    } else {
        property_value_out(&ctx, NULL, 3, "sl", "firmware", "commit", version_get_githash(v));
    }
    property_value_out(&ctx, NULL, 4, "sl", "firmware", "commit", "dirty",
                       vetu_hal_info_bool(version_get_dirty_flag(v)));
    if (dotted) {
        property_value_out(&ctx, NULL, 4, "sl", "firmware", "branch", "name", version_get_gitbranch(v));
    } else {
        property_value_out(&ctx, NULL, 3, "sl", "firmware", "branch", version_get_gitbranch(v));
    }
    property_value_out(&ctx, NULL, 3, "sl", "firmware", "version", version_get_version(v));
    property_value_out(&ctx, NULL, 3, "sl", "firmware", "builddate", version_get_builddate(v));
    property_value_out(&ctx, "%d", 3, "sl", "firmware", "target", (int)version_get_target(v));
    property_value_out(&ctx, "%d", 4, "sl", "firmware", "api", "major", (int)api_major);
    property_value_out(&ctx, "%d", 4, "sl", "firmware", "api", "minor", (int)api_minor);
    property_value_out(&ctx, NULL, 4, "sl", "firmware", "origin", "fork", version_get_firmware_origin(v));
    property_value_out(&ctx, NULL, 4, "sl", "firmware", "origin", "git", version_get_git_origin(v));
    property_value_out(&ctx, NULL, 3, "sl", "wifi", "mac", vetu_string_get_cstr(nwp.mac_wifi));
    property_value_out(&ctx, NULL, 3, "sl", "ble", "mac", vetu_string_get_cstr(nwp.mac_ble));
    property_value_out(&ctx, NULL, 3, "sl", "nwp", "firmware", vetu_string_get_cstr(nwp.firmware_version));
    property_value_out(&ctx, NULL, 3, "sl", "nwp", "antirollback",
                       vetu_hal_info_bool(vetu_hal_info_mbr_get(&mbr_ta_anti_roll_back)));
    property_value_out(&ctx, NULL, 3, "sl", "nwp", "signature",
                       vetu_hal_info_bool(vetu_hal_info_mbr_get(&mbr_ta_digital_signature_validation)));
    property_value_out(&ctx, NULL, 3, "sl", "nwp", "encrypt",
                       vetu_hal_info_get_encryption_mode(vetu_hal_info_mbr_get(&mbr_ta_encrypt_firmware)));
    property_value_out(&ctx, NULL, 3, "sl", "nwp", "secureboot",
                       vetu_hal_info_bool(vetu_hal_info_mbr_get(&mbr_ta_secure_boot_enable)));
    property_value_out(&ctx, NULL, 3, "sl", "m4", "antirollback",
                       vetu_hal_info_bool(vetu_hal_info_mbr_get(&mbr_m4_anti_roll_back)));
    property_value_out(&ctx, NULL, 3, "sl", "m4", "signature",
                       vetu_hal_info_bool(vetu_hal_info_mbr_get(&mbr_m4_digital_signature_validation)));
    property_value_out(&ctx, NULL, 3, "sl", "m4", "encrypt",
                       vetu_hal_info_bool(vetu_hal_info_mbr_get(&mbr_m4_encrypt_firmware)));
    property_value_out(&ctx, NULL, 3, "sl", "m4", "secureboot",
                       vetu_hal_info_bool(vetu_hal_info_mbr_get(&mbr_m4_secure_boot_enable)));
    property_value_out(&ctx, NULL, 3, "sl", "m4", "encryptionmode",
                       vetu_hal_info_get_encryption_mode(vetu_hal_info_mbr_get(&mbr_m4_fw_encryption_mode)));
    property_value_out(&ctx, NULL, 3, "sl", "m4", "accessfromtass",
                       vetu_hal_info_bool(!vetu_hal_info_mbr_get(&mbr_disable_m4_access_frm_tass_sec)));
    property_value_out(&ctx, NULL, 3, "sl", "m4", "debug",
                       vetu_hal_info_bool(!vetu_hal_info_mbr_get(&mbr_disable_m4_jtag)));
    property_value_out(&ctx, NULL, 3, "sl", "enclave", "valid", vetu_hal_info_bool(enclave));
    property_value_out(&ctx, NULL, 3, "sl", "nwp", "debug",
                       vetu_hal_info_bool(!vetu_hal_info_mbr_get(&mbr_disable_ta_jtag)));
    ctx.last = true;
    property_value_out(&ctx, "%02x", 3, "sl", "mbr", "variant", (unsigned)vetu_hal_info_mbr_get(&mbr_mbr_variant));

    vetu_string_free(ctx.key);
    vetu_string_free(ctx.value);
    vetu_string_free(nwp.firmware_version);
    vetu_string_free(nwp.mac_ble);
    vetu_string_free(nwp.mac_wifi);
}
