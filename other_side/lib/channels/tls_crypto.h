#pragma once
/*
 * Channel TlsCrypto (7): the device's TLS client identity, used without its
 * private key ever leaving the device. GetCertificate returns a stored
 * certificate (DER); SignMessage signs a message with a stored P-256 key,
 * SHA-256 hashed by the device, and returns the DER signature.
 *
 * A request is 812 bytes, a response 808; both their little-endian memory
 * layouts. One request at a time: the device answers the later of two
 * requests that reach it before it gets to the first. The response's id
 * echoes the request's.
 *
 * Decoding never trusts the far end: a payload of the wrong size, a type or
 * status outside its enumeration, or a length past its field throws
 * TlsCryptoDecodeError.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace other_side {

enum TlsCryptoRequestType : uint8_t {
    TlsCryptoRequestTypeGetCertificate = 0,
    TlsCryptoRequestTypeSignMessage = 1,
    TlsCryptoRequestTypeMax = 2,
};

/* The key store holds key k under id 0x10 + k. */
enum TlsCryptoKeyId : uint8_t {
    TlsCryptoKeyIdIntermediate = 0,
    TlsCryptoKeyIdDevice = 1,
    TlsCryptoKeyIdMax = 2,
};

enum TlsCryptoStatus : uint8_t {
    TlsCryptoStatusOk = 0,
    /* This side's own: no answer came in time. The device never sends it. */
    TlsCryptoStatusErrorTimeout = 1,
    TlsCryptoStatusErrorInternal = 2,
    TlsCryptoStatusMax = 3,
};

constexpr size_t kTlsCryptoRequestSize = 812;
constexpr size_t kTlsCryptoResponseSize = 808;
constexpr size_t kTlsCryptoMessageMax = 800;
constexpr size_t kTlsCryptoCertificateMax = 800;
constexpr size_t kTlsCryptoSignatureMax = 80;

struct TlsCryptoRequestRecord {
    uint8_t type; /* TlsCryptoRequestType */
    uint8_t padding0;
    uint16_t id;
    uint8_t key_id; /* TlsCryptoKeyId */
    uint8_t padding1[3];
    uint8_t message[kTlsCryptoMessageMax]; /* SignMessage */
    uint32_t message_length;               /* SignMessage, 0 to 800 */
};
static_assert(sizeof(TlsCryptoRequestRecord) == kTlsCryptoRequestSize, "TlsCryptoRequest size");
static_assert(offsetof(TlsCryptoRequestRecord, id) == 2, "TlsCryptoRequest.id");
static_assert(offsetof(TlsCryptoRequestRecord, key_id) == 4, "TlsCryptoRequest.key_id");
static_assert(offsetof(TlsCryptoRequestRecord, message) == 8, "TlsCryptoRequest.message.bytes");
static_assert(offsetof(TlsCryptoRequestRecord, message_length) == 808, "TlsCryptoRequest.message.length");

struct TlsCryptoResponseRecord {
    uint8_t type;   /* the request's */
    uint8_t status; /* TlsCryptoStatus */
    uint16_t id;    /* the request's */
    union {
        struct {
            uint8_t bytes[kTlsCryptoCertificateMax];
            uint32_t length;
        } certificate;
        struct {
            uint8_t bytes[kTlsCryptoSignatureMax];
            uint32_t length;
        } signature;
    };
};
static_assert(sizeof(TlsCryptoResponseRecord) == kTlsCryptoResponseSize, "TlsCryptoResponse size");
static_assert(offsetof(TlsCryptoResponseRecord, certificate.bytes) == 4, "TlsCryptoResponse.certificate.bytes");
static_assert(offsetof(TlsCryptoResponseRecord, certificate.length) == 804, "TlsCryptoResponse.certificate.length");
static_assert(offsetof(TlsCryptoResponseRecord, signature.bytes) == 4, "TlsCryptoResponse.signature.bytes");
static_assert(offsetof(TlsCryptoResponseRecord, signature.length) == 84, "TlsCryptoResponse.signature.length");

/* "GetCertificate", "Ok", "Device"...; "unknown (N)" outside the enumeration. */
std::string tls_crypto_request_type_get_name(uint8_t type);
std::string tls_crypto_status_get_name(uint8_t status);
std::string tls_crypto_key_id_get_name(uint8_t key_id);
/* A key id from "intermediate", "device" (any case) or "0"/"1"; false if none. */
bool tls_crypto_key_id_parse(const std::string &text, TlsCryptoKeyId *out);

using TlsCryptoRequestBytes = std::vector<uint8_t>;

TlsCryptoRequestBytes tls_crypto_encode_get_certificate(uint16_t id, TlsCryptoKeyId key_id);
/* A message of at most 800 bytes, else std::invalid_argument. */
TlsCryptoRequestBytes tls_crypto_encode_sign_message(uint16_t id, TlsCryptoKeyId key_id,
                                                     std::span<const uint8_t> message);

class TlsCryptoDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TlsCryptoResponseDecoded {
    TlsCryptoRequestType type;
    TlsCryptoStatus status;
    uint16_t id;
    /* Ok only: the certificate (GetCertificate) or the signature (SignMessage). */
    std::vector<uint8_t> data;
};

/* Throws TlsCryptoDecodeError for a size other than 808, a type above 1,
 * a status above 2, and, with status Ok, a length past its field. */
TlsCryptoResponseDecoded tls_crypto_decode_response(std::span<const uint8_t> payload);

} // namespace other_side
