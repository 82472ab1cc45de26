#include "cli.h"

#include <stdexcept>

namespace other_side {

std::vector<uint8_t> cli_control(CliMessageType type)
{
    if (type == CliMessageType::Data) throw std::invalid_argument("cli_control: Data carries bytes");
    return {cli_status(type, 0)};
}

std::vector<std::vector<uint8_t>> cli_data(std::span<const uint8_t> bytes)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t at = 0; at < bytes.size(); at += kCliPayloadMax) {
        size_t n = std::min(kCliPayloadMax, bytes.size() - at);
        std::vector<uint8_t> m;
        m.reserve(1 + n);
        m.push_back(cli_status(CliMessageType::Data, n));
        m.insert(m.end(), bytes.begin() + at, bytes.begin() + at + n);
        out.push_back(std::move(m));
    }
    return out;
}

std::vector<std::vector<uint8_t>> cli_data(std::string_view text)
{
    return cli_data(std::span<const uint8_t>((const uint8_t *)text.data(), text.size()));
}

std::optional<CliMessage> cli_decode(std::span<const uint8_t> payload)
{
    if (payload.empty()) return std::nullopt;
    uint8_t type = payload[0] >> 6;
    size_t length = payload[0] & 0x3F;
    if (type == 3 || payload.size() != length + 1) return std::nullopt;
    if (type != (uint8_t)CliMessageType::Data && length != 0) return std::nullopt;
    CliMessage m;
    m.type = (CliMessageType)type;
    m.payload.assign(payload.begin() + 1, payload.end());
    return m;
}

} // namespace other_side
