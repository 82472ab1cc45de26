#pragma once
/*
 * Channel Ble (5), its Service part: the GATT services this side owns and
 * the co-processor serves to a BLE peer. A service frame is the Ble header
 * (source Service, the service's index) followed by service data: a u32
 * record count, then packed characteristic records {index u16, data_size
 * u16, frame_type u8, seq_num u32, value}. A Request record carries a new
 * value, a Response record (no value) acknowledges one; both sides count
 * completed exchanges per characteristic in seq_num.
 *
 *   Init (this side, Request records with the initial values) -> the
 *     device's Init Response, every characteristic as a Response record.
 *   Update Request (a value for the peer) -> Update Response.
 *   Update Request from the device (the peer wrote) -> this side answers
 *     with an Update Response record, which releases the peer's write.
 *
 * Decoding never trusts the far end: counts, sizes and indexes outside the
 * data or the catalogue throw BleDecodeError.
 */
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "channels/ble_system.h"

namespace other_side {

enum BleServiceCommand : uint8_t {
    BleServiceCommandUnknown = 0,
    BleServiceCommandInit = 1,
    BleServiceCommandDeinit = 2,
    BleServiceCommandUpdate = 4,
};

constexpr size_t kBleRecordHeaderSize = 9;
constexpr size_t kBleServiceCount = 6;

struct BleCharacteristicInfo {
    const char *name;
    std::string uuid; /* "2A00" or the written 128-bit form */
    uint8_t properties;
    uint8_t size; /* 0: fixed by the first value */
};

struct BleServiceInfo {
    const char *name;
    std::string uuid;
    std::vector<BleCharacteristicInfo> characteristics; /* by index */
};

/* The built-in catalogue, by service index. */
const std::vector<BleServiceInfo> &ble_service_catalogue();
/* A service by index ("3"), name (case-insensitive) or the start of one
 * name ("battery"); a characteristic of it likewise. */
std::optional<uint16_t> ble_find_service(const std::string &text);
std::optional<uint16_t> ble_find_characteristic(uint16_t service, const std::string &text);
std::string ble_properties_text(uint8_t properties);

struct BleRecord {
    uint16_t index = 0;
    BleFrameType frame_type = BleFrameTypeRequest;
    uint32_t seq_num = 0;
    std::vector<uint8_t> value;
};

std::vector<uint8_t> ble_encode_service_data(const std::vector<BleRecord> &records);
std::vector<uint8_t> ble_encode_service_frame(BleServiceCommand command, uint16_t service, BleFrameType type,
                                              const std::vector<BleRecord> &records);
/* Service data of `service`: every record within the data, its index in
 * the catalogue's range. */
std::vector<BleRecord> ble_decode_service_data(uint16_t service, std::span<const uint8_t> data);

} // namespace other_side
