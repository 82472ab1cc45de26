#include "crypto_backup_verify.h"

#include <string.h>

#include "core/log.h"
#include "vetu_hal_crypto_storage.h"

#define TAG "CryptoBackupVerify"

const CryptoBackupVerifyKeySetup crypto_backup_verify_key_setups[CRYPTO_BACKUP_VERIFY_KEY_COUNT] = {
    {VetuHalCryptoKeyTypeAes256, 0x05},
    {VetuHalCryptoKeyTypeAes256, 0x06},
    {VetuHalCryptoKeyTypeEcdsaPriv256, 0x00},
    {VetuHalCryptoKeyTypeEcdsaPriv256, 0x01},
    {VetuHalCryptoKeyTypeEcdsaPriv256, 0x02},
    {VetuHalCryptoKeyTypeEcdsaPriv256, 0x11},
    {VetuHalCryptoKeyTypeEcdsaPub256, 0x11},
    {VetuHalCryptoKeyTypeCsrDerEcdsa256, 0x11},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x00},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x01},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x02},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x03},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x04},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x10},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x11},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x14},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x15},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x16},
    {VetuHalCryptoKeyTypeCrtDerEcdsa256, 0x17},
    {VetuHalCryptoKeyTypeMatterAttestation, 0x00},
    {VetuHalCryptoKeyTypeMatterAttestation, 0x01},
    {VetuHalCryptoKeyTypeMatterAttestation, 0x02},
    {VetuHalCryptoKeyTypeMatterSetup, 0x00},
    {VetuHalCryptoKeyTypeMatterSetup, 0x01},
    {VetuHalCryptoKeyTypeMatterSetup, 0x02},
    {VetuHalCryptoKeyTypeMatterSetup, 0x03},
    {VetuHalCryptoKeyTypeMatterSetup, 0x04},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x00},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x01},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x02},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x03},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x04},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x05},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x06},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x07},
    {VetuHalCryptoKeyTypeMatterDeviceInfo, 0x08},
};

extern "C" bool crypto_backup_verify_keys(void)
{
    uint8_t counts[CRYPTO_BACKUP_VERIFY_KEY_COUNT];
    memset(counts, 0, sizeof(counts));

    /* To the first free position, a damaged slot or the end: items behind
     * a damaged slot count as missing. */
    VetuHalCryptoKeyIter iter = vetu_hal_crypto_key_iter_init(VetuHalCryptoPartitionMain);
    for (;;) {
        VetuHalCryptoKey *key = NULL;
        VetuHalCryptoKeySlot slot;
        if (vetu_hal_crypto_key_iter_get_and_advance(&iter, &key, &slot) != VetuHalCryptoStatusOk) break;
        for (size_t i = 0; i < CRYPTO_BACKUP_VERIFY_KEY_COUNT; i++) {
            const CryptoBackupVerifyKeySetup *setup = &crypto_backup_verify_key_setups[i];
            if (setup->type == (VetuHalCryptoKeyType)slot.header.type && setup->key_id == slot.header.id) {
                /* Saturates: a count of 255 already reports the fault. */
                if (counts[i] < UINT8_MAX) counts[i]++;
                break;
            }
        }
        vetu_hal_crypto_key_free(key);
    }

    bool ok = true;
    for (size_t i = 0; i < CRYPTO_BACKUP_VERIFY_KEY_COUNT; i++) {
        const CryptoBackupVerifyKeySetup *setup = &crypto_backup_verify_key_setups[i];
        if (counts[i] == 0) {
            VETU_LOG_E(TAG, "Key 0x%02lX of type 0x%02X is missing.", (unsigned long)setup->key_id,
                       (unsigned)setup->type);
            ok = false;
        } else if (counts[i] > 1) {
            VETU_LOG_E(TAG, "Key 0x%02lX of type 0x%02X has %hhu duplicates.", (unsigned long)setup->key_id,
                       (unsigned)setup->type, (unsigned char)(counts[i] - 1));
            ok = false;
        }
    }
    return ok;
}

static bool crypto_backup_verify_aes_key(const CryptoBackupVerifyAesSetup *setup)
{
    VetuHalCryptoKey *key = NULL;
    if (vetu_hal_crypto_storage_read(&key, VetuHalCryptoPartitionMain, VetuHalCryptoKeyTypeAes256, setup->key_id) !=
        VetuHalCryptoStatusOk) {
        VETU_LOG_E(TAG, "AES key 0x%02lX read failed.", (unsigned long)setup->key_id);
        return false;
    }
    VetuHalCryptoAes *aes = NULL;
    VetuHalCryptoStatus status = vetu_hal_crypto_aes_init(&aes, VetuHalCryptoAesModeECB, key);
    vetu_hal_crypto_key_free(key);
    if (status != VetuHalCryptoStatusOk) {
        VETU_LOG_E(TAG, "AES key 0x%02lX init failed.", (unsigned long)setup->key_id);
        return false;
    }
    uint8_t output[CRYPTO_BACKUP_VERIFY_AES_BLOCK];
    memset(output, 0, sizeof(output));
    status = vetu_hal_crypto_aes_encrypt(aes, NULL, crypto_backup_verify_aes_input, sizeof(output), output);
    vetu_hal_crypto_aes_deinit(aes);
    if (status != VetuHalCryptoStatusOk) {
        VETU_LOG_E(TAG, "AES key 0x%02lX encrypt failed.", (unsigned long)setup->key_id);
        return false;
    }
    if (memcmp(output, setup->expected_output, sizeof(output)) != 0) {
        VETU_LOG_E(TAG, "AES key 0x%02lX ciphertext mismatch.", (unsigned long)setup->key_id);
        return false;
    }
    return true;
}

extern "C" bool crypto_backup_verify_aes(void)
{
    for (size_t i = 0; i < CRYPTO_BACKUP_VERIFY_AES_COUNT; i++) {
        if (!crypto_backup_verify_aes_key(&crypto_backup_verify_aes_setups[i])) return false;
    }
    return true;
}

extern "C" bool crypto_backup_verify_enclave(void) { return crypto_backup_verify_keys() && crypto_backup_verify_aes(); }
