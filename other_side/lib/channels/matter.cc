#include "channels/matter.h"

#include <cctype>
#include <cstring>

#include "channels/channel_names.h"

namespace other_side {
namespace {

const char *const kTypeNames[] = {"Initialization", "BackendReady", "SwitchState",      "SwitchStartupMode", "Reset",
                                  "Commission",     "PairingCodes", "CommissionStatus", "FabricCountUpdate"};
const char *const kStateNames[] = {"Unknown", "Off", "On"};
const char *const kModeNames[] = {"Off", "On", "Toggle", "Last"};
const char *const kStatusNames[] = {"NeverStarted", "Started", "Complete", "Failed"};

MatterFrameBytes encode(const MatterFrameRecord &r)
{
    MatterFrameBytes bytes(sizeof r);
    memcpy(bytes.data(), &r, sizeof r);
    return bytes;
}

MatterFrameRecord record(MatterFrameType type)
{
    MatterFrameRecord r;
    memset(&r, 0, sizeof r);
    r.type = type;
    return r;
}

template <size_t N> std::string terminated(const char (&field)[N], const char *what)
{
    size_t n = strnlen(field, N);
    if (n == N) throw MatterDecodeError(std::string("the ") + what + " has no terminator");
    return std::string(field, n);
}

} // namespace

std::string matter_frame_type_get_name(uint8_t type) { return channel_enum_name(kTypeNames, type); }
std::string matter_switch_state_get_name(uint8_t state) { return channel_enum_name(kStateNames, state); }
std::string matter_startup_mode_get_name(uint8_t mode) { return channel_enum_name(kModeNames, mode); }
std::string matter_commissioning_status_get_name(uint8_t status) { return channel_enum_name(kStatusNames, status); }

bool matter_startup_mode_parse(const std::string &text, MatterStartupModeValue *out)
{
    std::string t;
    for (char c : text) t += (char)tolower((unsigned char)c);
    for (uint8_t i = 0; i < MatterStartupMax; i++) {
        std::string name = kModeNames[i];
        for (char &c : name) c = (char)tolower((unsigned char)c);
        if (t == name || t == std::to_string(i)) {
            *out = (MatterStartupModeValue)i;
            return true;
        }
    }
    return false;
}

MatterFrameBytes matter_encode_initialization(uint8_t hardware_version, const std::string &hardware_version_text,
                                              std::span<const uint8_t> declaration)
{
    if (hardware_version_text.size() > kMatterHardwareVersionStrSize)
        throw std::invalid_argument("the hardware version text has " + std::to_string(hardware_version_text.size()) +
                                    " characters; at most " + std::to_string(kMatterHardwareVersionStrSize));
    if (declaration.size() > kMatterDeclarationMax)
        throw std::invalid_argument("the certification declaration has " + std::to_string(declaration.size()) +
                                    " bytes; at most " + std::to_string(kMatterDeclarationMax));
    MatterFrameRecord r = record(MatterFrameTypeInitialization);
    r.initialization.hardware_version_num = hardware_version;
    memcpy(r.initialization.hardware_version_str, hardware_version_text.data(), hardware_version_text.size());
    if (!declaration.empty()) memcpy(r.initialization.declaration, declaration.data(), declaration.size());
    r.initialization.declaration_length = (uint16_t)declaration.size();
    return encode(r);
}

MatterFrameBytes matter_encode_switch_state(bool on)
{
    MatterFrameRecord r = record(MatterFrameTypeSwitchState);
    r.state = on ? MatterSwitchOn : MatterSwitchOff;
    return encode(r);
}

MatterFrameBytes matter_encode_startup_mode(MatterStartupModeValue mode)
{
    MatterFrameRecord r = record(MatterFrameTypeSwitchStartupMode);
    r.mode = mode;
    return encode(r);
}

MatterFrameBytes matter_encode_reset() { return encode(record(MatterFrameTypeReset)); }
MatterFrameBytes matter_encode_commission() { return encode(record(MatterFrameTypeCommission)); }

MatterFrameDecoded matter_decode_frame(std::span<const uint8_t> payload)
{
    if (payload.size() != kMatterFrameSize)
        throw MatterDecodeError("a Matter frame of " + std::to_string(payload.size()) + " bytes; it has " +
                                std::to_string(kMatterFrameSize));
    MatterFrameRecord r;
    memcpy(&r, payload.data(), sizeof r);
    MatterFrameDecoded d;
    d.type = (MatterFrameType)r.type;
    switch (r.type) {
    case MatterFrameTypeBackendReady: break;
    case MatterFrameTypeSwitchState:
        if (r.state >= MatterSwitchMax) throw MatterDecodeError("switch state " + std::to_string(r.state));
        d.value = r.state;
        break;
    case MatterFrameTypePairingCodes:
        if (r.pairing_codes.success > 1)
            throw MatterDecodeError("pairing codes success " + std::to_string(r.pairing_codes.success));
        d.success = r.pairing_codes.success;
        d.qr_code = terminated(r.pairing_codes.qr_code, "QR code");
        d.manual_code = terminated(r.pairing_codes.manual_code, "manual code");
        break;
    case MatterFrameTypeCommissionStatus:
        if (r.status >= MatterCommissioningMax)
            throw MatterDecodeError("commissioning status " + std::to_string(r.status));
        d.value = r.status;
        break;
    case MatterFrameTypeFabricCountUpdate: d.value = r.fabric_count; break;
    default:
        throw MatterDecodeError("frame type " + matter_frame_type_get_name(r.type) + " does not come from the device");
    }
    return d;
}

} // namespace other_side
