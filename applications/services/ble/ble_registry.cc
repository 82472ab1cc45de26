/*
 * The GATT registry: each catalogue service is added to the network
 * processor once (its database keeps what was added), and every value and
 * CCCD handle maps to its service object and characteristic. A service
 * registered again (a new Init) reuses its handles, so the peer's view
 * stays valid and no handle resolves to an object that is no longer
 * current. Registration runs on the service thread, lookups on the
 * worker: the table has its own lock.
 */
#include <stdlib.h>
#include <string.h>

#include "ble_transport.h"
#include "core/check.h"
#include "core/log.h"
#include "rsi_ble_apis.h"
#include "service/ble_service.h"

#define TAG "BleRegistry"
#define BLE_REGISTRY_CONFIG_BITMAP 0x11
#define BLE_UUID_CHAR_DECLARATION 0x2803
#define BLE_UUID_CCCD 0x2902

// One handle of the radio's database and what it stands for. A handle occurs in at most one slot,
// because ble_registry_put replaces before it appends.
typedef struct {
    uint16_t handle;
    BleServiceRegistryEntry entry;
} BleServiceRegistrySlot;

// The lock guards the table and both service arrays. The service objects are only pointed to, not
// owned.
struct BleServiceRegistry {
    VetuMutex *lock;
    BleServiceRegistrySlot *slots;
    size_t count, capacity;
    void *service_handler[BleServiceIndexCount]; /* non-null: added to the radio */
    // First handle of each service; meaningful only where service_handler is non-null.
    uint16_t service_handle[BleServiceIndexCount];
};

// Zeroing makes the empty state valid: no slots, capacity 0 and no service marked as added to the
// radio.
BleServiceRegistry *ble_service_registry_alloc(void)
{
    BleServiceRegistry *instance = (BleServiceRegistry *)malloc(sizeof(BleServiceRegistry));
    memset(instance, 0, sizeof(*instance));
    instance->lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    return instance;
}

static void ble_registry_lock(BleServiceRegistry *instance)
{
    vetu_check(vetu_mutex_acquire(instance->lock, VetuWaitForever) == VetuStatusOk);
}

/* Insert or replace; the caller holds the lock. */
static void ble_registry_put(BleServiceRegistry *instance, uint16_t handle, BleServiceObject *service, uint16_t index)
{
    // Replacing matters when a service is registered again: its old handles must lead to the new
    // object, not to the previous one.
    for (size_t i = 0; i < instance->count; i++) {
        if (instance->slots[i].handle == handle) {
            instance->slots[i].entry = {service, index};
            return;
        }
    }
    if (instance->count == instance->capacity) {
        // Grows 0, 16, 32, 64 and so on. The first realloc gets a NULL pointer and so acts as
        // malloc.
        instance->capacity = instance->capacity ? instance->capacity * 2 : 16;
        instance->slots =
            (BleServiceRegistrySlot *)realloc(instance->slots, instance->capacity * sizeof(BleServiceRegistrySlot));
        vetu_check(instance->slots);
    }
    instance->slots[instance->count++] = {handle, {service, index}};
}

// Converts 16 bytes, most significant first, into the SDK's mixed layout. If t holds 0 to 15,
// data1 is 0x00010203, data2 0x0405, data3 0x0607, and data4 becomes 9, 8, 11, 10, 15, 14, 13, 12.
static uuid_t ble_service_registry_prepare_128bit_uuid(const uint8_t *t)
{
    uuid_t u;
    memset(&u, 0, sizeof(u));
    u.size = 16;
    u.val.val128.data1 = (uint32_t)t[0] << 24 | (uint32_t)t[1] << 16 | (uint32_t)t[2] << 8 | t[3];
    u.val.val128.data2 = (uint16_t)(t[4] << 8 | t[5]);
    u.val.val128.data3 = (uint16_t)(t[6] << 8 | t[7]);
    const uint8_t order[8] = {9, 8, 11, 10, 15, 14, 13, 12};
    for (int i = 0; i < 8; i++) u.val.val128.data4[i] = t[order[i]];
    return u;
}

// A size other than 2 or 16 gives an all-zero UUID whose size is 0.
static uuid_t ble_service_registry_prepare_uuid(const Char_UUID_t *uuid, uint8_t size)
{
    if (size == 16) return ble_service_registry_prepare_128bit_uuid(uuid->Char_UUID_128);
    uuid_t u;
    memset(&u, 0, sizeof(u));
    if (size == 2) {
        u.size = 2;
        u.val.val16 = uuid->Char_UUID_16;
    }
    return u;
}

static uuid_t ble_uuid16(uint16_t value)
{
    Char_UUID_t c;
    c.Char_UUID_16 = value;
    return ble_service_registry_prepare_uuid(&c, 2);
}

// data_len must fit att.data; the caller cuts it to RSI_BLE_MAX_ATT_VALUE beforehand. With length
// 0, data is not read.
static bool ble_registry_add_attribute(void *service_handler, uint16_t handle, const uuid_t &uuid, uint8_t property,
                                       const uint8_t *data, uint16_t data_len)
{
    rsi_ble_req_add_att_t att;
    memset(&att, 0, sizeof(att));
    att.serv_handler = service_handler;
    att.handle = handle;
    att.config_bitmap = BLE_REGISTRY_CONFIG_BITMAP;
    att.att_uuid = uuid;
    att.property = property;
    att.data_len = data_len;
    if (data_len) memcpy(att.data, data, data_len);
    int32_t status = rsi_ble_add_attribute(&att);
    // The cast prints a negative status as its 32-bit pattern: -1 appears as FFFFFFFF.
    if (status) VETU_LOG_W(TAG, "Status: %04lX", (unsigned long)(uint32_t)status);
    return status == 0;
}

/* The characteristic's declaration at `handle`. */
static uint16_t ble_service_registry_add_char_serv_att(void *service_handler, uint16_t handle, uint8_t properties,
                                                       uint16_t value_handle, const uuid_t &uuid)
{
    // Room for the longest form: properties, a zero byte, two bytes of value handle and a 16-byte
    // UUID. With a 16-bit UUID, 6 bytes are used.
    uint8_t data[20];
    data[0] = properties;
    data[1] = 0;
    rsi_uint16_to_2bytes(&data[2], value_handle);
    uint16_t len = 6;
    if (uuid.size == 16) {
        memcpy(&data[4], &uuid.val.val128, 16);
        len = 20;
    } else {
        rsi_uint16_to_2bytes(&data[4], uuid.val.val16);
    }
    rsi_ble_req_add_att_t att;
    memset(&att, 0, sizeof(att));
    att.serv_handler = service_handler;
    att.handle = handle;
    att.att_uuid = ble_uuid16(BLE_UUID_CHAR_DECLARATION);
    att.property = BLE_CHAR_PROP_READ;
    att.data_len = len;
    memcpy(att.data, data, len);
    int32_t status = rsi_ble_add_attribute(&att);
    if (status) VETU_LOG_W(TAG, "Status: %04lX", (unsigned long)(uint32_t)status);
    return handle;
}

/* The value and, for notify or indicate, its CCCD; the last handle used. */
static uint16_t ble_service_registry_add_char_val_att(void *service_handler, BleCharacteristicObject *c,
                                                      uint16_t handle, const uuid_t &uuid)
{
    const BleCharacteristicConfig *config = ble_characteristic_get_config(c);
    uint16_t size = ble_characteristic_get_data_size(c);
    if (size > RSI_BLE_MAX_ATT_VALUE) size = RSI_BLE_MAX_ATT_VALUE;
    ble_registry_add_attribute(service_handler, handle, uuid, config->char_properties, ble_characteristic_get_data(c),
                               size);
    // Without a CCCD the value is the last attribute, and the next declaration follows directly
    // after it.
    if (!(config->char_properties & (BLE_CHAR_PROP_NOTIFY | BLE_CHAR_PROP_INDICATE))) return handle;
    // The CCCD starts at 0: neither notifications nor indications are switched on until the peer
    // asks for them.
    const uint8_t zero[2] = {0, 0};
    rsi_ble_req_add_att_t att;
    memset(&att, 0, sizeof(att));
    att.serv_handler = service_handler;
    att.handle = (uint16_t)(handle + 1);
    att.config_bitmap = BLE_REGISTRY_CONFIG_BITMAP;
    att.att_uuid = ble_uuid16(BLE_UUID_CCCD);
    att.property = 0x0A;
    att.data_len = 2;
    memcpy(att.data, zero, 2);
    rsi_ble_add_attribute(&att);
    return (uint16_t)(handle + 1);
}

// Must stay the same test as in ble_service_registry_add_char_val_att; otherwise the handles
// computed for a known service would drift from those on the radio.
static bool ble_has_cccd(const BleCharacteristicObject *c)
{
    return ble_characteristic_get_config(c)->char_properties & (BLE_CHAR_PROP_NOTIFY | BLE_CHAR_PROP_INDICATE);
}

// Walks the characteristics and gives out handles in order. With a service handle of 10, the first
// declaration is 11, its value 12 and its CCCD 13; the next declaration is 14, or 13 if there was
// no CCCD.
bool ble_service_registry_add_service_entry(BleServiceRegistry *instance, BleServiceObject *service)
{
    vetu_check(instance);
    vetu_check(service);
    const BleServiceConfig *config = service->config;
    vetu_check(config->index < BleServiceIndexCount);
    ble_registry_lock(instance);
    // Read once before the array is filled in below, so the loop still knows whether the
    // attributes have to be added.
    bool known = instance->service_handler[config->index] != NULL;
    if (!known) {
        rsi_ble_resp_add_serv_t resp;
        memset(&resp, 0, sizeof(resp));
        // On failure service_handler stays NULL, so a later call tries to add the service again.
        if (rsi_ble_add_service(ble_service_registry_prepare_uuid(&config->uuid, config->uuid_size), &resp) != 0 ||
            resp.serv_handler == NULL) {
            vetu_mutex_release(instance->lock);
            return false;
        }
        instance->service_handler[config->index] = resp.serv_handler;
        instance->service_handle[config->index] = resp.start_handle;
    }
    service->service_handler = instance->service_handler[config->index];
    service->handle = instance->service_handle[config->index];
    uint16_t h = service->handle;
    for (uint8_t i = 0; i < config->char_count; i++) {
        BleCharacteristicObject *c = service->chars[i];
        const BleCharacteristicConfig *cc = ble_characteristic_get_config(c);
        uuid_t uuid = ble_service_registry_prepare_uuid(&cc->uuid, cc->uuid_size);
        // h is the last handle in use, so h + 1 is the declaration and h + 2 the value.
        uint16_t value_handle = (uint16_t)(h + 2);
        if (!known)
            ble_service_registry_add_char_serv_att(service->service_handler, h + 1, cc->char_properties, value_handle,
                                                   uuid);
        ble_characteristic_clear_handles(c);
        ble_characteristic_set_handle(c, value_handle);
        uint16_t last = value_handle;
        if (!known) {
            last = ble_service_registry_add_char_val_att(service->service_handler, c, value_handle, uuid);
        } else if (ble_has_cccd(c)) {
            last = (uint16_t)(value_handle + 1);
        }
        ble_registry_put(instance, value_handle, service, cc->intercom_index);
        if (ble_has_cccd(c)) {
            ble_characteristic_set_cccd_handle(c, last);
            // The CCCD leads to the same entry as the value, so a lookup alone does not tell which
            // of the two was meant.
            ble_registry_put(instance, last, service, cc->intercom_index);
        }
        h = last;
    }
    vetu_mutex_release(instance->lock);
    return true;
}

// Copies the entry out under the lock, as a later insert may move the slots. When the handle is
// unknown, out is left untouched.
bool ble_service_registry_get_service_entry(BleServiceRegistry *instance, uint16_t handle, BleServiceRegistryEntry *out)
{
    vetu_check(instance);
    vetu_check(out);
    ble_registry_lock(instance);
    bool found = false;
    for (size_t i = 0; i < instance->count && !found; i++) {
        if (instance->slots[i].handle == handle) {
            *out = instance->slots[i].entry;
            found = true;
        }
    }
    vetu_mutex_release(instance->lock);
    return found;
}

void ble_service_registry_reset_cccds(BleServiceRegistry *instance)
{
    vetu_check(instance);
    /* The entries are copied out first: the service thread takes a service
     * lock before this table's lock, so this side never holds both. */
    ble_registry_lock(instance);
    size_t count = instance->count;
    // Asks for at least one entry, so an empty table does not lead to a zero-byte malloc.
    BleServiceRegistryEntry *entries = (BleServiceRegistryEntry *)malloc((count ? count : 1) * sizeof(*entries));
    for (size_t i = 0; i < count; i++) entries[i] = instance->slots[i].entry;
    vetu_mutex_release(instance->lock);
    for (size_t i = 0; i < count; i++) {
        // A service whose lock is not granted is skipped, and its CCCD values stay as they are.
        if (!ble_service_lock(entries[i].service)) continue;
        // A characteristic with a CCCD has two slots, so it is set to 0 twice, with the same
        // result.
        ble_characteristic_set_cccd_value(ble_service_get_char(entries[i].service, entries[i].char_index), 0);
        ble_service_unlock(entries[i].service);
    }
    free(entries);
}
