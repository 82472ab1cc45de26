/*
 * Builds TlsCrypto request payloads from typed arguments and turns response payloads into checked
 * results. The encoders fill a zeroed record and copy it out whole; the decoder copies the payload
 * into a record and checks each value before casting or using it as a length. No state is kept
 * between calls, so matching a response's id to its request is left to the caller.
 */
#include "channels/tls_crypto.h"

#include <cctype>
#include <cstring>

#include "channels/channel_names.h"

namespace other_side {
namespace {

// Indexed by enumerator value, so the order must follow the enumerations in the header.
const char *const kRequestTypeNames[] = {"GetCertificate", "SignMessage"};
const char *const kStatusNames[] = {"Ok", "ErrorTimeout", "ErrorInternal"};
const char *const kKeyIdNames[] = {"Intermediate", "Device"};

// The struct's memory is the wire format, padding included, so callers start from a zeroed record.
TlsCryptoRequestBytes encode(const TlsCryptoRequestRecord &r)
{
    TlsCryptoRequestBytes bytes(sizeof r);
    memcpy(bytes.data(), &r, sizeof r);
    return bytes;
}

} // namespace

std::string tls_crypto_request_type_get_name(uint8_t type) { return channel_enum_name(kRequestTypeNames, type); }
std::string tls_crypto_status_get_name(uint8_t status) { return channel_enum_name(kStatusNames, status); }
std::string tls_crypto_key_id_get_name(uint8_t key_id) { return channel_enum_name(kKeyIdNames, key_id); }

// Sets *out only on a match. "DEVICE" becomes "device" and matches at i = 1, as does "1"; "01"
// fails because numbers are compared as text.
bool tls_crypto_key_id_parse(const std::string &text, TlsCryptoKeyId *out)
{
    std::string t;
    for (char c : text) t += (char)tolower((unsigned char)c);
    for (uint8_t i = 0; i < TlsCryptoKeyIdMax; i++) {
        std::string name = kKeyIdNames[i];
        for (char &c : name) c = (char)tolower((unsigned char)c);
        if (t == name || t == std::to_string(i)) {
            *out = (TlsCryptoKeyId)i;
            return true;
        }
    }
    return false;
}

TlsCryptoRequestBytes tls_crypto_encode_get_certificate(uint16_t id, TlsCryptoKeyId key_id)
{
    TlsCryptoRequestRecord r {};
    r.type = TlsCryptoRequestTypeGetCertificate;
    r.id = id;
    r.key_id = key_id;
    return encode(r);
}

TlsCryptoRequestBytes tls_crypto_encode_sign_message(uint16_t id, TlsCryptoKeyId key_id,
                                                     std::span<const uint8_t> message)
{
    if (message.size() > kTlsCryptoMessageMax)
        throw std::invalid_argument("the message has " + std::to_string(message.size()) + " bytes; at most " +
                                    std::to_string(kTlsCryptoMessageMax));
    TlsCryptoRequestRecord r {};
    r.type = TlsCryptoRequestTypeSignMessage;
    r.id = id;
    r.key_id = key_id;
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!message.empty()) memcpy(r.message, message.data(), message.size());
    r.message_length = (uint32_t)message.size();
    return encode(r);
}

TlsCryptoResponseDecoded tls_crypto_decode_response(std::span<const uint8_t> payload)
{
    if (payload.size() != kTlsCryptoResponseSize)
        throw TlsCryptoDecodeError("a TlsCrypto response has " + std::to_string(kTlsCryptoResponseSize) +
                                   " bytes, not " + std::to_string(payload.size()));
    // Copying avoids reading the 32-bit lengths through a payload pointer that may be misaligned.
    TlsCryptoResponseRecord r;
    memcpy(&r, payload.data(), sizeof r);
    if (r.type >= TlsCryptoRequestTypeMax)
        throw TlsCryptoDecodeError("a TlsCrypto response of type " + std::to_string(r.type));
    if (r.status >= TlsCryptoStatusMax)
        throw TlsCryptoDecodeError("a TlsCrypto response with status " + std::to_string(r.status));
    TlsCryptoResponseDecoded d;
    d.type = (TlsCryptoRequestType)r.type;
    d.status = (TlsCryptoStatus)r.status;
    d.id = r.id;
    // Returns with data empty and the length unread, so a stale length in a failed answer cannot
    // throw.
    if (d.status != TlsCryptoStatusOk) return d;
    /* Only the member the type names holds anything; the rest is stale. */
    const uint8_t *bytes = d.type == TlsCryptoRequestTypeGetCertificate ? r.certificate.bytes : r.signature.bytes;
    uint32_t length = d.type == TlsCryptoRequestTypeGetCertificate ? r.certificate.length : r.signature.length;
    size_t room = d.type == TlsCryptoRequestTypeGetCertificate ? kTlsCryptoCertificateMax : kTlsCryptoSignatureMax;
    // The limit is the field's, not the payload's: a signature length of 81 throws although the
    // 808 bytes extend further.
    if (length > room)
        throw TlsCryptoDecodeError("a " + tls_crypto_request_type_get_name(d.type) + " answer of " +
                                   std::to_string(length) + " bytes; its field holds " + std::to_string(room));
    d.data.assign(bytes, bytes + length);
    return d;
}

} // namespace other_side
