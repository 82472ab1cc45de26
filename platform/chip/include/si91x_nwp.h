#pragma once
/*
 * Host interface of the network processor (NWP), the second core that runs
 * the radio. The application core and the processor share memory; this
 * block is how they hand each other packets:
 *
 * - Commands: the host writes a packet (NWP_PacketHeader, kind
 *   NWP_PKT_COMMAND, and its payload) in its own memory, puts its address
 *   in NWP_CMD_ADDR and writes 1 to NWP_CMD_DOORBELL. The processor copies
 *   the packet at the doorbell, so the host may reuse the memory at once.
 *   Several commands may be outstanding; each response carries the token of
 *   its command.
 * - Data frames out: the host puts a frame's address and length in
 *   NWP_TX_ADDR and NWP_TX_LEN and writes 1 to NWP_TX_DOORBELL; the frame is
 *   copied at the doorbell and NWP_TX_RESULT tells whether the processor
 *   took it. The host serialises its writers: the four accesses are one
 *   transaction.
 * - Everything from the processor (responses, events, received data
 *   frames) waits in one queue, in the order raised. NWP_RXQ_LEN is the
 *   size in bytes (header and payload) of the packet at its head, 0 when it
 *   is empty; writing an address to NWP_RXQ_FETCH copies that packet there
 *   and removes it. Interrupt line NWP_IRQn is raised while the queue holds
 *   a packet and NWP_INT_ENABLE bit NWP_INT_RX is set.
 *
 * The processor starts held: it boots only with a NWP_CMD_BOOT command
 * after NWP_CTRL_RUN was set, and NWP_STATUS_READY shows it booted.
 *
 * All records are little-endian with fixed layouts, checked below.
 */
#include <stdint.h>

#include "vchip_reg.h"

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    vreg32_t NWP_CTRL;         /* bit 0 NWP_CTRL_RUN: the processor runs */
    vreg32_t NWP_STATUS;       /* bit 0 NWP_STATUS_READY: booted, serving commands */
    vreg32_t NWP_CMD_ADDR;     /* address of the next command packet */
    vreg32_t NWP_CMD_DOORBELL; /* write 1: the processor takes the command packet */
    vreg32_t NWP_TX_ADDR;      /* address of the next data frame */
    vreg32_t NWP_TX_LEN;       /* its length in bytes */
    vreg32_t NWP_TX_DOORBELL;  /* write 1: the processor takes the frame */
    vreg32_t NWP_TX_RESULT;    /* NWP_TX_* of the last frame */
    vreg32_t NWP_RXQ_LEN;      /* bytes of the packet at the queue's head; 0 empty */
    vreg32_t NWP_RXQ_FETCH;    /* write an address: head packet copied there and removed */
    vreg32_t NWP_INT_ENABLE;   /* bit 0 NWP_INT_RX */
    vreg32_t NWP_INT_STATUS;   /* bit 0 NWP_INT_RX: the queue holds a packet */
} NWP_Type;
VREG_OFFSET_CHECK(NWP_Type, NWP_CTRL, 0x00);
VREG_OFFSET_CHECK(NWP_Type, NWP_STATUS, 0x04);
VREG_OFFSET_CHECK(NWP_Type, NWP_CMD_ADDR, 0x08);
VREG_OFFSET_CHECK(NWP_Type, NWP_CMD_DOORBELL, 0x0C);
VREG_OFFSET_CHECK(NWP_Type, NWP_TX_ADDR, 0x10);
VREG_OFFSET_CHECK(NWP_Type, NWP_TX_LEN, 0x14);
VREG_OFFSET_CHECK(NWP_Type, NWP_TX_DOORBELL, 0x18);
VREG_OFFSET_CHECK(NWP_Type, NWP_TX_RESULT, 0x1C);
VREG_OFFSET_CHECK(NWP_Type, NWP_RXQ_LEN, 0x20);
VREG_OFFSET_CHECK(NWP_Type, NWP_RXQ_FETCH, 0x24);
VREG_OFFSET_CHECK(NWP_Type, NWP_INT_ENABLE, 0x28);
VREG_OFFSET_CHECK(NWP_Type, NWP_INT_STATUS, 0x2C);

#ifdef __cplusplus
}
#endif

#define NWP_BASE (0x41600000UL)
#define NWP ((NWP_Type *)NWP_BASE)
#define NWP_IRQn 74

#define NWP_CTRL_RUN (1UL << 0)
#define NWP_STATUS_READY (1UL << 0)
#define NWP_INT_RX (1UL << 0)

/* NWP_TX_RESULT */
#define NWP_TX_TAKEN 0u
#define NWP_TX_NOT_ASSOCIATED 1u /* dropped: the station has no link */
#define NWP_TX_NO_BUFFER 2u      /* dropped: the processor is out of buffers */
#define NWP_TX_BAD_LENGTH 3u     /* dropped: not 14 to 1514 bytes */

/* ---- packets ---- */

typedef enum {
    NWP_PKT_COMMAND = 1,  /* host to processor */
    NWP_PKT_RESPONSE = 2, /* the answer to one command */
    NWP_PKT_EVENT = 3,    /* raised by the processor on its own */
    NWP_PKT_DATA = 4,     /* a received Ethernet frame, its bytes as payload */
} NWP_PacketKind;

/* Every packet starts with these 16 bytes. */
typedef struct {
    uint16_t length; /* payload bytes after the header */
    uint16_t kind;   /* NWP_PacketKind */
    uint32_t token;  /* command: chosen by the host; response: its command's */
    uint32_t status; /* response and event: the result, 0 for success */
    uint32_t code;   /* command: NWP_CMD_*; response: its command's; event: NWP_EVT_* */
} NWP_PacketHeader;

/* The largest payload of a command (a BLE attribute with its 240 value
 * bytes, si91x_nwp_ble.h), and of a packet to the host (a full list of
 * NWP_SCAN_MAX_RESULTS scan results is the largest). */
#define NWP_COMMAND_MAX_PAYLOAD 320u
#define NWP_SCAN_MAX_RESULTS 64u
#define NWP_PACKET_MAX_PAYLOAD (NWP_SCAN_MAX_RESULTS * 44u)

/* Commands and what their payloads hold; the response's payload follows.
 * Each of the processor's parts has a range of codes: 0x01 to 0x1F Wi-Fi
 * and the network manager (the boot among them); 0x20 BLE, 0x40 crypto,
 * 0x60 common flash and 0x80 power are kept for the parts to come. Events
 * are numbered the same way. */
typedef enum {
    NWP_CMD_BOOT = 1,           /* NWP_BootRecord; response: none */
    NWP_CMD_CLIENT_CONFIG = 2,  /* NWP_ClientConfigRecord; response: none */
    NWP_CMD_GET_MAC = 3,        /* none; response: 6 bytes */
    NWP_CMD_SCAN = 4,           /* NWP_ScanRecord; response: none, status in progress */
    NWP_CMD_JOIN = 5,           /* NWP_JoinRecord; response: none, after the join */
    NWP_CMD_LEAVE = 6,          /* none; response: none */
    NWP_CMD_INTERFACE_INFO = 7, /* none; response: NWP_InterfaceRecord */
    NWP_CMD_SIGNAL = 8,         /* none; response: int32_t dBm */
} NWP_Command;

typedef enum {
    /* A scan ended: status is its result; the payload is what it found, as
     * NWP_ScanResultRecord entries. */
    NWP_EVT_SCAN_DONE = 1,
    /* The link state changed: NWP_ModuleStateRecord. */
    NWP_EVT_MODULE_STATE = 2,
} NWP_Event;

/* Status values the processor answers with (the host's SDK status codes). */
#define NWP_STATUS_OK 0x0000u
#define NWP_STATUS_FAIL 0x0001u
#define NWP_STATUS_NOT_READY 0x0003u
#define NWP_STATUS_IN_PROGRESS 0x0005u
#define NWP_STATUS_TIMEOUT 0x0007u
#define NWP_STATUS_INVALID_PARAMETER 0x0021u
#define NWP_STATUS_SCAN_NOT_POSSIBLE 0x10002u
#define NWP_STATUS_NO_AP_FOUND 0x10003u
#define NWP_STATUS_AUTHENTICATION_FAILED 0x10008u
#define NWP_STATUS_AUTHENTICATION_REJECTED 0x10028u

typedef struct {
    /* The 60-byte boot configuration as the host keeps it; the processor
     * ignores the host pointer at offset 4. */
    uint8_t configuration[60];
    uint8_t has_mac; /* 1: use `mac`, 0: the processor's own address */
    uint8_t mac[6];
    uint8_t reserved;
} NWP_BootRecord;

typedef struct {
    uint32_t max_retry_attempts;
    uint32_t scan_interval_s;
    uint32_t beacon_missed_count;
    uint32_t first_time_retry_enable;
} NWP_ClientConfigRecord;

typedef struct {
    uint8_t ssid[32];
    uint8_t ssid_length; /* 0: every network */
    uint8_t type;
    uint16_t channel_bitmap; /* bit n: channel n + 1; 0 all */
    uint32_t periodic_interval;
} NWP_ScanRecord;

typedef struct {
    uint8_t rf_channel;
    uint8_t rssi; /* magnitude of the signal in dBm */
    uint8_t bssid[6];
    uint16_t security;
    uint8_t ssid[34];
} NWP_ScanResultRecord;

typedef struct {
    uint8_t ssid[32];
    uint8_t ssid_length;
    uint8_t channel;  /* 0: any */
    uint8_t bssid[6]; /* zero: any */
    uint16_t security;
    uint8_t passphrase_length; /* 0: none */
    uint8_t encryption;
    uint8_t passphrase[64];
    uint32_t timeout_ms;
} NWP_JoinRecord;

typedef struct {
    uint16_t wlan_state; /* 1 associated */
    uint16_t channel;
    uint8_t ssid[34];
    uint8_t mac[6];
    uint8_t bssid[6];
    uint16_t security;
} NWP_InterfaceRecord;

typedef struct __attribute__((packed)) {
    uint32_t timestamp_ms;
    uint8_t state_code;
    uint8_t reason_code;
    uint8_t channel;
    uint8_t rssi;
    uint8_t bssid[6];
} NWP_ModuleStateRecord;

#ifdef __cplusplus
static_assert(sizeof(NWP_PacketHeader) == 16, "packet header");
static_assert(__builtin_offsetof(NWP_PacketHeader, kind) == 2, "kind");
static_assert(__builtin_offsetof(NWP_PacketHeader, token) == 4, "token");
static_assert(__builtin_offsetof(NWP_PacketHeader, status) == 8, "status");
static_assert(__builtin_offsetof(NWP_PacketHeader, code) == 12, "code");
static_assert(sizeof(NWP_BootRecord) == 68, "boot record");
static_assert(sizeof(NWP_ClientConfigRecord) == 16, "client config record");
static_assert(sizeof(NWP_ScanRecord) == 40, "scan record");
static_assert(sizeof(NWP_ScanResultRecord) == 44, "scan result record");
static_assert(__builtin_offsetof(NWP_ScanResultRecord, security) == 8, "scan result security");
static_assert(__builtin_offsetof(NWP_ScanResultRecord, ssid) == 10, "scan result ssid");
static_assert(sizeof(NWP_JoinRecord) == 112, "join record");
static_assert(__builtin_offsetof(NWP_JoinRecord, security) == 40, "join security");
static_assert(__builtin_offsetof(NWP_JoinRecord, passphrase) == 44, "join passphrase");
static_assert(__builtin_offsetof(NWP_JoinRecord, timeout_ms) == 108, "join timeout");
static_assert(sizeof(NWP_InterfaceRecord) == 52, "interface record");
static_assert(sizeof(NWP_ModuleStateRecord) == 14, "module-state record");
#endif
