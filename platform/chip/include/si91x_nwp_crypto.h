#pragma once
/*
 * The network processor's crypto engine and common flash on its host
 * interface (si91x_nwp.h): the commands of both parts and their records.
 *
 * Messages, keys to wrap and data to program can be longer than a command
 * packet holds, so those commands give the address and length of the bytes
 * in the shared memory instead; the processor copies them when it takes the
 * command (at the doorbell), as it copies the packet itself. Results come
 * back in the response's payload.
 */
#include <stdint.h>

typedef enum {
    NWP_CMD_AES = 0x40,           /* NWP_AesRecord; response: the output, msg_length bytes */
    NWP_CMD_ECDSA_SIGN = 0x41,    /* NWP_EcdsaRecord; response: the DER signature */
    NWP_CMD_WRAP = 0x42,          /* NWP_WrapRecord; response: the wrapped key */
    NWP_CMD_TRNG_ENTROPY = 0x43,  /* none; response: none */
    NWP_CMD_TRNG_KEY = 0x44,      /* 16 bytes; response: none */
    NWP_CMD_TRNG_RANDOM = 0x45,   /* uint32_t length (1 to NWP_TRNG_MAX); response: the bytes */
    NWP_CMD_FLASH_READ = 0x60,    /* NWP_FlashReadRecord; response: the bytes */
    NWP_CMD_FLASH_PROGRAM = 0x61, /* NWP_FlashWriteRecord; response: none */
    NWP_CMD_FLASH_ERASE = 0x62,   /* NWP_FlashWriteRecord (data_addr unused); response: none */
} NWP_CryptoCommand;

/* Statuses of these parts, beside si91x_nwp.h's. */
#define NWP_STATUS_WOULD_OVERFLOW 0x0026u
#define NWP_STATUS_WRAP_NOT_AVAILABLE 0x1CCA1u

#define NWP_TRNG_MAX 1024u
#define NWP_FLASH_READ_MAX 2048u

typedef struct {
    uint32_t key_type; /* 0 clear, 1 wrapped */
    uint32_t key_size; /* bytes of the clear key */
    uint32_t wrap_iv_mode;
    uint8_t wrap_iv[16];
} NWP_KeyRecord;

typedef struct {
    uint8_t mode; /* 1 CBC, 2 ECB, 3 CTR */
    uint8_t encrypt;
    uint16_t msg_length;
    uint32_t msg_addr;
    uint8_t iv[16];
    NWP_KeyRecord key;
    uint8_t key_bytes[32];
} NWP_AesRecord;

typedef struct {
    uint8_t operation;
    uint8_t sha_mode;
    uint8_t curve_id;
    uint8_t private_key_length;
    uint8_t signature_capacity;
    uint8_t reserved;
    uint16_t message_length;
    uint32_t message_addr;
    NWP_KeyRecord key;
    uint8_t private_key[32];
} NWP_EcdsaRecord;

typedef struct {
    uint32_t key_size;
    uint32_t padding;
    uint32_t hmac_sha_mode;
    uint32_t key_addr;
    uint32_t wrap_iv_mode;
    uint8_t wrap_iv[16];
} NWP_WrapRecord;

typedef struct {
    uint32_t address;
    uint32_t length; /* 1 to NWP_FLASH_READ_MAX */
} NWP_FlashReadRecord;

typedef struct {
    uint32_t address;
    uint32_t length;
    uint32_t data_addr;
} NWP_FlashWriteRecord;

#ifdef __cplusplus
static_assert(sizeof(NWP_KeyRecord) == 28, "key record");
static_assert(sizeof(NWP_AesRecord) == 84, "AES record");
static_assert(__builtin_offsetof(NWP_AesRecord, key) == 24, "AES key");
static_assert(sizeof(NWP_EcdsaRecord) == 72, "ECDSA record");
static_assert(__builtin_offsetof(NWP_EcdsaRecord, key) == 12, "ECDSA key");
static_assert(sizeof(NWP_WrapRecord) == 36, "wrap record");
static_assert(sizeof(NWP_FlashReadRecord) == 8, "flash read record");
static_assert(sizeof(NWP_FlashWriteRecord) == 12, "flash write record");
#endif
