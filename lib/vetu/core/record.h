#pragma once
/*
 * Records: the system's name service. A service publishes its main object
 * under a short name once the object exists; any other thread opens it by
 * name and waits until it is published, which is how concurrently started
 * services find each other. Records are never destroyed; opening and
 * closing only count holders.
 *
 * Threads only. Misuse (NULL arguments, a name created twice, more closes
 * than opens) stops the system through the crash path.
 */
#include "core/base.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets up the registry; once, during core start-up. */
void vetu_record_init(void);

/* Publishes `data` (not NULL) under `name` and wakes every thread waiting
 * to open it. A name can be created only once. */
void vetu_record_create(const char *name, void *data);

/* The object published under `name`, waiting as long as it takes; never
 * NULL. */
void *vetu_record_open(const char *name);

/* The object published under `name`, waiting up to `timeout` ticks for it
 * to be created; NULL when the time ran out. */
void *vetu_record_open_ex(const char *name, VetuWait timeout);

/* Drops one hold of `name`. */
void vetu_record_close(const char *name);

#ifdef __cplusplus
}
#endif
