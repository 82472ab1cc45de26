#pragma once
/*
 * Channel Matter: one frame type in both directions, exactly 538 bytes, in
 * its little-endian memory layout with natural alignment. The sender
 * zero-fills the frame before it sets the type and the payload.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    MatterSwitchStateUnknown = 0,
    MatterSwitchStateOff = 1,
    MatterSwitchStateOn = 2,
    MatterSwitchStateMax = 3,
} MatterSwitchState;

typedef enum : uint8_t {
    MatterSwitchStartupModeOff = 0,
    MatterSwitchStartupModeOn = 1,
    MatterSwitchStartupModeToggle = 2,
    MatterSwitchStartupModeLast = 3,
    MatterSwitchStartupModeMAX = 4,
} MatterSwitchStartupMode;

typedef enum : uint8_t {
    MatterCommissioningStatusNeverStarted = 0,
    MatterCommissioningStatusStarted = 1,
    MatterCommissioningStatusComplete = 2,
    MatterCommissioningStatusFailed = 3,
    MatterCommissioningStatusMAX = 4,
} MatterCommissioningStatus;

typedef enum : uint8_t {
    MatterIntercomFrameTypeInitialization = 0,
    MatterIntercomFrameTypeBackendReady = 1,
    MatterIntercomFrameTypeSwitchState = 2,
    MatterIntercomFrameTypeSwitchStartupMode = 3,
    MatterIntercomFrameTypeReset = 4,
    MatterIntercomFrameTypeCommission = 5,
    MatterIntercomFrameTypePairingCodes = 6,
    MatterIntercomFrameTypeCommissionStatus = 7,
    MatterIntercomFrameTypeFabricCountUpdate = 8,
    MatterIntercomFrameTypeMax = 9,
} MatterIntercomFrameType;

#define MATTER_HARDWARE_VERSION_STR_SIZE 20
#define MATTER_CD_MAX 512
#define MATTER_QR_CODE_SIZE 256
#define MATTER_MANUAL_CODE_SIZE 27
#define MATTER_FRAME_SIZE 538

typedef struct {
    uint8_t data[MATTER_CD_MAX];
    uint16_t length;
} MatterCertificateDeclaration;

typedef struct {
    uint8_t hardware_version_num;
    char hardware_version_str[MATTER_HARDWARE_VERSION_STR_SIZE];
    MatterCertificateDeclaration cd;
} MatterIntercomInitializationFrame;

typedef struct {
    MatterSwitchState state;
} MatterIntercomSwitchStateFrame;

typedef struct {
    MatterSwitchStartupMode mode;
} MatterIntercomStartupModeFrame;

typedef struct {
    bool success;
    char qr_code[MATTER_QR_CODE_SIZE];
    char manual_code[MATTER_MANUAL_CODE_SIZE];
} MatterIntercomPairingCodesFrame;

typedef struct {
    MatterCommissioningStatus status;
} MatterIntercomCommissionStatusFrame;

typedef struct {
    uint8_t fabric_count;
} MatterIntercomFabricCountUpdateFrame;

typedef struct {
    MatterIntercomFrameType type;
    union {
        MatterIntercomInitializationFrame initialization;
        MatterIntercomSwitchStateFrame switch_state;
        MatterIntercomStartupModeFrame startup_mode;
        MatterIntercomPairingCodesFrame pairing_codes;
        MatterIntercomCommissionStatusFrame commission_status;
        MatterIntercomFabricCountUpdateFrame fabric_count_update;
    };
} MatterIntercomFrame;

#ifdef __cplusplus
static_assert(sizeof(MatterIntercomFrame) == MATTER_FRAME_SIZE, "Matter frame size");
static_assert(offsetof(MatterIntercomFrame, initialization) == 2, "Matter payload");
static_assert(offsetof(MatterIntercomFrame, initialization.hardware_version_str) == 3, "hardware_version_str");
static_assert(offsetof(MatterIntercomFrame, initialization.cd.data) == 24, "cd.data");
static_assert(offsetof(MatterIntercomFrame, initialization.cd.length) == 536, "cd.length");
static_assert(offsetof(MatterIntercomFrame, pairing_codes.qr_code) == 3, "qr_code");
static_assert(offsetof(MatterIntercomFrame, pairing_codes.manual_code) == 259, "manual_code");
#endif

typedef enum {
    MatterDecodeOk = 0,
    MatterDecodeWrongSize = 1, /* not one 538-byte frame */
    MatterDecodeBadType = 2,   /* not a type the other side sends (0, 2, 3, 4, 5) */
    MatterDecodeBadLength = 3, /* an Initialization whose declaration is longer than 512 bytes */
} MatterDecodeResult;

/* The receive path's check of a frame from the other side: on Ok the frame
 * is copied into `frame`, a hardware version text is terminated within its
 * 20 bytes (its first 19 characters kept); on any other result `frame` is
 * untouched. Touches nothing but `frame`. */
MatterDecodeResult matter_decode_frame(const void *data, size_t size, MatterIntercomFrame *frame);

/* "Initialization", "SwitchState", ...; "Unknown" for other values. */
const char *matter_frame_type_name(uint8_t type);

/* Inserts hyphens into an 11- or 21-digit manual code in place, in groups
 * of 4 and 3 starting with 4 (13 or 26 characters); an empty code is left
 * as it is. `buf_size` below 27 or another length is a broken contract. */
void matter_hyphenate_manual_code(char *buffer, size_t buf_size);

#ifdef __cplusplus
}
#endif
