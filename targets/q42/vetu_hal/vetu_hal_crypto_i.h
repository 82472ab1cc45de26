#pragma once
/* What the key store shares with the crypto front end: its heap blocks for
 * key material. */
#include <stddef.h>

#include "vetu_hal_crypto.h"

/* A zeroed heap block; running out of heap stops the system. */
void *vetu_hal_crypto_zalloc(size_t size);
/* Frees a block that held key material, zeroed first (a zeroing the
 * compiler keeps). */
void vetu_hal_crypto_wipe_free(void *block, size_t size);
/* A zeroed key object of this type, flags and length. */
VetuHalCryptoKey *vetu_hal_crypto_key_alloc(VetuHalCryptoKeyType type, VetuHalCryptoKeyFlag flags, uint16_t length);
