/*
 * The key store's verification, as the information tree asks for it: the
 * key backup server's check of the provisioning, run each time the tree is
 * collected.
 */
#include "crypto_backup_verify.h"
#include "vetu_hal_info.h"

extern "C" bool vetu_hal_info_verify_crypto_enclave(void) { return crypto_backup_verify_enclave(); }
