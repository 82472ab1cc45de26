/*
 * The C library's allocation entry points, replaced by the firmware heap.
 * Within the firmware image these names bind to the definitions here, so
 * every allocation of the firmware, the kernel and the libraries linked
 * into it ends in the one heap; on the chip they replace the C library's.
 *
 * The C library's headers are left out on purpose, and with them any header
 * that might pull them in: their declarations carry attributes (exception
 * specifications, non-null arguments) that would clash with, or let the
 * compiler drop checks from, these definitions. The heap's entry points are
 * declared here as in core/memmgr.h and core/memmgr_heap.h.
 */
#include <stddef.h>

struct _reent;

extern "C" {

void *pvPortMalloc(size_t size);
void vPortFree(void *ptr);
void *memmgr_realloc(void *ptr, size_t size);
void *memmgr_calloc(size_t count, size_t size);
char *memmgr_strdup(const char *s);

void *malloc(size_t size);
void free(void *ptr);
void *realloc(void *ptr, size_t size);
void *calloc(size_t count, size_t size);
char *strdup(const char *s);
void *__wrap__malloc_r(struct _reent *reent, size_t size);
void __wrap__free_r(struct _reent *reent, void *ptr);

void *malloc(size_t size) { return pvPortMalloc(size); }

void free(void *ptr) { vPortFree(ptr); }

void *realloc(void *ptr, size_t size) { return memmgr_realloc(ptr, size); }

void *calloc(size_t count, size_t size) { return memmgr_calloc(count, size); }

char *strdup(const char *s) { return memmgr_strdup(s); }

/* The reentrant forms the C library calls internally, redirected here at
 * link time; the reentrancy record plays no part. */
void *__wrap__malloc_r(struct _reent *reent, size_t size) { return pvPortMalloc(size); }

void __wrap__free_r(struct _reent *reent, void *ptr) { vPortFree(ptr); }

} // extern "C"
