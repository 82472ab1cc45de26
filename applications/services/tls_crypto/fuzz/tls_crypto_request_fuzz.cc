/*
 * The TlsCrypto receive path's check of a request: any bytes of any size,
 * in a buffer of their exact size (a read past it is the address
 * sanitizer's to report). What must come of each: a size other than 812 is
 * WrongSize and leaves the request untouched; an 812-byte payload is copied
 * whole, and only a request whose type, key id and message length are all
 * within the protocol is Ok; the others name the first field that is not.
 */
#include <string.h>

#include <vector>

#include "fuzz_host.h"

#include "tls_crypto_common.h"

static void require(bool cond, const char *what) { fuzzhost::require(cond, "tls_crypto_request_fuzz", what); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<uint8_t> exact(data, data + size);
    exact.shrink_to_fit();
    TlsCryptoRequest request;
    memset(&request, 0xA5, sizeof(request));
    TlsCryptoDecodeResult result = tls_crypto_decode_request(exact.empty() ? NULL : exact.data(), size, &request);

    if (size != sizeof(TlsCryptoRequest)) {
        require(result == TlsCryptoDecodeWrongSize, "a payload of the wrong size was not refused");
        for (size_t i = 0; i < sizeof(request); i++)
            require(((const uint8_t *)&request)[i] == 0xA5, "a refused payload changed the request");
        return 0;
    }
    require(memcmp(&request, data, sizeof(request)) == 0, "the request is not the payload");
    uint8_t type = data[0], key_id = data[4];
    uint32_t length;
    memcpy(&length, data + 808, sizeof(length));
    TlsCryptoDecodeResult expected = type > 1 ? TlsCryptoDecodeBadType
        : key_id > 1                          ? TlsCryptoDecodeBadKeyId
        : type == 1 && length > 800           ? TlsCryptoDecodeBadLength
                                              : TlsCryptoDecodeOk;
    require(result == expected, "the check's result does not follow the request's fields");
    return 0;
}
