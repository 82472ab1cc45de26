/*
 * Converts Ble frames and the payloads of System frames between bytes and structs.
 * ble_decode_frame() checks what holds for either source, and ble_decode_system_frame() adds the
 * limits on System commands. The status and Enable decoders then take the data of such a frame.
 * Input that breaks a rule throws BleDecodeError before a result is returned, and the name
 * functions accept any byte.
 */
#include "channels/ble_system.h"

#include <cstring>

namespace other_side {

std::vector<uint8_t> ble_encode_frame(const BleFrame &frame)
{
    // Zeroed first, so that no stray memory reaches the wire if a header field is not set below.
    BleFrameHeader h = {};
    h.result = frame.result ? 1 : 0;
    h.command = frame.command;
    h.service_index = frame.service_index;
    h.num = frame.num;
    h.source = frame.source;
    h.frame_type = frame.frame_type;
    h.data_size = (uint32_t)frame.data.size();
    // The size was narrowed to 32 bits above, but a length that this could change is far over the
    // limit and throws here.
    if (kBleHeaderSize + frame.data.size() > kBleFrameMax) throw BleDecodeError("a Ble frame holds at most 990 bytes");
    std::vector<uint8_t> out(kBleHeaderSize);
    memcpy(out.data(), &h, sizeof(h));
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    return out;
}

std::vector<uint8_t> ble_encode_system_request(BleSystemCommand command, std::span<const uint8_t> data)
{
    BleFrame f;
    // The result, service index and sequence fields keep the defaults of BleFrame.
    f.command = command;
    f.source = BleFrameSourceSystem;
    f.frame_type = BleFrameTypeRequest;
    f.data.assign(data.begin(), data.end());
    return ble_encode_frame(f);
}

BleFrame ble_decode_frame(std::span<const uint8_t> payload)
{
    if (payload.size() < kBleHeaderSize) {
        throw BleDecodeError("a Ble frame of " + std::to_string(payload.size()) + " bytes is shorter than its header");
    }
    BleFrameHeader h;
    memcpy(&h, payload.data(), sizeof(h));
    // The length test above keeps this subtraction from wrapping. The match must be exact: a
    // header followed by 3 bytes has to say 3, so both a cut frame and one with extra bytes are
    // refused.
    if (h.data_size != payload.size() - kBleHeaderSize) {
        throw BleDecodeError("data size " + std::to_string(h.data_size) + " in a frame of " +
                             std::to_string(payload.size()) + " bytes");
    }
    // Source and frame type are checked as plain numbers, so the casts below only ever see values
    // the enums name.
    if (h.source != BleFrameSourceSystem && h.source != BleFrameSourceService) {
        throw BleDecodeError("unknown source " + std::to_string(h.source));
    }
    if (h.frame_type != BleFrameTypeRequest && h.frame_type != BleFrameTypeResponse) {
        throw BleDecodeError("unknown frame type " + std::to_string(h.frame_type));
    }
    if (h.result > 1) throw BleDecodeError("result byte " + std::to_string(h.result));
    BleFrame f;
    f.result = h.result != 0;
    f.command = h.command;
    f.service_index = h.service_index;
    // The command is passed on unchecked, because its meaning depends on the source; the caller
    // has to judge it.
    f.num = h.num;
    f.source = (BleFrameSource)h.source;
    f.frame_type = (BleFrameType)h.frame_type;
    f.data.assign(payload.begin() + kBleHeaderSize, payload.end());
    return f;
}

BleFrame ble_decode_system_frame(std::span<const uint8_t> payload)
{
    BleFrame f = ble_decode_frame(payload);
    if (f.source != BleFrameSourceSystem) throw BleDecodeError("not a System frame");
    if (f.command == BleCommandUnknown || f.command >= BleCommandCount) {
        throw BleDecodeError("unknown system command " + std::to_string(f.command));
    }
    return f;
}

BleStatus ble_decode_state(std::span<const uint8_t> data)
{
    if (data.size() != kBleStateSize) {
        throw BleDecodeError("a status record of " + std::to_string(data.size()) + " bytes, not 19");
    }
    if (data[0] >= BleServiceStatusCount) throw BleDecodeError("unknown status " + std::to_string(data[0]));
    BleStatus s;
    s.status = (BleServiceStatus)data[0];
    const char *text = (const char *)data.data() + 1;
    // strnlen() stops at the end of the field, so an address without a terminating NUL does not
    // read past the record.
    s.address.assign(text, strnlen(text, kBleAddressField));
    // Only the characters are checked, not the shape of the address; an empty one passes.
    for (char c : s.address) {
        if (!isxdigit((unsigned char)c) && c != ':') throw BleDecodeError("an address that is no address");
    }
    return s;
}

std::vector<uint8_t> ble_encode_state(const BleStatus &status)
{
    std::vector<uint8_t> out(kBleStateSize, 0);
    out[0] = status.status;
    // The copy leaves out the last byte of the field, which stays zero from the fill above, so the
    // text is terminated and a longer address is cut.
    memcpy(out.data() + 1, status.address.data(), std::min(status.address.size(), kBleAddressField - 1));
    return out;
}

// Looks at the data alone, so the caller must already know that the frame answers an Enable
// command.
BleServiceStatus ble_decode_enable(const BleFrame &reply)
{
    if (reply.data.size() != 1) {
        throw BleDecodeError("an Enable answer of " + std::to_string(reply.data.size()) + " data bytes, not 1");
    }
    if (reply.data[0] >= BleServiceStatusCount) throw BleDecodeError("unknown status " + std::to_string(reply.data[0]));
    return (BleServiceStatus)reply.data[0];
}

std::string ble_system_command_get_name(uint8_t command)
{
    // Indexed by the command's value, so the order must follow the enum and each value below
    // BleCommandCount needs an entry: 3 gives "Enable". Higher values are printed as numbers.
    static const char *const names[] = {"Unknown", "Init",      "Deinit",    "Enable",
                                        "Disable", "GetStatus", "SetStatus", "ForgetPairing"};
    if (command < BleCommandCount) return names[command];
    return "command " + std::to_string(command);
}

std::string ble_service_status_get_name(uint8_t status)
{
    // The same rule holds for BleServiceStatus: status 3 gives "Advertising", and a new status
    // needs its name at the matching place.
    static const char *const names[] = {"Reset",       "Initialization", "Ready", "Advertising",
                                        "Connectable", "Connected",      "Error"};
    if (status < BleServiceStatusCount) return names[status];
    return "status " + std::to_string(status);
}

} // namespace other_side
