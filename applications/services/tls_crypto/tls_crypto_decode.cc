/*
 * The receive path's check of a TlsCrypto request: what the other side
 * sends is never trusted to stay within its fields.
 */
#include <string.h>

#include "tls_crypto_common.h"

extern "C" TlsCryptoDecodeResult tls_crypto_decode_request(const void *data, size_t size, TlsCryptoRequest *request)
{
    if (data == NULL || size != sizeof(TlsCryptoRequest)) return TlsCryptoDecodeWrongSize;
    memcpy(request, data, sizeof(*request));
    if (request->type >= TlsCryptoRequestTypeMax) return TlsCryptoDecodeBadType;
    /* Both members start with the key id. */
    if (request->get_cert.key_id >= TlsCryptoKeyIdMax) return TlsCryptoDecodeBadKeyId;
    if (request->type == TlsCryptoRequestTypeSignMessage &&
        request->sign_message.message.length > TLS_CRYPTO_MESSAGE_MAX) {
        return TlsCryptoDecodeBadLength;
    }
    return TlsCryptoDecodeOk;
}

extern "C" const char *tls_crypto_request_type_name(uint8_t type)
{
    static const char *const names[TlsCryptoRequestTypeMax] = {"GetCertificate", "SignMessage"};
    return type < TlsCryptoRequestTypeMax ? names[type] : "Unknown";
}
