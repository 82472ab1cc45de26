#pragma once
/*
 * The network processor's BLE controller over the host interface
 * (si91x_nwp.h): its command codes and their payloads, and its one event
 * code. Commands use the codes 0x20 to 0x3F; every command is answered with
 * the controller's status (0 success; the SDK's negative BLE statuses as
 * their 32-bit pattern) and, where noted, a payload.
 *
 * Command payloads are the SDK call's arguments in the order of the call,
 * packed, little-endian; where a call takes one of the SDK's records, the
 * payload is that record's bytes (rsi_ble_apis.h) as the host holds them.
 *
 * Every event of the controller is NWP_EVT_BLE: its payload is an
 * NWP_BleEventHeader naming the host callback it is for (NWP_BLE_CB_*),
 * then the SDK record that callback takes. The packet header's status is
 * the callback's status argument, where it has one.
 */
#include <stdint.h>

typedef enum {
    NWP_CMD_BLE_GET_LOCAL_ADDRESS = 0x20,   /* none; response: 6 bytes */
    NWP_CMD_BLE_SET_RANDOM_ADDRESS = 0x21,  /* 6 bytes */
    NWP_CMD_BLE_SET_LOCAL_IRK = 0x22,       /* 16 bytes */
    NWP_CMD_BLE_GET_RESOLVLIST_SIZE = 0x23, /* none; response: 1 byte */
    NWP_CMD_BLE_RESOLVLIST = 0x24,          /* NWP_BleResolvlistRecord */
    NWP_CMD_BLE_SET_ADDR_RESOLUTION = 0x25, /* NWP_BleAddrResolutionRecord */
    NWP_CMD_BLE_SET_PRIVACY_MODE = 0x26,    /* NWP_BlePeerRecord (value: the mode) */
    NWP_CMD_BLE_CLEAR_ACCEPTLIST = 0x27,    /* none */
    NWP_CMD_BLE_ADD_TO_ACCEPTLIST = 0x28,   /* NWP_BlePeerRecord (value unused) */
    NWP_CMD_BLE_SET_AE_PARAMS = 0x29,       /* rsi_ble_ae_adv_params_t; response: int8 dBm */
    NWP_CMD_BLE_SET_AE_SCAN_PARAMS = 0x2A,  /* rsi_ble_ae_set_scan_params_t */
    NWP_CMD_BLE_SET_AE_DATA = 0x2B,         /* rsi_ble_ae_data_t */
    NWP_CMD_BLE_START_AE_ADV = 0x2C,        /* rsi_ble_ae_adv_enable_t */
    NWP_CMD_BLE_SET_PHY = 0x2D,             /* NWP_BleLinkRecord: a = tx, b = rx, c = coded option */
    NWP_CMD_BLE_SET_DATA_LEN = 0x2E,        /* NWP_BleLinkRecord: c = octets, d = time */
    NWP_CMD_BLE_SET_NOTIFY_BUF = 0x2F,      /* NWP_BleLinkRecord: a = mode, b = count */
    NWP_CMD_BLE_DISCONNECT = 0x30,          /* 6 bytes: the peer */
    NWP_CMD_BLE_SMP_PAIR_RESPONSE = 0x31,   /* NWP_BleLinkRecord: a = IO capability, b = MITM */
    NWP_CMD_BLE_SMP_PAIR_REQUEST = 0x32,    /* NWP_BleLinkRecord: a = IO capability, b = MITM */
    NWP_CMD_BLE_LTK_REQ_REPLY = 0x33,       /* NWP_BleLtkReplyRecord */
    NWP_CMD_BLE_ADD_SERVICE = 0x34,         /* uuid_t; response: rsi_ble_resp_add_serv_t */
    NWP_CMD_BLE_ADD_ATTRIBUTE = 0x35,       /* rsi_ble_req_add_att_t */
    NWP_CMD_BLE_GATT_READ_RESPONSE = 0x36,  /* NWP_BleValueRecord (offset, type) */
    NWP_CMD_BLE_GATT_WRITE_RESPONSE = 0x37, /* NWP_BleLinkRecord: a = type */
    NWP_CMD_BLE_INDICATE_CONFIRM = 0x38,    /* 6 bytes: the peer */
    NWP_CMD_BLE_INDICATE_VALUE = 0x39,      /* NWP_BleValueRecord */
    NWP_CMD_BLE_NOTIFY_VALUE = 0x3A,        /* NWP_BleValueRecord */
    NWP_CMD_BLE_ATT_ERROR_RESPONSE = 0x3B,  /* NWP_BleLinkRecord: a = request opcode, b = error, c = handle */
    NWP_CMD_BLE_FIRST = 0x20,
    NWP_CMD_BLE_LAST = 0x3F,
} NWP_BleCommand;

#define NWP_EVT_BLE 0x20u

/* Statuses of the BLE controller as the SDK returns them. */
#define NWP_BLE_STATUS_BUFFERS_FULL 0xFFFFFFE1u /* -31: no notification buffer free */
#define NWP_BLE_STATUS_BUSY 0xFFFFFFD9u         /* -39: an indication is outstanding */
#define NWP_BLE_STATUS_NOT_CONNECTED 0x4E0Cu    /* no link with that peer */
#define NWP_BLE_STATUS_INVALID_PARAMETER 0x4E12u

/* The host callbacks an event is for, in the order the SDK's four
 * registrations take them: 10 GAP, 2 extended GAP, 23 GATT, 11 SMP. */
typedef enum {
    NWP_BLE_CB_ADV_REPORT = 0,
    NWP_BLE_CB_CONNECT = 1,
    NWP_BLE_CB_DISCONNECT = 2,
    NWP_BLE_CB_LE_PING_TIMEOUT = 3,
    NWP_BLE_CB_PHY_UPDATE = 4,
    NWP_BLE_CB_DATA_LENGTH_UPDATE = 5,
    NWP_BLE_CB_ENHANCE_CONNECT = 6,
    NWP_BLE_CB_DIRECTED_ADV_REPORT = 7,
    NWP_BLE_CB_CONN_UPDATE = 8,
    NWP_BLE_CB_REMOTE_CONN_PARAM_REQUEST = 9,
    NWP_BLE_CB_REMOTE_FEATURES = 10,
    NWP_BLE_CB_MORE_DATA_REQUEST = 11,
    NWP_BLE_CB_GATT_PROFILES_LIST_RESP = 12,
    NWP_BLE_CB_GATT_PROFILE_RESP = 13,
    NWP_BLE_CB_GATT_CHAR_SERVICES_RESP = 14,
    NWP_BLE_CB_GATT_INC_SERVICES_RESP = 15,
    NWP_BLE_CB_GATT_ATT_DESC_RESP = 16,
    NWP_BLE_CB_GATT_READ_RESP = 17,
    NWP_BLE_CB_GATT_WRITE_RESP = 18,
    NWP_BLE_CB_GATT_WRITE = 19,
    NWP_BLE_CB_GATT_PREPARE_WRITE = 20,
    NWP_BLE_CB_GATT_EXECUTE_WRITE = 21,
    NWP_BLE_CB_GATT_READ_REQUEST = 22,
    NWP_BLE_CB_GATT_MTU = 23,
    NWP_BLE_CB_GATT_ERROR_RESP = 24,
    NWP_BLE_CB_GATT_DESC_VALUE = 25,
    NWP_BLE_CB_GATT_PROFILES_LIST = 26,
    NWP_BLE_CB_GATT_PROFILE_BY_UUID = 27,
    NWP_BLE_CB_GATT_READ_BY_CHAR_SERVICES = 28,
    NWP_BLE_CB_GATT_READ_BY_INC_SERVICES = 29,
    NWP_BLE_CB_GATT_READ_ATT_VALUE = 30,
    NWP_BLE_CB_GATT_READ_RESP_EVENT = 31,
    NWP_BLE_CB_GATT_WRITE_RESP_EVENT = 32,
    NWP_BLE_CB_GATT_INDICATION_CONFIRM = 33,
    NWP_BLE_CB_GATT_PREPARE_WRITE_RESP = 34,
    NWP_BLE_CB_SMP_REQUEST = 35,
    NWP_BLE_CB_SMP_RESPONSE = 36,
    NWP_BLE_CB_SMP_PASSKEY = 37,
    NWP_BLE_CB_SMP_FAILED = 38,
    NWP_BLE_CB_ENCRYPT_STARTED = 39,
    NWP_BLE_CB_SMP_PASSKEY_DISPLAY = 40,
    NWP_BLE_CB_SC_PASSKEY = 41,
    NWP_BLE_CB_LE_LTK_REQUEST = 42,
    NWP_BLE_CB_LE_SECURITY_KEYS = 43,
    NWP_BLE_CB_CLIENT_SMP_RESPONSE = 44,
    NWP_BLE_CB_SC_METHOD = 45,
    NWP_BLE_CB_COUNT = 46,
} NWP_BleCallback;

typedef struct {
    uint8_t callback; /* NWP_BleCallback */
    uint8_t reserved[3];
} NWP_BleEventHeader;
static_assert(sizeof(NWP_BleEventHeader) == 4, "NWP_BleEventHeader size");

typedef struct {
    uint8_t process_type; /* 1 add, 2 remove, 3 clear */
    uint8_t peer_addr_type;
    uint8_t peer_addr[6];
    uint8_t peer_irk[16];
    uint8_t local_irk[16];
} NWP_BleResolvlistRecord;
static_assert(sizeof(NWP_BleResolvlistRecord) == 40, "NWP_BleResolvlistRecord size");

typedef struct {
    uint8_t enable;
    uint8_t reserved;
    uint16_t timeout_s;
} NWP_BleAddrResolutionRecord;
static_assert(sizeof(NWP_BleAddrResolutionRecord) == 4, "NWP_BleAddrResolutionRecord size");

typedef struct {
    uint8_t addr_type;
    uint8_t addr[6];
    uint8_t value;
} NWP_BlePeerRecord;
static_assert(sizeof(NWP_BlePeerRecord) == 8, "NWP_BlePeerRecord size");

/* A call on the link with one peer and up to four small arguments. */
typedef struct {
    uint8_t addr[6];
    uint8_t a;
    uint8_t b;
    uint16_t c;
    uint16_t d;
} NWP_BleLinkRecord;
static_assert(sizeof(NWP_BleLinkRecord) == 12, "NWP_BleLinkRecord size");

typedef struct {
    uint8_t addr[6];
    uint8_t reply_type;
    uint8_t has_key;
    uint8_t ltk[16];
} NWP_BleLtkReplyRecord;
static_assert(sizeof(NWP_BleLtkReplyRecord) == 24, "NWP_BleLtkReplyRecord size");

/* An attribute value towards the peer; `length` bytes follow. */
typedef struct {
    uint8_t addr[6];
    uint16_t handle;
    uint16_t offset;
    uint16_t length;
    uint8_t type;
    uint8_t reserved[3];
} NWP_BleValueRecord;
static_assert(sizeof(NWP_BleValueRecord) == 16, "NWP_BleValueRecord size");
