#pragma once
/*
 * The key backup server: the other side reads out and writes back the raw
 * bytes of the key store's region of the network processor's common flash
 * over channel CryptoBackup, one command at a time, each carried out by a
 * worker thread "CryptoBackup" of its own.
 *
 * It works below the key store's slot format and does not consult the
 * store's access mode: a read-only store can still be exported, wiped and
 * rewritten from the other side. That is how a device is re-provisioned.
 */
#ifdef __cplusplus
extern "C" {
#endif

/* The start-up hook: opens the channel. */
void crypto_backup_server_init(void);

#ifdef __cplusplus
}
#endif
