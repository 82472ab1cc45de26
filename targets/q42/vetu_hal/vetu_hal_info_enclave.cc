/*
 * The key store's verification, as the information tree asks for it. The
 * key store is not part of this build yet: until it is, the enclave's
 * validity is reported as not known. This is the one place that then calls
 * the key store's verification and maps its result.
 */
#include "vetu_hal_info.h"

extern "C" VetuHalInfoEnclave vetu_hal_info_verify_crypto_enclave(void) { return VetuHalInfoEnclaveUnknown; }
