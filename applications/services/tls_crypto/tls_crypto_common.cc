#include "core/log.h"
#include "tls_crypto_common.h"

#define TAG "TlsCrypto"

extern "C" void tls_crypto_log_response_status(const TlsCryptoResponse *response)
{
    const char *name = tls_crypto_request_type_name(response->type);
    if (response->status == TlsCryptoStatusOk) {
        VETU_LOG_D(TAG, "%s OK", name);
    } else {
        VETU_LOG_E(TAG, "%s (%hu) failed with error: %d", name, response->id, (int)response->status);
    }
}
