#pragma once
/*
 * Is this device's provisioning complete and intact? The key store's Main
 * partition must hold every expected item exactly once, and five stored
 * AES-256 keys must still give their known ciphertexts on the network
 * processor's engine (so wrapped keys still unwrap: the store belongs to
 * this network processor). Problems are logged under "CryptoBackupVerify"
 * and make the answer false; nothing is changed.
 */
#include <stdbool.h>
#include <stdint.h>

#include "vetu_hal_crypto.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CRYPTO_BACKUP_VERIFY_KEY_COUNT 36
#define CRYPTO_BACKUP_VERIFY_AES_COUNT 5
#define CRYPTO_BACKUP_VERIFY_AES_BLOCK 16

typedef struct {
    VetuHalCryptoKeyType type;
    uint32_t key_id;
} CryptoBackupVerifyKeySetup;

typedef struct {
    uint32_t key_id;
    uint8_t expected_output[CRYPTO_BACKUP_VERIFY_AES_BLOCK];
} CryptoBackupVerifyAesSetup;

/* The product's provisioning, supplied at build time (the target's
 * configuration): the plaintext block and the ECB encryptions of it under
 * the AES-256 keys 0 to 4, in that order. */
extern const uint8_t crypto_backup_verify_aes_input[CRYPTO_BACKUP_VERIFY_AES_BLOCK];
extern const CryptoBackupVerifyAesSetup crypto_backup_verify_aes_setups[CRYPTO_BACKUP_VERIFY_AES_COUNT];

/* The items expected in the Main partition, in the order of the report. */
extern const CryptoBackupVerifyKeySetup crypto_backup_verify_key_setups[CRYPTO_BACKUP_VERIFY_KEY_COUNT];

/* The keys, then (only when they are complete) the AES test. */
bool crypto_backup_verify_enclave(void);
bool crypto_backup_verify_keys(void);
bool crypto_backup_verify_aes(void);

#ifdef __cplusplus
}
#endif
