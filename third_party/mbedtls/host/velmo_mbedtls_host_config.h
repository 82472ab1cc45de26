#pragma once
/* The simulator models' copy of Mbed TLS: the library's default
 * configuration, in portable C. The hand-written assembly needs more
 * registers than a 32-bit x86 build with the sanitizers leaves free. */
#undef MBEDTLS_HAVE_ASM
#undef MBEDTLS_AESNI_C
#undef MBEDTLS_PADLOCK_C
