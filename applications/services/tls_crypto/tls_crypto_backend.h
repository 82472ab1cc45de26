#pragma once
/*
 * The TLS signing service "TlsCryptoSrv": hands the other side a stored
 * certificate, or signs a message with a stored private key on the network
 * processor's crypto engine, over channel TlsCrypto. The private key never
 * leaves the device.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The service thread's entry. */
int32_t tls_crypto_srv(void *arg);

#ifdef __cplusplus
}
#endif
