/*
 * The TLS signing service. The receive callback (link receive thread) only
 * checks a request and leaves it in the pending slot; the service thread
 * takes it from there and answers. Requests are served one at a time: one
 * that arrives while another is handled waits in the slot, and of two that
 * arrive before the service gets to them the later one is answered (the
 * protocol has one request outstanding).
 */
#include "tls_crypto_backend.h"

#include <stdlib.h>
#include <string.h>

#include "core/check.h"
#include "core/event_loop.h"
#include "core/log.h"
#include "core/mutex.h"
#include "core/record.h"
#include "intercom.h"
#include "tls_crypto_common.h"
#include "vetu_hal_crypto.h"
#include "vetu_hal_crypto_storage.h"

#define TAG "TlsCrypto"

#define TlsCryptoCustomEventRequest 1U

typedef struct {
    VetuEventLoop *event_loop;
    IntercomChannel *intercom_ch;
    TlsCryptoRequest request;
    TlsCryptoResponse response;
    /* Between the receive thread and the service thread. */
    VetuMutex *pending_lock;
    TlsCryptoRequest pending;
    TlsCryptoDecodeResult pending_result;
} TlsCrypto;

typedef TlsCryptoStatus (*TlsCryptoRequestHandler)(const TlsCryptoRequest *request, TlsCryptoResponse *response);

static uint32_t tls_crypto_store_id(TlsCryptoKeyId key_id) { return TLS_CRYPTO_KEY_STORE_ID_BASE + (uint32_t)key_id; }

static TlsCryptoStatus tls_crypto_get_certificate_request_handler(const TlsCryptoRequest *request,
                                                                  TlsCryptoResponse *response)
{
    VetuHalCryptoKey *key = NULL;
    VetuHalCryptoStatus status =
        vetu_hal_crypto_storage_read(&key, VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeCrtDerEcdsa256,
                                     tls_crypto_store_id(request->get_cert.key_id));
    if (status != VetuHalCryptoStatusOk) {
        VETU_LOG_E(TAG, "Certificate 0x%02lx not readable: %d",
                   (unsigned long)tls_crypto_store_id(request->get_cert.key_id), (int)status);
        return TlsCryptoStatusErrorInternal;
    }
    TlsCryptoStatus result = TlsCryptoStatusOk;
    if (key->length > sizeof(response->certificate.bytes)) {
        VETU_LOG_E(TAG, "Certificate of %u bytes does not fit the response", (unsigned)key->length);
        result = TlsCryptoStatusErrorInternal;
    } else {
        memcpy(response->certificate.bytes, key->data, key->length);
        response->certificate.length = key->length;
    }
    vetu_hal_crypto_key_free(key);
    return result;
}

static TlsCryptoStatus tls_crypto_sign_message_request_handler(const TlsCryptoRequest *request,
                                                               TlsCryptoResponse *response)
{
    const TlsCryptoSignMessageRequest *sign = &request->sign_message;
    VetuHalCryptoKey *key = NULL;
    VetuHalCryptoStatus status = vetu_hal_crypto_storage_read(
        &key, VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeEcdsaPriv256, tls_crypto_store_id(sign->key_id));
    if (status != VetuHalCryptoStatusOk) {
        VETU_LOG_E(TAG, "Private key 0x%02lx not readable: %d", (unsigned long)tls_crypto_store_id(sign->key_id),
                   (int)status);
        return TlsCryptoStatusErrorInternal;
    }
    if (!vetu_hal_crypto_key_is_wrapped(key)) VETU_LOG_W(TAG, "Using unwrapped private key");

    TlsCryptoStatus result = TlsCryptoStatusErrorInternal;
    VetuHalCryptoEcdsaSign *handle = NULL;
    status = vetu_hal_crypto_ecdsa_sign_init(&handle, VetuHalCryptoEcdsaModeSha256, key);
    if (status == VetuHalCryptoStatusOk) {
        /* The signer takes the room it may fill: the whole field, never
         * what an earlier response left in it. */
        size_t length = sizeof(response->signature.bytes);
        status = vetu_hal_crypto_ecdsa_sign(handle, sign->message.bytes, (uint16_t)sign->message.length,
                                            response->signature.bytes, &length);
        vetu_hal_crypto_ecdsa_sign_deinit(handle);
        if (status == VetuHalCryptoStatusOk && length <= sizeof(response->signature.bytes)) {
            response->signature.length = length;
            result = TlsCryptoStatusOk;
        }
    }
    vetu_hal_crypto_key_free(key);
    return result;
}

static const TlsCryptoRequestHandler tls_crypto_request_handlers[TlsCryptoRequestTypeMax] = {
    tls_crypto_get_certificate_request_handler,
    tls_crypto_sign_message_request_handler,
};

static void tls_crypto_send_response(TlsCrypto *instance)
{
    size_t sent = intercom_tx(instance->intercom_ch, &instance->response, sizeof(instance->response), VetuWaitForever);
    vetu_check(sent == sizeof(instance->response));
}

static void tls_crypto_handle_request(TlsCrypto *instance)
{
    vetu_check(vetu_mutex_acquire(instance->pending_lock, VetuWaitForever) == VetuStatusOk);
    instance->request = instance->pending;
    TlsCryptoDecodeResult decoded = instance->pending_result;
    vetu_check(vetu_mutex_release(instance->pending_lock) == VetuStatusOk);

    const TlsCryptoRequest *request = &instance->request;
    TlsCryptoResponse *response = &instance->response;
    response->type = request->type;
    response->id = request->id;
    switch (decoded) {
    case TlsCryptoDecodeOk: response->status = tls_crypto_request_handlers[request->type](request, response); break;
    case TlsCryptoDecodeBadType:
        VETU_LOG_E(TAG, "Unknown request type: %u", (unsigned)request->type);
        response->status = TlsCryptoStatusErrorInternal;
        break;
    case TlsCryptoDecodeBadKeyId:
        VETU_LOG_E(TAG, "Unknown key id: %u", (unsigned)request->get_cert.key_id);
        response->status = TlsCryptoStatusErrorInternal;
        break;
    case TlsCryptoDecodeBadLength:
        VETU_LOG_E(TAG, "Message of %lu bytes is longer than %d", (unsigned long)request->sign_message.message.length,
                   TLS_CRYPTO_MESSAGE_MAX);
        response->status = TlsCryptoStatusErrorInternal;
        break;
    default: vetu_crash("Invalid TlsCryptoDecodeResult");
    }
    tls_crypto_log_response_status(response);
    tls_crypto_send_response(instance);
}

static void tls_crypto_custom_event_callback(uint32_t events, void *context)
{
    vetu_assert(context);
    if (events & TlsCryptoCustomEventRequest) tls_crypto_handle_request((TlsCrypto *)context);
}

/* The link's receive thread: check and copy, never wait for the work. */
static void tls_crypto_intercom_rx_callback(const void *data, size_t data_size, void *context)
{
    vetu_assert(context);
    TlsCrypto *instance = (TlsCrypto *)context;
    /* Straight into the slot: the receive thread's stack has no room for
     * a second copy. A payload of the wrong size leaves the slot as it
     * was. */
    vetu_check(vetu_mutex_acquire(instance->pending_lock, VetuWaitForever) == VetuStatusOk);
    TlsCryptoDecodeResult result = tls_crypto_decode_request(data, data_size, &instance->pending);
    if (result != TlsCryptoDecodeWrongSize) instance->pending_result = result;
    vetu_check(vetu_mutex_release(instance->pending_lock) == VetuStatusOk);
    if (result == TlsCryptoDecodeWrongSize) {
        VETU_LOG_W(TAG, "Dropped TlsCrypto payload of %u bytes", (unsigned)data_size);
        return;
    }
    vetu_event_loop_set_custom_event(instance->event_loop, TlsCryptoCustomEventRequest);
}

static TlsCrypto *tls_crypto_alloc(void)
{
    TlsCrypto *instance = (TlsCrypto *)calloc(1, sizeof(TlsCrypto));
    vetu_check(instance);
    instance->event_loop = vetu_event_loop_alloc();
    instance->pending_lock = vetu_mutex_alloc(VetuMutexTypeNormal);
    vetu_event_loop_set_custom_event_callback(instance->event_loop, tls_crypto_custom_event_callback, instance);
    Intercom *intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    instance->intercom_ch =
        intercom_channel_open(intercom, IntercomChannelIdTlsCrypto, tls_crypto_intercom_rx_callback, instance);
    return instance;
}

extern "C" int32_t tls_crypto_srv(void *arg)
{
    (void)arg;
    TlsCrypto *instance = tls_crypto_alloc();
    vetu_event_loop_run(instance->event_loop);
    return 0;
}
