/*
 * Declares the C interface through which firmware drives Bluetooth LE on the network processor.
 * Firmware fills packed request records and GATT database entries and passes them to the calls,
 * while what the peer does comes back as event records handed to the registered callbacks.
 * Peer-related records generally carry the peer's six-byte address, and the calls that act on a
 * connection take that address rather than a connection handle. Some events are questions which a
 * matching call has to answer, such as a read request, a pairing request or a request for a
 * long-term key. The assertions pin the sizes and offsets both sides must agree on, so a changed
 * field shows up at compile time where a record has one.
 */
#pragma once
/*
 * The SDK's BLE host API: the controller's calls, the records its events
 * carry and the four callback registrations.
 *
 * Every call returns a 32-bit signed status, 0 on success; it blocks until
 * the network processor has answered. Before the processor has booted the
 * calls fail (RSI_ERROR_BLE_NOT_READY or the host's own status). Every
 * callback runs on the SDK's thread "si91x_async_rx_event", one at a time,
 * in the order the processor raised the events; an event for a slot that
 * was registered NULL, or raised before the registrations, is dropped.
 *
 * Records are little-endian with fixed layouts, checked below; the ones a
 * bond is made of (rsi_bt_event_le_security_keys_t and
 * rsi_bt_event_encryption_enabled_t) are stored byte for byte.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Address arrays of this length sit at the front or in the middle of the records, so the offsets
   of the fields behind them depend on it. */
#define RSI_DEV_ADDR_LEN 6
/* Bounds the value arrays of attributes, writes and client answers. With the 11 bytes ahead of it,
   it makes rsi_ble_event_write_t 251 bytes. */
#define RSI_BLE_MAX_ATT_VALUE 240
/* The most advertising bytes one rsi_ble_ae_data_t can hold; with its 5 leading bytes the record
   is 205 bytes. */
#define RSI_BLE_MAX_AE_DATA 200

/* Statuses the controller's calls give besides 0. */
#define RSI_ERROR_BLE_NOT_READY ((int32_t)0x0003)
/* Failures come with either sign, 3 for a processor that is not ready but -31 here, so compare a
   status with 0 instead of testing for a negative value. */
#define RSI_ERROR_BLE_BUFFERS_FULL ((int32_t)-31)
#define RSI_ERROR_BLE_BUSY ((int32_t)-39)

/* ---- UUIDs and the GATT database ---- */

typedef struct {
    /* The first three fields are integers, so in little-endian memory their bytes are reversed
       against the written UUID: a data1 of 0x12345678 is stored as 78 56 34 12. Only data4 keeps
       the written order. */
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} uuid128_t;

/* A UUID of any of the three widths in one fixed record: 4 bytes of size and padding, then a
   16-byte union, 20 in all. */
typedef struct {
    uint8_t size; /* 2, 4 or 16 */
    uint8_t reserved[3];
    /* Read only the member that `size` selects. A 2-byte UUID leaves 14 bytes of the union without
       meaning, so comparing whole records with memcmp can tell equal UUIDs apart. */
    union {
        uuid128_t val128;
        uint32_t val32;
        uint16_t val16;
    } val;
} uuid_t;
static_assert(sizeof(uuid_t) == 20, "uuid_t size");

typedef struct {
    /* Output of rsi_ble_add_service. This pointer goes into the field of the same name in
       rsi_ble_req_add_att_t, so the service has to be added before its attributes. */
    void *serv_handler;
    uint16_t start_handle;
} rsi_ble_resp_add_serv_t;

typedef struct {
    /* The leading pointer is 4 bytes on the chip and may be 8 on a simulator host, which is why
       the assertions count from sizeof(void *). The value bytes start at 32 with a 4-byte pointer
       and at 36 with an 8-byte one. */
    void *serv_handler;
    uint16_t handle;
    uint16_t config_bitmap;
    uuid_t att_uuid;
    uint8_t property;
    uint8_t reserved;
    uint16_t data_len;
    /* Only the first data_len bytes count, and data_len must stay within the 240 bytes available
       here. */
    uint8_t data[RSI_BLE_MAX_ATT_VALUE];
} rsi_ble_req_add_att_t;
static_assert(offsetof(rsi_ble_req_add_att_t, att_uuid) == sizeof(void *) + 4, "rsi_ble_req_add_att_t att_uuid");
static_assert(offsetof(rsi_ble_req_add_att_t, data) == sizeof(void *) + 28, "rsi_ble_req_add_att_t data");

/* ---- advertising ---- */

typedef struct __attribute__((packed)) {
    uint8_t adv_handle;
    /* Packing puts this 16-bit field at offset 1. Access it through the record, since a plain
       uint16_t pointer to it would promise an alignment it does not have. */
    uint16_t adv_event_prop;
    /* Packed 24-bit fields take three bytes each, so the two intervals fill bytes 3 to 8 and the
       record comes to 25. For 100 ms store 160, as 160 * 0.625 = 100; bits above the 24th are lost
       on assignment. */
    uint32_t primary_adv_intterval_min : 24; /* units of 0.625 ms */
    uint32_t primary_adv_intterval_max : 24;
    uint8_t primary_adv_chnl_map;
    uint8_t own_addr_type;
    uint8_t peer_addr_type;
    uint8_t peer_dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t adv_filter_policy;
    int8_t adv_tx_power;
    uint8_t primary_adv_phy;
    uint8_t sec_adv_max_skip;
    uint8_t sec_adv_phy;
    uint8_t adv_sid;
    uint8_t scan_req_notify_enable;
} rsi_ble_ae_adv_params_t;
static_assert(sizeof(rsi_ble_ae_adv_params_t) == 25, "rsi_ble_ae_adv_params_t size");

typedef struct __attribute__((packed)) {
    /* Packing keeps this at 5 bytes with the interval at offset 1. Without it the entry would grow
       to 6 and the enclosing record from 13 to 16. */
    uint8_t ScanType;
    uint16_t ScanInterval;
    uint16_t ScanWindow;
} ae_scan_params_t;

typedef struct __attribute__((packed)) {
    uint8_t own_addr_type;
    uint8_t scanning_filter_policy;
    uint8_t scanning_phys;
    /* Both entries are part of the fixed record, 3 + 2 * 5 = 13 bytes, whatever scanning_phys
       holds. */
    ae_scan_params_t ScanParams[2];
} rsi_ble_ae_set_scan_params_t;
static_assert(sizeof(rsi_ble_ae_set_scan_params_t) == 13, "rsi_ble_ae_set_scan_params_t size");

typedef struct __attribute__((packed)) {
    uint8_t type; /* 1 advertising data, 3 scan response */
    uint8_t adv_handle;
    uint8_t operation;
    uint8_t frag_pref;
    /* Counts the meaningful bytes of `data`, at most 200. The record itself stays 205 bytes long
       even for a short payload. */
    uint8_t data_len;
    uint8_t data[RSI_BLE_MAX_AE_DATA];
} rsi_ble_ae_data_t;
static_assert(sizeof(rsi_ble_ae_data_t) == 205, "rsi_ble_ae_data_t size");

typedef struct __attribute__((packed)) {
    /* Packing matters here too: unpacked, `duration` would move from offset 3 to 4 and the record
       would grow from 6 to 8 bytes. There is room for one advertising handle only, whatever
       no_of_sets says. */
    uint8_t enable;
    uint8_t no_of_sets;
    uint8_t adv_handle;
    uint16_t duration;
    uint8_t max_ae_events;
} rsi_ble_ae_adv_enable_t;
static_assert(sizeof(rsi_ble_ae_adv_enable_t) == 6, "rsi_ble_ae_adv_enable_t size");

/* ---- event records ---- */

typedef struct {
    /* This record is not packed; its field order alone avoids padding. The type, three addresses
       and the role take 1 + 18 + 1 = 20 bytes, so conn_interval falls on an even offset. A single
       byte inserted before it would shift everything after it. */
    uint8_t dev_addr_type;
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t local_resolvlable_addr[RSI_DEV_ADDR_LEN];
    uint8_t peer_resolvlable_addr[RSI_DEV_ADDR_LEN];
    uint8_t role;
    uint16_t conn_interval;
    uint16_t conn_latency;
    uint16_t supervision_timeout;
    uint8_t master_clock_accuracy;
    /* The callback has no status argument, so the outcome is found only here; look at it before
       using the other fields. */
    uint8_t status;
    uint16_t reserved;
} rsi_ble_event_enhance_conn_status_t;
static_assert(sizeof(rsi_ble_event_enhance_conn_status_t) == 30, "enhance_conn_status size");
static_assert(offsetof(rsi_ble_event_enhance_conn_status_t, conn_interval) == 20, "enhance_conn_status interval");

typedef struct {
    /* The address type comes first here, which puts the address at offset 1. In
       rsi_ble_event_disconnect_t the address is at offset 0 and the type follows, so the two
       cannot be read through one layout. */
    uint8_t dev_addr_type;
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t status;
} rsi_ble_event_conn_status_t;
static_assert(sizeof(rsi_ble_event_conn_status_t) == 8, "conn_status size");

typedef struct {
    /* Why the link ended is not in the record: it is the second argument of
       rsi_ble_on_disconnect_t. */
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t dev_type;
} rsi_ble_event_disconnect_t;
static_assert(sizeof(rsi_ble_event_disconnect_t) == 7, "disconnect size");

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t TxPhy; /* a mask: 1 LE 1M, 2 LE 2M, 4 LE Coded */
    uint8_t RxPhy;
} rsi_ble_event_phy_update_t;
static_assert(sizeof(rsi_ble_event_phy_update_t) == 8, "phy_update size");

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    /* The update's status is the callback's resp_status argument, not a field, so check that
       before taking these as the link's new parameters. */
    uint16_t conn_interval;
    uint16_t conn_latency;
    uint16_t timeout;
} rsi_ble_event_conn_update_t;
static_assert(sizeof(rsi_ble_event_conn_update_t) == 12, "conn_update size");

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t MaxTxOctets;
    uint16_t MaxTxTime;
    uint16_t MaxRxOctets;
    uint16_t MaxRxTime;
} rsi_ble_event_data_length_update_t;
static_assert(sizeof(rsi_ble_event_data_length_update_t) == 14, "data_length_update size");

typedef struct {
    uint8_t remote_dev_addr[RSI_DEV_ADDR_LEN];
    /* Kept as bytes so that the eight feature octets follow the address directly. A uint64_t would
       be aligned to offset 8 and make the record 16 bytes instead of 14. */
    uint8_t remote_features[8];
} rsi_ble_event_remote_features_t;
static_assert(sizeof(rsi_ble_event_remote_features_t) == 14, "remote_features size");

typedef struct {
    /* Answer with rsi_ble_gatt_read_response, repeating the handle and offset from here, or with
       rsi_ble_att_error_response; the peer waits for one of them. */
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t handle;
    uint8_t type;
    uint8_t reserved;
    /* Where in the value the peer wants to start, so that a long value can be fetched in pieces.
       At an ATT MTU of 23 a read response carries 22 bytes, so the next piece is asked for at
       offset 22. */
    uint16_t offset;
} rsi_ble_read_req_t;
static_assert(sizeof(rsi_ble_read_req_t) == 12, "read_req size");

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t reserved;
    /* Decides whether an answer is due. In ATT a write request needs a response and an indication
       a confirmation, while a write command and a notification get none. */
    uint8_t pkt_type; /* 1 write command, 2 write request, 3 notification, 4 indication */
    /* Two bytes, low one first, so 2A 01 means handle 0x012A. Having only byte fields keeps the
       record at 251 bytes; a uint16_t would raise its alignment to 2 and its size to 252. */
    uint8_t handle[2];
    /* The number of valid bytes in att_value. Its type can express up to 255 while the array holds
       240, so a copy should be bounded by the array as well. */
    uint8_t length;
    uint8_t att_value[RSI_BLE_MAX_ATT_VALUE];
} rsi_ble_event_write_t;
static_assert(sizeof(rsi_ble_event_write_t) == 251, "write size");
static_assert(offsetof(rsi_ble_event_write_t, handle) == 8, "write handle");

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    /* A notification or indication can carry mtu_size - 3 value bytes: 20 for an MTU of 23. An MTU
       of 247 would allow 244, more than the 240 a value array here holds. */
    uint16_t mtu_size;
} rsi_ble_event_mtu_t;
static_assert(sizeof(rsi_ble_event_mtu_t) == 8, "mtu size");

typedef struct {
    /* Used by both the peer's pairing response callback and the client-side one, so the record
       alone does not tell which of the two was raised. */
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t io_cap;
    uint8_t oob_data;
    uint8_t auth_req;
    uint8_t min_req_key_size;
    uint8_t ini_key_distribution;
    uint8_t resp_key_distribution;
} rsi_bt_event_smp_resp_t;
static_assert(sizeof(rsi_bt_event_smp_resp_t) == 12, "smp_resp size");

typedef struct {
    /* Raised when the peer asks for pairing; rsi_ble_smp_pair_response is the matching answer. */
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t auth_req;
    uint8_t reserved;
} rsi_bt_event_smp_req_t;

typedef struct {
    /* Because bonds keep these bytes as they are, moving or resizing a field would make records
       stored earlier read wrongly, even if the new layout compiled. */
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t enabled;
    uint8_t sc_enable;
    /* This and localrand name the key: rsi_bt_event_le_ltk_request_t brings the same pair back
       when the peer wants to encrypt again. For LE Secure Connections keys Bluetooth sets both to
       zero, so those bonds have to be found by the peer's address. */
    uint16_t localediv;
    uint8_t localrand[8];
    /* The 16 bytes that rsi_ble_ltk_req_reply takes as `ltk` in a positive reply. */
    uint8_t localltk[16];
    uint8_t dev_addr_type;
    uint8_t reserved;
} rsi_bt_event_encryption_enabled_t;
static_assert(sizeof(rsi_bt_event_encryption_enabled_t) == 36, "encryption_enabled size");
static_assert(offsetof(rsi_bt_event_encryption_enabled_t, localltk) == 18, "encryption_enabled localltk");
static_assert(offsetof(rsi_bt_event_encryption_enabled_t, dev_addr_type) == 34, "encryption_enabled addr type");
/* The uint16_t field causes this alignment, so copy a stored bond into a record instead of casting
   a byte buffer that may start at an odd address. */
static_assert(alignof(rsi_bt_event_encryption_enabled_t) == 2, "encryption_enabled alignment");

typedef struct {
    /* Every such request needs an rsi_ble_ltk_req_reply: positive with the key of the matching
       bond, or negative when there is none, so that the peer is not left waiting. */
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t localediv;
    uint8_t localrand[8];
    uint8_t dev_addr_type;
    uint8_t reserved;
} rsi_bt_event_le_ltk_request_t;
static_assert(sizeof(rsi_bt_event_le_ltk_request_t) == 18, "le_ltk_request size");

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    /* The local key comes first here, but rsi_ble_resolvlist takes peer_irk before local_irk. Both
       are plain byte pointers, so a swap compiles without complaint. */
    uint8_t local_irk[16];
    uint8_t remote_irk[16];
    uint16_t remote_ediv;
    /* 16 bytes, whereas localrand in the encryption record has 8; a copy between the two must not
       use this field's size. */
    uint8_t remote_rand[16];
    uint8_t remote_ltk[16];
    /* The peer's lasting identity. A peer that uses resolvable private addresses changes its
       dev_addr over time, so this type and address, together with remote_irk, are what identifies
       a bond later. */
    uint8_t Identity_addr_type;
    uint8_t Identity_addr[RSI_DEV_ADDR_LEN];
    uint8_t dev_addr_type;
} rsi_bt_event_le_security_keys_t;
static_assert(sizeof(rsi_bt_event_le_security_keys_t) == 80, "le_security_keys size");
static_assert(offsetof(rsi_bt_event_le_security_keys_t, remote_ediv) == 38, "le_security_keys ediv");
static_assert(offsetof(rsi_bt_event_le_security_keys_t, Identity_addr_type) == 72, "le_security_keys id type");
static_assert(offsetof(rsi_bt_event_le_security_keys_t, Identity_addr) == 73, "le_security_keys id");
static_assert(alignof(rsi_bt_event_le_security_keys_t) == 2, "le_security_keys alignment");

typedef struct {
    /* The record names only the peer; the cause is the callback's resp_status. */
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
} rsi_bt_event_smp_failed_t;
static_assert(sizeof(rsi_bt_event_smp_failed_t) == 6, "smp_failed size");

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t passkey[4];
} rsi_bt_event_smp_passkey_t;

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    /* Six bytes leave no room for a terminating zero after six digits, so this must not be handled
       as a C string. */
    uint8_t passkey[6];
} rsi_bt_event_smp_passkey_display_t;

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    /* Fills offsets 6 and 7 so that the 32-bit passkey is aligned at 8. */
    uint8_t reserved[2];
    /* A number here, unlike the byte arrays of the two records above. Passkeys run from 0 to
       999999 and are shown with six digits, so 1234 has to appear as 001234. */
    uint32_t passkey;
} rsi_bt_event_sc_passkey_t;

typedef struct {
    /* No peer address comes with this event, so a handler has to relate it to the pairing in
       progress by itself. */
    uint8_t sc_method;
} rsi_bt_event_sc_method_t;

typedef struct {
    uint8_t report_type;
    uint8_t remote_addr_lsb;
    uint8_t remote_dev_addr[RSI_DEV_ADDR_LEN];
    int8_t rssi;
    uint8_t adv_data_len;
    /* 31 bytes is the payload limit of legacy advertising; adv_data_len says how many of them are
       valid. */
    uint8_t adv_data[31];
} rsi_ble_event_adv_report_t;

typedef struct {
    uint8_t event_type;
    uint8_t dev_addr_type;
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint8_t directed_addr_type;
    uint8_t directed_dev_addr[RSI_DEV_ADDR_LEN];
    int8_t rssi;
} rsi_ble_event_directedadv_report_t;

typedef struct {
    uint8_t remote_dev_addr[RSI_DEV_ADDR_LEN];
} rsi_ble_event_le_ping_time_out_t;

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t conn_interval_min;
    uint16_t conn_interval_max;
    uint16_t conn_latency;
    uint16_t timeout;
} rsi_ble_event_remote_conn_param_req_t;

typedef struct {
    uint8_t remote_dev_bd_addr[RSI_DEV_ADDR_LEN];
    /* How many buffers are free again, which lets a sender resume the notifications it held back
       after RSI_ERROR_BLE_BUFFERS_FULL. */
    uint8_t avail_buf_cnt;
    uint8_t reserved;
} rsi_ble_event_le_dev_buf_ind_t;

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t handle;
    uint16_t length;
    uint8_t att_value[RSI_BLE_MAX_ATT_VALUE];
} rsi_ble_event_att_value_t;

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t handle;
    /* Where this piece belongs in the value. At an MTU of 23 a piece holds up to 18 bytes, so the
       second one comes with offset 18. Pieces are to be held until the execute event arrives and
       not applied one by one. */
    uint16_t offset;
    uint16_t length;
    uint8_t att_value[RSI_BLE_MAX_ATT_VALUE];
} rsi_ble_event_prepare_write_t;

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    /* In ATT, 0 discards the peer's prepared pieces and 1 writes them. */
    uint8_t exeflag;
    uint8_t reserved;
} rsi_ble_execute_write_t;

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t handle;
    /* The opcode of the request that failed; `error` is the ATT error code given for it. */
    uint8_t opcode;
    uint8_t error;
} rsi_ble_event_error_resp_t;

typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t handle;
    uint8_t opcode;
    uint8_t reserved;
} rsi_ble_set_att_resp_t;

/* What the client-side GATT events carry: the peer and its answer's bytes. */
typedef struct {
    uint8_t dev_addr[RSI_DEV_ADDR_LEN];
    uint16_t length;
    uint8_t data[RSI_BLE_MAX_ATT_VALUE];
} rsi_ble_gatt_client_resp_t;

/* These aliases are all the same type, so the compiler does not notice a record or handler used
   for the wrong event. */
typedef rsi_ble_gatt_client_resp_t rsi_ble_resp_profiles_list_t;
typedef rsi_ble_gatt_client_resp_t profile_descriptors_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_resp_char_services_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_resp_inc_services_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_resp_att_descs_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_resp_att_value_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_event_gatt_desc_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_event_profiles_list_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_event_profile_by_uuid_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_event_read_by_type1_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_event_read_by_type2_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_event_read_by_type3_t;
typedef rsi_ble_gatt_client_resp_t rsi_ble_event_prepare_write_resp_t;

/* ---- callbacks, in the order of their registrations ---- */

typedef void (*rsi_ble_on_adv_report_event_t)(rsi_ble_event_adv_report_t *rsi_ble_event_adv);
typedef void (*rsi_ble_on_connect_t)(rsi_ble_event_conn_status_t *rsi_ble_event_conn);
typedef void (*rsi_ble_on_disconnect_t)(rsi_ble_event_disconnect_t *rsi_ble_event_disconnect, uint16_t reason);
typedef void (*rsi_ble_on_le_ping_payload_timeout_t)(rsi_ble_event_le_ping_time_out_t *rsi_ble_event_timeout_expired);
typedef void (*rsi_ble_on_phy_update_complete_t)(rsi_ble_event_phy_update_t *rsi_ble_event_phy_update_complete);
/* Despite its name, the argument points to the whole record and not just to an address; several of
   the pairing callbacks below are named the same way. */
typedef void (*rsi_ble_on_data_length_update_t)(rsi_ble_event_data_length_update_t *remote_dev_address);
typedef void (*rsi_ble_on_enhance_connect_t)(rsi_ble_event_enhance_conn_status_t *rsi_ble_event_enhance_conn);
typedef void (*rsi_ble_on_directed_adv_report_event_t)(rsi_ble_event_directedadv_report_t *rsi_ble_event_directed);
typedef void (*rsi_ble_on_conn_update_complete_t)(rsi_ble_event_conn_update_t *rsi_ble_event_conn_update_complete,
                                                  uint16_t resp_status);
typedef void (*rsi_ble_on_remote_conn_params_request_t)(rsi_ble_event_remote_conn_param_req_t *rsi_ble_event_remote,
                                                        uint16_t status);
typedef void (*rsi_ble_on_remote_features_t)(rsi_ble_event_remote_features_t *rsi_ble_event_remote_features);
typedef void (*rsi_ble_on_le_more_data_req_t)(rsi_ble_event_le_dev_buf_ind_t *rsi_ble_more_data_evt);

/* From here on the status comes before the record, while the GAP callbacks above that have a
   status or reason put it last. */
typedef void (*rsi_ble_on_profiles_list_resp_t)(uint16_t resp_status, rsi_ble_resp_profiles_list_t *rsi_ble_resp);
typedef void (*rsi_ble_on_profile_resp_t)(uint16_t resp_status, profile_descriptors_t *rsi_ble_resp_profile);
typedef void (*rsi_ble_on_char_services_resp_t)(uint16_t resp_status, rsi_ble_resp_char_services_t *rsi_ble_resp);
typedef void (*rsi_ble_on_inc_services_resp_t)(uint16_t resp_status, rsi_ble_resp_inc_services_t *rsi_ble_resp);
typedef void (*rsi_ble_on_att_desc_resp_t)(uint16_t resp_status, rsi_ble_resp_att_descs_t *rsi_ble_resp);
typedef void (*rsi_ble_on_read_resp_t)(uint16_t resp_status, uint16_t resp_id, rsi_ble_resp_att_value_t *rsi_ble_resp);
typedef void (*rsi_ble_on_write_resp_t)(uint16_t resp_status, uint16_t resp_id);
/* The first argument of this and the next three types is an event id, not a status. Both are
   uint16_t, so a handler that tests it for success still compiles. */
typedef void (*rsi_ble_on_gatt_write_event_t)(uint16_t event_id, rsi_ble_event_write_t *rsi_ble_write);
typedef void (*rsi_ble_on_gatt_prepare_write_event_t)(uint16_t event_id, rsi_ble_event_prepare_write_t *rsi_ble_write);
typedef void (*rsi_ble_on_execute_write_event_t)(uint16_t event_id, rsi_ble_execute_write_t *rsi_ble_execute_write);
typedef void (*rsi_ble_on_read_req_event_t)(uint16_t event_id, rsi_ble_read_req_t *rsi_ble_read_req);
typedef void (*rsi_ble_on_mtu_event_t)(rsi_ble_event_mtu_t *rsi_ble_event_mtu);
typedef void (*rsi_ble_on_gatt_error_resp_t)(uint16_t event_status, rsi_ble_event_error_resp_t *rsi_ble_gatt_error);
typedef void (*rsi_ble_on_gatt_desc_val_event_t)(uint16_t event_status, rsi_ble_event_gatt_desc_t *rsi_ble_gatt_desc);
typedef void (*rsi_ble_on_event_profiles_list_t)(uint16_t event_status, rsi_ble_event_profiles_list_t *rsi_ble_event);
typedef void (*rsi_ble_on_event_profile_by_uuid_t)(uint16_t event_status, rsi_ble_event_profile_by_uuid_t *rsi_ble);
typedef void (*rsi_ble_on_event_read_by_char_services_t)(uint16_t event_status, rsi_ble_event_read_by_type1_t *rsi_ble);
typedef void (*rsi_ble_on_event_read_by_inc_services_t)(uint16_t event_status, rsi_ble_event_read_by_type2_t *rsi_ble);
typedef void (*rsi_ble_on_event_read_att_value_t)(uint16_t event_status, rsi_ble_event_read_by_type3_t *rsi_ble);
typedef void (*rsi_ble_on_event_read_resp_t)(uint16_t event_status, rsi_ble_event_att_value_t *rsi_ble_event_att_val);
typedef void (*rsi_ble_on_event_write_resp_t)(uint16_t event_status, rsi_ble_set_att_resp_t *rsi_ble_event_set_att_rsp);
typedef void (*rsi_ble_on_event_indication_confirmation_t)(uint16_t event_status,
                                                           rsi_ble_set_att_resp_t *rsi_ble_event_set_att_rsp);
typedef void (*rsi_ble_on_event_prepare_write_resp_t)(uint16_t event_status,
                                                      rsi_ble_event_prepare_write_resp_t *rsi_ble_event_prepare);

typedef void (*rsi_bt_on_smp_request_t)(rsi_bt_event_smp_req_t *remote_dev_address);
typedef void (*rsi_bt_on_smp_response_t)(rsi_bt_event_smp_resp_t *remote_dev_address);
typedef void (*rsi_bt_on_smp_passkey_t)(rsi_bt_event_smp_passkey_t *remote_dev_address);
typedef void (*rsi_bt_on_smp_failed_t)(uint16_t resp_status, rsi_bt_event_smp_failed_t *remote_dev_address);
/* Check resp_status before keeping the record as part of a bond. */
typedef void (*rsi_bt_on_encrypt_started_t)(uint16_t resp_status, rsi_bt_event_encryption_enabled_t *enc_enabled);
typedef void (*rsi_bt_on_smp_passkey_display_t)(rsi_bt_event_smp_passkey_display_t *smp_passkey_display);
typedef void (*rsi_bt_on_sc_passkey_t)(rsi_bt_event_sc_passkey_t *sc_passkey);
typedef void (*rsi_bt_on_le_ltk_req_event_t)(rsi_bt_event_le_ltk_request_t *le_ltk_req);
typedef void (*rsi_bt_on_le_security_keys_t)(rsi_bt_event_le_security_keys_t *rsi_ble_event_le_security_keys);
typedef void (*rsi_bt_on_client_smp_response_t)(rsi_bt_event_smp_resp_t *remote_dev_address);
typedef void (*rsi_bt_on_sc_method_t)(rsi_bt_event_sc_method_t *scmethod);

/* Slots are matched by position, so an event that is not wanted still needs a NULL in its place. */
void rsi_ble_gap_register_callbacks(rsi_ble_on_adv_report_event_t ble_on_adv_report_event,
                                    rsi_ble_on_connect_t ble_on_conn_status_event,
                                    rsi_ble_on_disconnect_t ble_on_disconnect_event,
                                    rsi_ble_on_le_ping_payload_timeout_t timeout_expired_event,
                                    rsi_ble_on_phy_update_complete_t ble_on_phy_update_complete_event,
                                    rsi_ble_on_data_length_update_t ble_on_data_length_update_complete_event,
                                    rsi_ble_on_enhance_connect_t ble_on_enhance_conn_status_event,
                                    rsi_ble_on_directed_adv_report_event_t ble_on_directed_adv_report_event,
                                    rsi_ble_on_conn_update_complete_t ble_on_conn_update_complete_event,
                                    rsi_ble_on_remote_conn_params_request_t ble_on_remote_conn_params_request_event);

void rsi_ble_gap_extended_register_callbacks(rsi_ble_on_remote_features_t ble_on_remote_features_event,
                                             rsi_ble_on_le_more_data_req_t ble_on_le_more_data_req_event);

/* Several neighbouring slots have identical types through the record aliases, such as the first
   two, so swapped handlers compile and then receive each other's events. Check the order by hand
   when changing a registration. */
void rsi_ble_gatt_register_callbacks(
    rsi_ble_on_profiles_list_resp_t ble_on_profiles_list_resp, rsi_ble_on_profile_resp_t ble_on_profile_resp,
    rsi_ble_on_char_services_resp_t ble_on_char_services_resp, rsi_ble_on_inc_services_resp_t ble_on_inc_services_resp,
    rsi_ble_on_att_desc_resp_t ble_on_att_desc_resp, rsi_ble_on_read_resp_t ble_on_read_resp,
    rsi_ble_on_write_resp_t ble_on_write_resp, rsi_ble_on_gatt_write_event_t ble_on_gatt_event,
    rsi_ble_on_gatt_prepare_write_event_t ble_on_gatt_prepare_write_event,
    rsi_ble_on_execute_write_event_t ble_on_execute_write_event, rsi_ble_on_read_req_event_t ble_on_read_req_event,
    rsi_ble_on_mtu_event_t ble_on_mtu_event, rsi_ble_on_gatt_error_resp_t ble_on_gatt_error_resp_event,
    rsi_ble_on_gatt_desc_val_event_t ble_on_gatt_desc_val_resp_event,
    rsi_ble_on_event_profiles_list_t ble_on_profiles_list_event,
    rsi_ble_on_event_profile_by_uuid_t ble_on_profile_by_uuid_event,
    rsi_ble_on_event_read_by_char_services_t ble_on_read_by_char_services_event,
    rsi_ble_on_event_read_by_inc_services_t ble_on_read_by_inc_services_event,
    rsi_ble_on_event_read_att_value_t ble_on_read_att_value_event, rsi_ble_on_event_read_resp_t ble_on_read_resp_event,
    rsi_ble_on_event_write_resp_t ble_on_write_resp_event,
    rsi_ble_on_event_indication_confirmation_t ble_on_indicate_confirmation_event,
    rsi_ble_on_event_prepare_write_resp_t ble_on_prepare_write_resp_event);

/* The response and client response slots have the same type, so exchanging them is not caught by
   the compiler. */
void rsi_ble_smp_register_callbacks(
    rsi_bt_on_smp_request_t bt_on_smp_request_event, rsi_bt_on_smp_response_t bt_on_smp_response_event,
    rsi_bt_on_smp_passkey_t bt_on_smp_passkey_event, rsi_bt_on_smp_failed_t bt_on_smp_failed_event,
    rsi_bt_on_encrypt_started_t bt_on_encrypt_started_event,
    rsi_bt_on_smp_passkey_display_t bt_on_smp_passkey_display_event, rsi_bt_on_sc_passkey_t bt_on_sc_passkey_event,
    rsi_bt_on_le_ltk_req_event_t bt_on_le_ltk_req_event, rsi_bt_on_le_security_keys_t bt_on_le_security_keys_event,
    rsi_bt_on_client_smp_response_t bt_on_client_smp_response_event, rsi_bt_on_sc_method_t bt_on_sc_method_event);

/* ---- calls ---- */

int32_t rsi_bt_get_local_device_address(uint8_t *resp);
int32_t rsi_ble_set_random_address_with_value(const uint8_t *random_addr);

/* Expects 16 bytes, the size of local_irk in the security keys record. */
int32_t rsi_ble_set_local_irk_value(const uint8_t *l_irk);
int32_t rsi_ble_get_resolving_list_size(uint8_t *resp);
/* process_type 1 adds an entry, 2 removes it, 3 clears the list. */
int32_t rsi_ble_resolvlist(uint8_t process_type, uint8_t remote_dev_addr_type, const uint8_t *remote_dev_address,
                           const uint8_t *peer_irk, const uint8_t *local_irk);
int32_t rsi_ble_set_addr_resolution_enable(uint8_t enable, uint16_t tout);
int32_t rsi_ble_set_privacy_mode(uint8_t remote_dev_addr_type, const uint8_t *remote_dev_address, uint8_t privacy_mode);

/* Bluetooth does not allow the accept list to change while advertising that filters by it is
   enabled, so stop such advertising before clearing or adding and start it again afterwards. */
int32_t rsi_ble_clear_acceptlist(void);
int32_t rsi_ble_addto_acceptlist(const uint8_t *dev_address, uint8_t dev_addr_type);
/* Comes before the data and start calls, because in Bluetooth the parameters create the
   advertising set which those refer to by handle. sel_tx_pwr receives the power the controller
   chose, which may differ from adv_tx_power. */
int32_t rsi_ble_set_ae_params(const rsi_ble_ae_adv_params_t *ble_ae_params, int8_t *sel_tx_pwr);
int32_t rsi_ble_ae_set_scan_params(const rsi_ble_ae_set_scan_params_t *ae_scan_params);
/* One call sets one kind of data, so a set with both a payload and a scan response takes two calls
   with different `type` values. */
int32_t rsi_ble_set_ae_data(const rsi_ble_ae_data_t *ble_ae_data);
/* The record's `enable` field decides, so this call also stops advertising. */
int32_t rsi_ble_start_ae_advertising(const rsi_ble_ae_adv_enable_t *adv_enable);

/* A 0 here does not mean the link has changed its PHY; the PHYs in use are reported later through
   rsi_ble_on_phy_update_complete_t. */
int32_t rsi_ble_setphy(const uint8_t *remote_dev_address, uint8_t tx_phy, uint8_t rx_phy, uint16_t coded_phy);
/* The two limits belong together: on LE 1M, 27 octets need 328 microseconds and 251 octets need
   2120. What was agreed with the peer arrives in the data length event. */
int32_t rsi_ble_set_data_len(const uint8_t *remote_dev_address, uint16_t tx_octets, uint16_t tx_time);
int32_t rsi_ble_set_wo_resp_notify_buf_info(const uint8_t *dev_addr, uint8_t buf_mode, uint8_t buf_cnt);
int32_t rsi_ble_disconnect(const uint8_t *remote_dev_address);

int32_t rsi_ble_smp_pair_response(const uint8_t *remote_dev_address, uint8_t io_capability, uint8_t mitm_req);
/* Starts pairing from this side, whereas the response call above answers a pairing the peer asked
   for. */
int32_t rsi_ble_smp_pair_request(const uint8_t *remote_dev_address, uint8_t io_capability, uint8_t mitm_req);
/* reply_type bit 0 set: a positive reply with `ltk` (16 bytes); 0: negative, `ltk` unused. */
int32_t rsi_ble_ltk_req_reply(const uint8_t *remote_dev_address, uint8_t reply_type, const uint8_t *ltk);

int32_t rsi_ble_add_service(uuid_t serv_uuid, rsi_ble_resp_add_serv_t *p_resp_serv);
/* Takes one attribute at a time, with serv_handler set from an earlier rsi_ble_add_service. */
int32_t rsi_ble_add_attribute(const rsi_ble_req_add_att_t *p_attribute);
void rsi_uint16_to_2bytes(uint8_t *dBuf, uint16_t val);

int32_t rsi_ble_gatt_read_response(const uint8_t *dev_addr, uint8_t read_type, uint16_t handle, uint16_t offset,
                                   uint16_t length, const uint8_t *p_data);
int32_t rsi_ble_gatt_write_response(const uint8_t *dev_addr, uint8_t type);
/* Ends the peer's pending read or write request (`req_opcode`, the ATT
 * request's opcode) with the ATT error `err_code`. */
int32_t rsi_ble_att_error_response(const uint8_t *dev_addr, uint16_t handle, uint8_t req_opcode, uint8_t err_code);
/* Answers an indication received from the peer, that is, a write event with pkt_type 4; the peer
   may not send its next indication before this. */
int32_t rsi_ble_indicate_confirm(const uint8_t *dev_addr);
/* RSI_ERROR_BLE_BUSY while an indication waits for its confirmation. */
int32_t rsi_ble_indicate_value(const uint8_t *dev_addr, uint16_t handle, uint16_t data_len, const uint8_t *p_data);
/* RSI_ERROR_BLE_BUFFERS_FULL when no buffer is free; the more-data event
 * follows once one is. */
int32_t rsi_ble_notify_value(const uint8_t *dev_addr, uint16_t handle, uint16_t data_len, const uint8_t *p_data);

#ifdef __cplusplus
}
#endif
