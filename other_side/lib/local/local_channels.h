#pragma once
/*
 * The local channel service: how programs on this machine use the channels
 * of a device whose link belongs to somebody else (velmo-sim's built-in
 * other side), over a stream socket.
 *
 * Every message is a 4-byte header, {u8 kind, u8 channel, u16 length,
 * little-endian}, followed by `length` payload bytes.
 *
 * Client to service:
 * - Open (channel, no payload): asks for the channel. One client holds a
 *   channel at a time; the channel stays announced to the device once
 *   opened (the link cannot take an announcement back).
 * - Data (channel, 1 to 65535 bytes): one payload for the device, on a
 *   channel this client holds. Payloads wait in the service until the device
 *   has announced the channel; the service stops reading a client whose
 *   payload it cannot hand on yet, so the socket's buffers hold the client.
 *
 * - Board (channel 0, payload: a command as text, board_world.h): drives
 *   the simulated device's buttons, mode switch or encoder, or asks for the
 *   status light's colour. Needs no channel.
 *
 * Service to client:
 * - Link (channel = IntercomStatus, payload: the reason text): the link's
 *   status, at once on connecting and on every change.
 * - Opened (channel): the channel is this client's.
 * - Refused (channel, payload: why, as text): it is not.
 * - Ready (channel): the device has announced the channel; payloads flow.
 * - Data (channel, payload): one payload from the device, as it arrived
 *   (a long one was cut into frames of 1019 bytes by the link).
 * - Dropped (channel, payload: u32 count so far): payloads from the device
 *   that this client did not read in time were dropped.
 * - Remembered (channel, payload: u64 age in ns of virtual time, then the
 *   device's payload): sent on Opened, the last report of state that the
 *   device sent on the channel unasked, whether anybody held it then or
 *   not. Only WifiControl has such reports (its BackendInfo), since the
 *   device sends them only on changes and every 15 s while connected.
 * - Board (channel 0, payload: the answer as text, "error: ..." for a
 *   command that is not one): one per Board request, in order.
 * - SlInfo's records, which the device sends once per boot: every client
 *   that opens SlInfo after they came gets them again as Data, in order,
 *   right after Ready.
 */
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <stdexcept>
#include <vector>

namespace other_side {

enum class LocalKind : uint8_t {
    Open = 'O',
    Data = 'D',
    Link = 'L',
    Opened = 'K',
    Refused = 'X',
    Ready = 'R',
    Dropped = 'P',
    Remembered = 'M',
    Board = 'B',
};

constexpr size_t kLocalHeaderSize = 4;
constexpr size_t kLocalPayloadMax = 65535;

struct LocalMessage {
    LocalKind kind;
    uint8_t channel;
    std::vector<uint8_t> payload;
};

/* The message as it goes on the stream; a payload above 65535 bytes throws
 * std::invalid_argument. */
std::vector<uint8_t> local_encode(LocalKind kind, uint8_t channel, std::span<const uint8_t> payload = {});
std::vector<uint8_t> local_encode_text(LocalKind kind, uint8_t channel, const std::string &text);

class LocalProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/* Cuts a stream into messages. A header of an unknown kind throws
 * LocalProtocolError (the stream is then beyond repair). */
class LocalParser {
public:
    void feed(const uint8_t *data, size_t size);
    std::optional<LocalMessage> next();
    /* Bytes received but not yet given out as a message. */
    size_t buffered() const { return buf_.size() - head_; }

private:
    std::vector<uint8_t> buf_;
    size_t head_ = 0;
};

} // namespace other_side
