#pragma once
/*
 * Channel TlsCrypto: the other side's requests for the device's TLS client
 * identity (a stored certificate, or a signature by a stored private key),
 * and the answers. Both records are their little-endian memory layouts.
 *
 * The key store holds the item of key id k under id 0x10 + k in its Main
 * partition: Intermediate 0x10, Device 0x11.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TLS_CRYPTO_MESSAGE_MAX 800
#define TLS_CRYPTO_CERTIFICATE_MAX 800
#define TLS_CRYPTO_SIGNATURE_MAX 80
#define TLS_CRYPTO_KEY_STORE_ID_BASE 0x10

typedef enum : uint8_t {
    TlsCryptoRequestTypeGetCertificate = 0,
    TlsCryptoRequestTypeSignMessage = 1,
    TlsCryptoRequestTypeMax = 2,
} TlsCryptoRequestType;

typedef enum : uint8_t {
    TlsCryptoKeyIdIntermediate = 0,
    TlsCryptoKeyIdDevice = 1,
    TlsCryptoKeyIdMax = 2,
} TlsCryptoKeyId;

typedef enum : uint8_t {
    TlsCryptoStatusOk = 0,
    /* The other side's own value for an answer that never came. */
    TlsCryptoStatusErrorTimeout = 1,
    TlsCryptoStatusErrorInternal = 2,
    TlsCryptoStatusMax = 3,
} TlsCryptoStatus;

typedef struct {
    TlsCryptoKeyId key_id;
} TlsCryptoGetCertificateRequest;

typedef struct {
    uint8_t bytes[TLS_CRYPTO_MESSAGE_MAX];
    uint32_t length;
} TlsCryptoMessage;

typedef struct {
    TlsCryptoKeyId key_id;
    TlsCryptoMessage message;
} TlsCryptoSignMessageRequest;

typedef struct {
    TlsCryptoRequestType type;
    uint16_t id;
    union {
        TlsCryptoGetCertificateRequest get_cert;
        TlsCryptoSignMessageRequest sign_message;
    };
} TlsCryptoRequest;

typedef struct {
    uint8_t bytes[TLS_CRYPTO_CERTIFICATE_MAX];
    uint32_t length;
} TlsCryptoCertificate;

typedef struct {
    uint8_t bytes[TLS_CRYPTO_SIGNATURE_MAX];
    uint32_t length;
} TlsCryptoSignature;

typedef struct {
    TlsCryptoRequestType type;
    TlsCryptoStatus status;
    uint16_t id;
    union {
        TlsCryptoCertificate certificate;
        TlsCryptoSignature signature;
    };
} TlsCryptoResponse;

static_assert(sizeof(TlsCryptoRequest) == 812, "TlsCryptoRequest size");
static_assert(offsetof(TlsCryptoRequest, type) == 0, "TlsCryptoRequest.type");
static_assert(offsetof(TlsCryptoRequest, id) == 2, "TlsCryptoRequest.id");
static_assert(offsetof(TlsCryptoRequest, get_cert.key_id) == 4, "TlsCryptoRequest.get_cert.key_id");
static_assert(offsetof(TlsCryptoRequest, sign_message.key_id) == 4, "TlsCryptoRequest.sign_message.key_id");
static_assert(offsetof(TlsCryptoRequest, sign_message.message.bytes) == 8, "TlsCryptoRequest.message.bytes");
static_assert(offsetof(TlsCryptoRequest, sign_message.message.length) == 808, "TlsCryptoRequest.message.length");
static_assert(sizeof(TlsCryptoResponse) == 808, "TlsCryptoResponse size");
static_assert(offsetof(TlsCryptoResponse, status) == 1, "TlsCryptoResponse.status");
static_assert(offsetof(TlsCryptoResponse, id) == 2, "TlsCryptoResponse.id");
static_assert(offsetof(TlsCryptoResponse, certificate.bytes) == 4, "TlsCryptoResponse.certificate.bytes");
static_assert(offsetof(TlsCryptoResponse, certificate.length) == 804, "TlsCryptoResponse.certificate.length");
static_assert(offsetof(TlsCryptoResponse, signature.bytes) == 4, "TlsCryptoResponse.signature.bytes");
static_assert(offsetof(TlsCryptoResponse, signature.length) == 84, "TlsCryptoResponse.signature.length");

/* What the receive path makes of a payload from the other side. */
typedef enum : uint8_t {
    TlsCryptoDecodeOk = 0,
    TlsCryptoDecodeWrongSize = 1, /* not one 812-byte request: dropped */
    TlsCryptoDecodeBadType = 2,   /* neither request type: answered ErrorInternal */
    TlsCryptoDecodeBadKeyId = 3,  /* a key id other than 0 or 1: answered ErrorInternal */
    TlsCryptoDecodeBadLength = 4, /* a message longer than 800 bytes: answered ErrorInternal */
} TlsCryptoDecodeResult;

/* Checks `size` bytes of `data` and copies a request of the right size into
 * `request` (anything else leaves it untouched). Only Ok may be signed or
 * looked up; the other results but WrongSize are answered ErrorInternal
 * with the request's type and id. Reads nothing past `size` bytes and
 * touches nothing but `request` (tls_crypto_decode.cc, free of the
 * firmware's services). */
TlsCryptoDecodeResult tls_crypto_decode_request(const void *data, size_t size, TlsCryptoRequest *request);

/* "GetCertificate", "SignMessage", or "Unknown". */
const char *tls_crypto_request_type_name(uint8_t type);

/* Logs the outcome of a handled request under the tag "TlsCrypto". */
void tls_crypto_log_response_status(const TlsCryptoResponse *response);

#ifdef __cplusplus
}
#endif
