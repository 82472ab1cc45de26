#pragma once
/*
 * The Simplicity SDK's platform support for Mbed TLS: the library's
 * threading on core mutexes, its entropy from the chip's random source and
 * its memory from the core heap.
 */
#ifdef __cplusplus
extern "C" {
#endif

/* Installs the threading functions (and with them the library's global
 * mutexes). Once, on a thread, before the first use of Mbed TLS or PSA
 * crypto and after the random source is initialised; later calls do
 * nothing. */
void sl_mbedtls_init(void);

#ifdef __cplusplus
}
#endif
