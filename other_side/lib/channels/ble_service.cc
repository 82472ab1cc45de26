/*
 * Holds the fixed table of GATT services and turns characteristic records into service data and
 * back. Lookups by text, and the range checks of the decoder, all rest on positions in that table.
 * Encoding builds the records first and then wraps them with ble_encode_frame(); decoding starts
 * from the data of a frame that was already unwrapped, and gives either all records or a
 * BleDecodeError.
 */
#include "channels/ble_service.h"

#include <strings.h>

#include <cstring>

namespace other_side {

const std::vector<BleServiceInfo> &ble_service_catalogue()
{
    // The position in each list is the index used in frames and records, so reordering or
    // inserting entries changes what both ends mean by a number. The property bytes are bit sets:
    // 0x12 is read (0x02) plus notify (0x10).
    static const std::vector<BleServiceInfo> catalogue = {
        {"Generic Access", "1800", {{"Device Name", "2A00", 0x02, 0}, {"Appearance", "2A01", 0x02, 0}}},
        {"Generic Attribute", "1801", {{"Service Changed", "2A05", 0x20, 4}}},
        {"Device Information",
         "180A",
         {{"Serial Number", "2A25", 0x02, 0},
          {"Hardware Revision", "2A27", 0x02, 0},
          {"Software Revision", "2A26", 0x02, 0}}},
        {"Battery Service", "180F", {{"Battery Level", "2A19", 0x12, 1}, {"Battery Status", "2BED", 0x12, 3}}},
        {"Nordic UART",
         "6E400001-B5A3-F393-E0A9-E50E24DCCA9E",
         {{"Uart Rx", "6E400002-B5A3-F393-E0A9-E50E24DCCA9E", 0x08, 237},
          {"Uart Tx", "6E400003-B5A3-F393-E0A9-E50E24DCCA9E", 0x22, 237},
          {"Uart Cnt", "6E400004-B5A3-F393-E0A9-E50E24DCCA9E", 0x0A, 4}}},
        {"HM10 UART",
         "0000FFE0-0000-1000-8000-00805F9B34FB",
         {{"HM10 Rx", "0000FFE2-0000-1000-8000-00805F9B34FB", 0x0A, 237},
          {"HM10 Tx", "0000FFE1-0000-1000-8000-00805F9B34FB", 0x12, 237}}},
    };
    return catalogue;
}

// Tries a decimal index, then a full name, then a unique start of a name. Text that is all number
// never falls back to names: among six services "3" gives 3 and "9" gives nothing. "180A" stops at
// the A and is looked up as a name.
static std::optional<uint16_t> find_by(const std::string &text, size_t count, const auto &name_of)
{
    char *end = nullptr;
    unsigned long n = strtoul(text.c_str(), &end, 10);
    // For empty text strtoul() also stops at the NUL and returns 0, so without the first test ""
    // would select entry 0.
    if (!text.empty() && end && *end == '\0') {
        if (n < count) return (uint16_t)n;
        return std::nullopt;
    }
    // Full names go first, so that a name which also begins a longer one can still be chosen.
    for (size_t i = 0; i < count; i++) {
        if (strcasecmp(name_of(i), text.c_str()) == 0) return (uint16_t)i;
    }
    /* Else the one name that starts with the text ("battery"). */
    std::optional<uint16_t> found;
    for (size_t i = 0; i < count; i++) {
        if (text.empty() || strncasecmp(name_of(i), text.c_str(), text.size()) != 0) continue;
        // A second match makes the text ambiguous: "generic" begins two service names and finds
        // neither.
        if (found) return std::nullopt;
        found = (uint16_t)i;
    }
    return found;
}

std::optional<uint16_t> ble_find_service(const std::string &text)
{
    const auto &c = ble_service_catalogue();
    return find_by(text, c.size(), [&](size_t i) { return c[i].name; });
}

std::optional<uint16_t> ble_find_characteristic(uint16_t service, const std::string &text)
{
    // The index is checked before it is used on the table, as it may come straight from a caller.
    if (service >= ble_service_catalogue().size()) return std::nullopt;
    const auto &chars = ble_service_catalogue()[service].characteristics;
    return find_by(text, chars.size(), [&](size_t i) { return chars[i].name; });
}

std::string ble_properties_text(uint8_t properties)
{
    static const std::pair<uint8_t, const char *> names[] = {
        {0x02, "read"}, {0x04, "write-without-response"}, {0x08, "write"}, {0x10, "notify"}, {0x20, "indicate"}};
    std::string out;
    for (const auto &[bit, name] : names) {
        // Bits without a name in the table are left out, and a value with none of them gives an
        // empty string.
        if (!(properties & bit)) continue;
        if (!out.empty()) out += ",";
        out += name;
    }
    return out;
}

std::vector<uint8_t> ble_encode_service_data(const std::vector<BleRecord> &records)
{
    uint32_t count = (uint32_t)records.size();
    std::vector<uint8_t> out(4);
    memcpy(out.data(), &count, 4);
    for (const BleRecord &r : records) {
        // The size field has 16 bits; a longer value would be written with a wrapped size and the
        // decoder would lose its place.
        if (r.value.size() > 0xFFFF) throw BleDecodeError("a value of more than 65535 bytes");
        uint16_t size = (uint16_t)r.value.size();
        uint8_t h[kBleRecordHeaderSize];
        // The fields lie packed at offsets 0, 2, 4 and 5, in the host's byte order. One record
        // with a one-byte value makes 4 + 9 + 1 = 14 bytes of service data.
        memcpy(h, &r.index, 2);
        memcpy(h + 2, &size, 2);
        h[4] = r.frame_type;
        memcpy(h + 5, &r.seq_num, 4);
        out.insert(out.end(), h, h + sizeof(h));
        out.insert(out.end(), r.value.begin(), r.value.end());
    }
    return out;
}

std::vector<uint8_t> ble_encode_service_frame(BleServiceCommand command, uint16_t service, BleFrameType type,
                                              const std::vector<BleRecord> &records)
{
    BleFrame f;
    f.result = true;
    f.command = command;
    f.service_index = service;
    f.source = BleFrameSourceService;
    f.frame_type = type;
    f.data = ble_encode_service_data(records);
    if (kBleHeaderSize + f.data.size() > kBleFrameMax) throw BleDecodeError("a service frame above 1004 bytes");
    return ble_encode_frame(f);
}

std::vector<BleRecord> ble_decode_service_data(uint16_t service, std::span<const uint8_t> data)
{
    if (service >= ble_service_catalogue().size()) throw BleDecodeError("unknown service " + std::to_string(service));
    size_t chars = ble_service_catalogue()[service].characteristics.size();
    if (data.size() < 4) throw BleDecodeError("service data of " + std::to_string(data.size()) + " bytes");
    uint32_t count;
    memcpy(&count, data.data(), 4);
    std::vector<BleRecord> out;
    size_t at = 4;
    for (uint32_t n = 0; n < count; n++) {
        // `at` never passes data.size(), since each step forward was checked first, so this
        // subtraction cannot wrap. A huge count does no harm to memory: nothing is reserved for
        // it, and the loop throws at the first record that is not there.
        if (data.size() - at < kBleRecordHeaderSize) throw BleDecodeError("record " + std::to_string(n) + " cut short");
        BleRecord r;
        uint16_t size;
        memcpy(&r.index, data.data() + at, 2);
        memcpy(&size, data.data() + at + 2, 2);
        uint8_t type = data[at + 4];
        memcpy(&r.seq_num, data.data() + at + 5, 4);
        at += kBleRecordHeaderSize;
        if (r.index >= chars) throw BleDecodeError("record for characteristic " + std::to_string(r.index));
        if (type != BleFrameTypeRequest && type != BleFrameTypeResponse) {
            throw BleDecodeError("record of frame type " + std::to_string(type));
        }
        // With 17 bytes and one record, `at` is 4 + 9 = 13 here, so a size of 4 fits exactly and 5
        // throws.
        if (data.size() - at < size) throw BleDecodeError("record " + std::to_string(n) + " value cut short");
        r.frame_type = (BleFrameType)type;
        r.value.assign(data.begin() + at, data.begin() + at + size);
        at += size;
        out.push_back(std::move(r));
    }
    // Leftover bytes mean that the count and the data disagree, so the whole block is refused.
    if (at != data.size()) throw BleDecodeError(std::to_string(data.size() - at) + " bytes after the records");
    return out;
}

} // namespace other_side
