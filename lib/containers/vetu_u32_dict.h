#pragma once
/*
 * Hash dictionary from a 32-bit key to a 32-bit value (or a pointer, both
 * builds having 32-bit pointers). Open addressing with linear probing over a
 * power-of-two table, taken from the heap with `malloc`.
 *
 * An empty dictionary owns no memory: `vetu_u32_dict_init` only clears the
 * record, and the table is allocated by the first `vetu_u32_dict_set`. This
 * lets the heap itself set one up inside its own initialisation. The table
 * is kept once allocated (erasing never shrinks it) and released by
 * `vetu_u32_dict_clear`.
 *
 * Not synchronised: the owner serialises access.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t key;
    uint32_t value;
} VetuU32DictEntry;

typedef struct {
    VetuU32DictEntry *entries; /* `capacity` slots, NULL while none */
    uint8_t *used;             /* one byte per slot, behind the entries */
    size_t capacity;           /* 0 or a power of two */
    size_t size;
} VetuU32Dict;

/* An empty dictionary; allocates nothing. */
void vetu_u32_dict_init(VetuU32Dict *dict);

/* Drops every entry and releases the table; the dictionary is empty (as
 * after init) and may be used again. */
void vetu_u32_dict_clear(VetuU32Dict *dict);

/* A dictionary record of its own on the heap (the record allocated, the
 * table not yet), and its release with everything it holds. */
VetuU32Dict *vetu_u32_dict_alloc(void);
void vetu_u32_dict_free(VetuU32Dict *dict);

/* Inserts `key` or replaces its value. May allocate (growth). */
void vetu_u32_dict_set(VetuU32Dict *dict, uint32_t key, uint32_t value);

/* Whether `key` is present; its value into `value` when not NULL. */
bool vetu_u32_dict_get(const VetuU32Dict *dict, uint32_t key, uint32_t *value);

/* Removes `key`; false when it was not present. Never allocates. */
bool vetu_u32_dict_erase(VetuU32Dict *dict, uint32_t key);

static inline size_t vetu_u32_dict_size(const VetuU32Dict *dict) { return dict->size; }

/* Iteration in table order: start with `*cursor` 0; each call yields the
 * next entry and returns true, false once all have been seen. `key` and
 * `value` may be NULL. The dictionary must not change meanwhile. */
bool vetu_u32_dict_next(const VetuU32Dict *dict, size_t *cursor, uint32_t *key, uint32_t *value);

/* Pointer values. */
void vetu_u32_dict_set_ptr(VetuU32Dict *dict, uint32_t key, void *value);
/* The pointer stored under `key`, or NULL when absent. */
void *vetu_u32_dict_get_ptr(const VetuU32Dict *dict, uint32_t key);

#ifdef __cplusplus
}
#endif
