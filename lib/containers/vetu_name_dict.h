#pragma once
/*
 * Hash dictionary from a text name to a fixed-size value. The dictionary
 * keeps its own heap copy of every name, and each entry lives in a heap
 * block of its own, so a value's address stays the same for as long as the
 * entry exists, also while the table grows. Chained buckets over a
 * power-of-two table; everything comes from the core heap.
 *
 * Not synchronised: the owner serialises access.
 */
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuNameDict VetuNameDict;

/* An empty dictionary whose values are `value_size` bytes (not 0). */
VetuNameDict *vetu_name_dict_alloc(size_t value_size);
/* Frees every entry, the table and the dictionary. */
void vetu_name_dict_free(VetuNameDict *dict);

/* The value stored under `name`, or NULL. */
void *vetu_name_dict_get(const VetuNameDict *dict, const char *name);

/* Stores a copy of `value` (`value_size` bytes) under `name`, replacing
 * the value of an existing entry in place; returns the value's address. */
void *vetu_name_dict_put(VetuNameDict *dict, const char *name, const void *value);

size_t vetu_name_dict_size(const VetuNameDict *dict);

#ifdef __cplusplus
}
#endif
