/*
 * The SDK's crypto calls over the host-interface driver (sli_si91x_host.h):
 * each call is one command to the processor's crypto engine
 * (si91x_nwp_crypto.h) and waits for its answer. Messages and keys to wrap
 * stay in the caller's memory; the processor copies them when it takes the
 * command. Requests are checked here first, so that the engine only sees
 * what it can take. Key bytes copied into a command record are wiped from
 * it before the call returns.
 */
#include "sl_si91x_crypto.h"

#include <string.h>

#include "si91x_nwp_crypto.h"
#include "sli_si91x_host.h"

namespace {

// Checks a caller's configuration, packs it into a command record and passes that to
// sli_si91x_host_command, which blocks until the answer comes or this limit runs out. The calls
// share no state of their own; whatever must be kept between them lies in the caller's structures.
// Where an answer carries data, its reported length is checked as well as its status, because the
// host driver copies no more than the given capacity but reports the full length. ECDSA and padded
// wrap also write the resulting length back into the configuration.
constexpr uint32_t kCommandTimeoutMs = 1000;

/* A wipe the compiler keeps although the record is dead afterwards. */
void sli_crypto_wipe(void *p, size_t n)
{
    volatile uint8_t *b = (volatile uint8_t *)p;
    while (n--) *b++ = 0;
}

// Fills the key description that AES and ECDSA records have in common. Key bytes are not part of
// it: sl_si91x_aes copies them into key_bytes itself, and sl_si91x_ecdsa copies its key into
// private_key.
void sli_crypto_key_record(NWP_KeyRecord *out, const sl_si91x_key_descriptor_t *in)
{
    out->key_type = in->key_type;
    out->key_size = in->key_size;
    out->wrap_iv_mode = in->wrap_iv_mode;
    memcpy(out->wrap_iv, in->wrap_iv, sizeof out->wrap_iv);
}

} // namespace

// Encrypts or decrypts whole blocks; the output is as long as the message, so output must have
// room for msg_length bytes.
extern "C" sl_status_t sl_si91x_aes(sl_si91x_aes_config_t *config, uint8_t *output)
{
    // Null message and output pointers pass when msg_length is 0, since nothing is then read or
    // written through them.
    if (!config || (!output && config->msg_length) || (!config->msg && config->msg_length)) {
        return SL_STATUS_NULL_POINTER;
    }
    // A length of 32 passes and 20 is refused; 0 passes too.
    if (config->msg_length % 16 || config->msg_length > SL_SI91X_MAX_DATA_SIZE_IN_BYTES) {
        return SL_STATUS_INVALID_PARAMETER;
    }
    // ECB is the one mode that may come without an IV. If one is given anyway, it is still copied
    // into the record.
    if (config->aes_mode != SL_SI91X_AES_ECB && !config->iv) return SL_STATUS_NULL_POINTER;
    if (config->key_config.key_size > SL_SI91X_KEY_BUFFER_SIZE) return SL_STATUS_INVALID_PARAMETER;
    NWP_AesRecord record = {};
    record.mode = config->aes_mode;
    record.encrypt = config->encrypt_decrypt;
    record.msg_length = config->msg_length;
    record.msg_addr = (uint32_t)(uintptr_t)config->msg;
    if (config->iv) memcpy(record.iv, config->iv, sizeof record.iv);
    sli_crypto_key_record(&record.key, &config->key_config);
    memcpy(record.key_bytes, config->key_config.key_buffer, sizeof record.key_bytes);
    uint32_t length = 0;
    sl_status_t status = sli_si91x_host_command(NWP_CMD_AES, &record, sizeof record, output, config->msg_length,
                                                &length, kCommandTimeoutMs);
    // The wipe comes before the status is looked at, so the key bytes leave the stack on failure
    // as well.
    sli_crypto_wipe(&record, sizeof record);
    if (status == SL_STATUS_OK && length != config->msg_length) status = SL_STATUS_FAIL;
    return status;
}

// signature_length works both ways: on entry it is the room in output, on success the length of
// the signature written. On an error it keeps its old value.
extern "C" sl_status_t sl_si91x_ecdsa(sl_si91x_ecdsa_config_t *config, uint8_t *output)
{
    if (!config || !output || !config->private_key || (!config->message && config->message_length)) {
        return SL_STATUS_NULL_POINTER;
    }
    // Bounds the copy into the record below, which takes private_key_length bytes.
    if (config->private_key_length == 0 || config->private_key_length > 32) return SL_STATUS_INVALID_PARAMETER;
    NWP_EcdsaRecord record = {};
    record.operation = config->ecdsa_operation;
    record.sha_mode = config->sha_mode;
    record.curve_id = config->curve_id;
    record.private_key_length = config->private_key_length;
    record.signature_capacity = config->signature_length;
    record.message_length = config->message_length;
    record.message_addr = (uint32_t)(uintptr_t)config->message;
    sli_crypto_key_record(&record.key, &config->key_config);
    memcpy(record.private_key, config->private_key, config->private_key_length);
    uint32_t length = 0;
    sl_status_t status = sli_si91x_host_command(NWP_CMD_ECDSA_SIGN, &record, sizeof record, output,
                                                config->signature_length, &length, kCommandTimeoutMs);
    sli_crypto_wipe(&record, sizeof record);
    if (status != SL_STATUS_OK) return status;
    // With room for 64 bytes and an answer of 70, the driver has copied 64 and reports 70: output
    // then holds a cut signature, so the call fails.
    if (length > config->signature_length) return SL_STATUS_WOULD_OVERFLOW;
    config->signature_length = (uint8_t)length;
    return SL_STATUS_OK;
}

// Wraps a key for later use; output needs 32 bytes without padding, or key_size rounded up to a
// multiple of 16 with it.
extern "C" sl_status_t sl_si91x_wrap(sl_si91x_wrap_config_t *config, uint8_t *output)
{
    if (!config || !output) return SL_STATUS_NULL_POINTER;
    if (config->key_size == 0 || config->key_size > SL_SI91X_MAX_DATA_SIZE_IN_BYTES) {
        return SL_STATUS_INVALID_PARAMETER;
    }
    if (!config->padding && config->key_size > 32) return SL_STATUS_INVALID_PARAMETER;
    /* What the engine writes: 32 bytes, or the key padded to 16. */
    uint32_t wrapped = config->padding ? (config->key_size + 15) / 16 * 16 : 32;
    NWP_WrapRecord record = {};
    record.key_size = config->key_size;
    record.padding = config->padding;
    record.hmac_sha_mode = config->hmac_sha_mode;
    record.key_addr = (uint32_t)(uintptr_t)config->key_buffer;
    record.wrap_iv_mode = config->wrap_iv_mode;
    memcpy(record.wrap_iv, config->wrap_iv, sizeof record.wrap_iv);
    uint32_t length = 0;
    sl_status_t status =
        sli_si91x_host_command(NWP_CMD_WRAP, &record, sizeof record, output, wrapped, &length, kCommandTimeoutMs);
    if (status != SL_STATUS_OK) return status;
    if (length != wrapped) return SL_STATUS_FAIL;
    // A padded key of 20 bytes gives 32 wrapped bytes, and key_size becomes 32. Set key_size again
    // before the same configuration is used for another key.
    if (config->padding) config->key_size = length;
    return SL_STATUS_OK;
}

extern "C" sl_status_t sl_si91x_trng_entropy(void)
{
    return sli_si91x_host_command(NWP_CMD_TRNG_ENTROPY, NULL, 0, NULL, 0, NULL, kCommandTimeoutMs);
}

// key_length counts 32-bit words, not bytes: 4 words make the 16 bytes sent.
extern "C" sl_status_t sl_si91x_trng_program_key(const uint32_t *trng_key, uint16_t key_length)
{
    if (!trng_key) return SL_STATUS_NULL_POINTER;
    if (key_length != 4) return SL_STATUS_INVALID_PARAMETER;
    uint8_t key[16];
    memcpy(key, trng_key, sizeof key);
    sl_status_t status = sli_si91x_host_command(NWP_CMD_TRNG_KEY, key, sizeof key, NULL, 0, NULL, kCommandTimeoutMs);
    sli_crypto_wipe(key, sizeof key);
    return status;
}

// Fills the buffer in pieces of at most NWP_TRNG_MAX bytes. On an error the buffer may be partly
// filled and must not be used.
extern "C" sl_status_t sl_si91x_trng_get_random_num(uint8_t *random_number, uint16_t length)
{
    if (!random_number) return SL_STATUS_NULL_POINTER;
    if (length == 0) return SL_STATUS_INVALID_PARAMETER;
    for (uint32_t done = 0; done < length;) {
        uint32_t n = length - done < NWP_TRNG_MAX ? length - done : NWP_TRNG_MAX;
        uint32_t got = 0;
        sl_status_t status =
            sli_si91x_host_command(NWP_CMD_TRNG_RANDOM, &n, sizeof n, random_number + done, n, &got, kCommandTimeoutMs);
        if (status != SL_STATUS_OK) return status;
        if (got != n) return SL_STATUS_FAIL;
        done += n;
    }
    /* The generator's health check: a word repeated right after itself. */
    for (uint32_t i = 4; i + 4 <= length; i += 4) {
        // Compares neighbouring words across the whole buffer, so joins between pieces are
        // covered. For length 10 only bytes 0-3 and 4-7 are compared; the last two are not.
        if (memcmp(random_number + i - 4, random_number + i, 4) == 0) return SL_STATUS_TRNG_DUPLICATE_ENTROPY;
    }
    return SL_STATUS_OK;
}
