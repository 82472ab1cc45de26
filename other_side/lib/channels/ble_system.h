#pragma once
/*
 * Channel Ble (5), its System part: the 14-byte frame header every Ble
 * frame starts with, the system commands (Init, Deinit, Enable, Disable,
 * GetStatus, SetStatus, ForgetPairing) and their replies, and the 19-byte
 * status record. Little-endian and packed.
 *
 * The device answers a request with the same frame as a Response (the
 * command, service index and number echoed) and reports connection changes
 * on its own with SetStatus Requests; Deinit is never answered, nor is
 * Disable once the device's status is Error.
 *
 * Decoding never trusts the far end: a frame shorter than its header, with
 * a data size that disagrees with its length, or a source, type, command or
 * status outside its enumeration throws BleDecodeError; the address text is
 * read only within its field.
 */
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace other_side {

enum BleFrameSource : uint8_t {
    BleFrameSourceUnknown = 0,
    BleFrameSourceSystem = 1,
    BleFrameSourceService = 2,
};

enum BleFrameType : uint8_t {
    BleFrameTypeUnknown = 0,
    BleFrameTypeRequest = 1,
    BleFrameTypeResponse = 2,
};

enum BleSystemCommand : uint8_t {
    BleCommandUnknown = 0,
    BleCommandInit = 1,
    BleCommandDeinit = 2,
    BleCommandEnable = 3,
    BleCommandDisable = 4,
    BleCommandGetStatus = 5,
    BleCommandSetStatus = 6,
    BleCommandForgetPairing = 7,
    BleCommandCount = 8,
};

enum BleServiceStatus : uint8_t {
    BleServiceStatusReset = 0,
    BleServiceStatusInitialization = 1,
    BleServiceStatusReady = 2,
    BleServiceStatusAdvertising = 3,
    BleServiceStatusConnectable = 4,
    BleServiceStatusConnected = 5,
    BleServiceStatusError = 6,
    BleServiceStatusCount = 7,
};

constexpr size_t kBleHeaderSize = 14;
constexpr size_t kBleStateSize = 19;
constexpr size_t kBleAddressField = 18;
/* The largest frame the device takes, header included. */
constexpr size_t kBleFrameMax = 1004;

struct __attribute__((packed)) BleFrameHeader {
    uint8_t result;
    uint8_t command;
    uint16_t service_index;
    uint32_t num;
    uint8_t source;
    uint8_t frame_type;
    uint32_t data_size;
};
static_assert(sizeof(BleFrameHeader) == kBleHeaderSize, "BleFrameHeader size");
static_assert(offsetof(BleFrameHeader, service_index) == 2, "BleFrameHeader.service_index");
static_assert(offsetof(BleFrameHeader, num) == 4, "BleFrameHeader.num");
static_assert(offsetof(BleFrameHeader, source) == 8, "BleFrameHeader.source");
static_assert(offsetof(BleFrameHeader, frame_type) == 9, "BleFrameHeader.frame_type");
static_assert(offsetof(BleFrameHeader, data_size) == 10, "BleFrameHeader.data_size");

struct __attribute__((packed)) BleStateRecord {
    uint8_t status;
    char remote_device_address[kBleAddressField];
};
static_assert(sizeof(BleStateRecord) == kBleStateSize, "BleStateRecord size");

class BleDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BleFrame {
    bool result = false;
    uint8_t command = 0;
    uint16_t service_index = 0;
    uint32_t num = 0;
    BleFrameSource source = BleFrameSourceUnknown;
    BleFrameType frame_type = BleFrameTypeUnknown;
    std::vector<uint8_t> data;
};

struct BleStatus {
    BleServiceStatus status = BleServiceStatusReset;
    std::string address; /* "XX:XX:XX:XX:XX:XX", empty when no peer is connected */
};

/* A System Request of `command` with `data` (Init and ForgetPairing carry
 * any bytes and get them back). */
std::vector<uint8_t> ble_encode_system_request(BleSystemCommand command, std::span<const uint8_t> data = {});
std::vector<uint8_t> ble_encode_frame(const BleFrame &frame);
BleFrame ble_decode_frame(std::span<const uint8_t> payload);
/* A System frame of the device: source System, a known command. */
BleFrame ble_decode_system_frame(std::span<const uint8_t> payload);
/* The 19-byte status of a GetStatus answer or a SetStatus report. */
BleStatus ble_decode_state(std::span<const uint8_t> data);
std::vector<uint8_t> ble_encode_state(const BleStatus &status);
/* The status byte of an Enable answer. */
BleServiceStatus ble_decode_enable(const BleFrame &reply);

std::string ble_system_command_get_name(uint8_t command);
std::string ble_service_status_get_name(uint8_t status);

} // namespace other_side
