#pragma once
/*
 * The device's build, chip and security facts as 27 key/value pairs under
 * the root "sl", keys joined with a separator the caller chooses, handed
 * one by one to a callback; only the last pair is marked last.
 */
#include <stdbool.h>
#include <stdint.h>

#include "property.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VETU_HAL_INFO_COUNT 27

/* Emits every pair, in order; blocks until the Wi-Fi service has published
 * "wifi" and for the network processor's answers. Any thread; several may
 * emit at once. Nothing is emitted for a build without a version record. */
void vetu_hal_info_get(PropertyValueCallback out, char sep, void *context);

void vetu_hal_info_get_api_version(uint16_t *major, uint16_t *minor);

/* The key store's verification as the tree reports it: true when the
 * provisioning is complete and intact. */
bool vetu_hal_info_verify_crypto_enclave(void);

#ifdef __cplusplus
}
#endif
