#pragma once
/*
 * Channel Matter (8): the device's Matter light. This side sends the
 * device's certification declaration and hardware version once at start
 * (Initialization), the wanted on/off state, the light's start-up mode, a
 * factory reset and a request to open a commissioning window; the device
 * reports that its Matter stack is ready, every on/off change, the pairing
 * codes, the commissioning progress and the number of fabrics.
 *
 * Every frame, both ways, is 538 bytes in its little-endian memory layout:
 * the type at byte 0, the payload from byte 2, unused bytes zero.
 *
 * Decoding never trusts the far end: a payload of the wrong size, a type
 * the device does not send, a value outside its enumeration or a text
 * without its terminator throws MatterDecodeError.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace other_side {

enum MatterFrameType : uint8_t {
    MatterFrameTypeInitialization = 0,
    MatterFrameTypeBackendReady = 1,
    MatterFrameTypeSwitchState = 2,
    MatterFrameTypeSwitchStartupMode = 3,
    MatterFrameTypeReset = 4,
    MatterFrameTypeCommission = 5,
    MatterFrameTypePairingCodes = 6,
    MatterFrameTypeCommissionStatus = 7,
    MatterFrameTypeFabricCountUpdate = 8,
    MatterFrameTypeMax = 9,
};

enum MatterSwitchStateValue : uint8_t {
    MatterSwitchUnknown = 0,
    MatterSwitchOff = 1,
    MatterSwitchOn = 2,
    MatterSwitchMax = 3,
};

enum MatterStartupModeValue : uint8_t {
    MatterStartupOff = 0,
    MatterStartupOn = 1,
    MatterStartupToggle = 2,
    MatterStartupLast = 3,
    MatterStartupMax = 4,
};

enum MatterCommissioningStatusValue : uint8_t {
    MatterCommissioningNeverStarted = 0,
    MatterCommissioningStarted = 1,
    MatterCommissioningComplete = 2,
    MatterCommissioningFailed = 3,
    MatterCommissioningMax = 4,
};

constexpr size_t kMatterFrameSize = 538;
constexpr size_t kMatterHardwareVersionStrSize = 20;
constexpr size_t kMatterDeclarationMax = 512;
constexpr size_t kMatterQrCodeSize = 256;
constexpr size_t kMatterManualCodeSize = 27;

struct MatterFrameRecord {
    uint8_t type; /* MatterFrameType */
    union {
        struct {
            uint8_t hardware_version_num;
            char hardware_version_str[kMatterHardwareVersionStrSize];
            uint8_t padding;
            uint8_t declaration[kMatterDeclarationMax];
            uint16_t declaration_length;
        } initialization;
        uint8_t state; /* SwitchState */
        uint8_t mode;  /* SwitchStartupMode */
        struct {
            uint8_t success;
            char qr_code[kMatterQrCodeSize];
            char manual_code[kMatterManualCodeSize];
        } pairing_codes;
        uint8_t status;       /* CommissionStatus */
        uint8_t fabric_count; /* FabricCountUpdate */
    };
};
static_assert(sizeof(MatterFrameRecord) == kMatterFrameSize, "Matter frame size");
static_assert(offsetof(MatterFrameRecord, initialization.hardware_version_str) == 3, "Matter hardware_version_str");
static_assert(offsetof(MatterFrameRecord, initialization.declaration) == 24, "Matter cd.data");
static_assert(offsetof(MatterFrameRecord, initialization.declaration_length) == 536, "Matter cd.length");
static_assert(offsetof(MatterFrameRecord, pairing_codes.qr_code) == 3, "Matter qr_code");
static_assert(offsetof(MatterFrameRecord, pairing_codes.manual_code) == 259, "Matter manual_code");

/* "Initialization", "On", "Toggle", "Complete"...; "unknown (N)" outside. */
std::string matter_frame_type_get_name(uint8_t type);
std::string matter_switch_state_get_name(uint8_t state);
std::string matter_startup_mode_get_name(uint8_t mode);
std::string matter_commissioning_status_get_name(uint8_t status);
/* A start-up mode from "off", "on", "toggle", "last" (any case) or 0-3. */
bool matter_startup_mode_parse(const std::string &text, MatterStartupModeValue *out);

using MatterFrameBytes = std::vector<uint8_t>;

/* A text of at most 20 characters and a declaration of at most 512 bytes,
 * else std::invalid_argument. */
MatterFrameBytes matter_encode_initialization(uint8_t hardware_version, const std::string &hardware_version_text,
                                              std::span<const uint8_t> declaration);
MatterFrameBytes matter_encode_switch_state(bool on);
MatterFrameBytes matter_encode_startup_mode(MatterStartupModeValue mode);
MatterFrameBytes matter_encode_reset();
MatterFrameBytes matter_encode_commission();

class MatterDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MatterFrameDecoded {
    MatterFrameType type;
    uint8_t value = 0;    /* SwitchState's state, CommissionStatus's status, FabricCountUpdate's count */
    bool success = false; /* PairingCodes */
    std::string qr_code, manual_code;
};

/* A frame from the device: BackendReady, SwitchState, PairingCodes,
 * CommissionStatus or FabricCountUpdate. */
MatterFrameDecoded matter_decode_frame(std::span<const uint8_t> payload);

} // namespace other_side
