#pragma once
/*
 * The frames of channel Ble: one 14-byte header, then the command's data;
 * little-endian and packed. Frames of source System carry the system
 * commands (ble_command_engine.h), frames of source Service a service's
 * commands and characteristic records.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    BleIntercomFrameSourceUnknown = 0,
    BleIntercomFrameSourceSystem = 1,
    BleIntercomFrameSourceService = 2,
} BleIntercomFrameSource;

typedef enum : uint8_t {
    BleIntercomFrameTypeUnknown = 0,
    BleIntercomFrameTypeRequest = 1,
    BleIntercomFrameTypeResponse = 2,
} BleIntercomFrameType;

typedef uint8_t BleCommandCode;

typedef enum : uint8_t {
    BleCommandUnknown = 0,
    BleCommandInit = 1,
    BleCommandDeinit = 2,
    BleCommandEnable = 3,
    BleCommandDisable = 4,
    BleCommandGetStatus = 5,
    BleCommandSetStatus = 6,
    BleCommandForgetPairing = 7,
    BleCommandCount = 8,
} BleSystemCommand;

typedef enum : uint8_t {
    BleServiceCommandUnknown = 0,
    BleServiceCommandInit = 1,
    BleServiceCommandDeinit = 2,
    BleServiceCommandRun = 3,
    BleServiceCommandUpdate = 4,
    BleServiceCommandCount = 5,
} BleServiceCommandEnum;

typedef enum : uint8_t {
    BleServiceIndexGenericAccess = 0,
    BleServiceIndexGenericAttribute = 1,
    BleServiceIndexDeviceInfo = 2,
    BleServiceIndexBattery = 3,
    BleServiceIndexNordicUart = 4,
    BleServiceIndexHm10Uart = 5,
    BleServiceIndexCount = 6,
} BleServiceIndex;

typedef enum : uint8_t {
    BleServiceStatusReset = 0,
    BleServiceStatusInitialization = 1,
    BleServiceStatusReady = 2,
    BleServiceStatusAdvertising = 3,
    BleServiceStatusConnectable = 4,
    BleServiceStatusConnected = 5,
    BleServiceStatusError = 6,
    BleServiceStatusCount = 7,
} BleServiceStatus;

typedef struct __attribute__((packed)) {
    bool result;
    BleCommandCode command;
    uint16_t service_index;
    uint32_t num;
    BleIntercomFrameSource source;
    BleIntercomFrameType frame_type;
    uint32_t data_size;
} BleIntercomFrameHeader;

static_assert(sizeof(BleIntercomFrameHeader) == 14, "BleIntercomFrameHeader size");
static_assert(offsetof(BleIntercomFrameHeader, command) == 1, "BleIntercomFrameHeader command");
static_assert(offsetof(BleIntercomFrameHeader, service_index) == 2, "BleIntercomFrameHeader service_index");
static_assert(offsetof(BleIntercomFrameHeader, num) == 4, "BleIntercomFrameHeader num");
static_assert(offsetof(BleIntercomFrameHeader, source) == 8, "BleIntercomFrameHeader source");
static_assert(offsetof(BleIntercomFrameHeader, frame_type) == 9, "BleIntercomFrameHeader frame_type");
static_assert(offsetof(BleIntercomFrameHeader, data_size) == 10, "BleIntercomFrameHeader data_size");

#define BLE_INTERCOM_FRAME_DATA_SIZE 1005
/* The largest frame the other side may send, header included. */
#define BLE_INTERCOM_FRAME_RX_MAX 1004

typedef struct __attribute__((packed)) {
    BleIntercomFrameHeader header;
    uint8_t data[BLE_INTERCOM_FRAME_DATA_SIZE];
} BleIntercomFrameGeneric;

static_assert(sizeof(BleIntercomFrameGeneric) == 1019, "BleIntercomFrameGeneric size");

#define BLE_REMOTE_ADDRESS_SIZE 18

typedef struct __attribute__((packed)) {
    BleServiceStatus status;
    char remote_device_address[BLE_REMOTE_ADDRESS_SIZE];
} BleState;

static_assert(sizeof(BleState) == 19, "BleState size");
static_assert(offsetof(BleState, remote_device_address) == 1, "BleState remote_device_address");

typedef enum {
    BleFrameOk = 0,
    BleFrameTooShort,
    BleFrameTooLong,
    BleFrameDataSizeMismatch,
    BleFrameNoSource,
    BleFrameNoType,
    BleFrameBadServiceIndex,
} BleFrameVerdict;

/* Checks a received frame's header against its length before anything is
 * copied: 14 to 1004 bytes, data_size equal to the length less the header,
 * source and frame type set, and a Service frame's index below 6. */
BleFrameVerdict ble_frame_check(const void *data, size_t data_size);
const char *ble_frame_verdict_text(BleFrameVerdict verdict);

#ifdef __cplusplus
}
#endif
