#pragma once
/*
 * Channel Cli (4): the device's shell. One message per payload: a status
 * byte (type in bits 7..6, payload length 0 to 63 in bits 5..0), then the
 * payload; exactly 1 + length bytes.
 *
 * Towards the device: Spawn opens a session, Data carries keystrokes,
 * Disconnect ends the session. From the device: Data carries the shell's
 * output, Disconnect says the session ended.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace other_side {

constexpr size_t kCliPayloadMax = 63;

enum class CliMessageType : uint8_t { Spawn = 0, Disconnect = 1, Data = 2 };

constexpr uint8_t cli_status(CliMessageType type, size_t length)
{
    return (uint8_t)((uint8_t)type << 6 | (length & 0x3F));
}

/* A Spawn or Disconnect message (one byte). */
std::vector<uint8_t> cli_control(CliMessageType type);

/* The Data messages that carry `bytes`, 63 bytes each at most (none for no
 * bytes). */
std::vector<std::vector<uint8_t>> cli_data(std::span<const uint8_t> bytes);
std::vector<std::vector<uint8_t>> cli_data(std::string_view text);

struct CliMessage {
    CliMessageType type;
    std::vector<uint8_t> payload; /* Data only */
};

/* A payload from the device; nothing when it is not a well-formed
 * message (empty, a size that is not length + 1, a control message with
 * a payload, type 3). */
std::optional<CliMessage> cli_decode(std::span<const uint8_t> payload);

} // namespace other_side
