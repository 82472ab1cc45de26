#include "vetu_name_dict.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core/check.h"

namespace {

constexpr size_t kInitialBuckets = 8;

struct Entry {
    Entry *next;
    char *name;
    size_t hash;
    /* `value_size` bytes follow at kValueOffset. */
};

constexpr size_t kValueOffset = (sizeof(Entry) + 7u) & ~(size_t)7u;

inline void *value_of(Entry *e) { return (unsigned char *)e + kValueOffset; }

size_t name_hash(const char *name)
{
    /* FNV-1a, 32 bits. */
    uint32_t h = 2166136261u;
    for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
        h ^= *p;
        h *= 16777619u;
    }
    return h;
}

} // namespace

struct VetuNameDict {
    Entry **buckets;
    size_t bucket_count; /* a power of two */
    size_t size;
    size_t value_size;
};

static Entry *find(const VetuNameDict *dict, const char *name, size_t hash)
{
    for (Entry *e = dict->buckets[hash & (dict->bucket_count - 1)]; e; e = e->next) {
        if (e->hash == hash && strcmp(e->name, name) == 0) return e;
    }
    return NULL;
}

static void grow(VetuNameDict *dict)
{
    size_t count = dict->bucket_count * 2;
    Entry **buckets = (Entry **)calloc(count, sizeof(Entry *));
    for (size_t i = 0; i < dict->bucket_count; i++) {
        Entry *e = dict->buckets[i];
        while (e) {
            Entry *next = e->next;
            Entry **slot = &buckets[e->hash & (count - 1)];
            e->next = *slot;
            *slot = e;
            e = next;
        }
    }
    free(dict->buckets);
    dict->buckets = buckets;
    dict->bucket_count = count;
}

extern "C" VetuNameDict *vetu_name_dict_alloc(size_t value_size)
{
    vetu_check(value_size > 0);
    VetuNameDict *dict = (VetuNameDict *)malloc(sizeof(VetuNameDict));
    dict->buckets = (Entry **)calloc(kInitialBuckets, sizeof(Entry *));
    dict->bucket_count = kInitialBuckets;
    dict->size = 0;
    dict->value_size = value_size;
    return dict;
}

extern "C" void vetu_name_dict_free(VetuNameDict *dict)
{
    vetu_check(dict);
    for (size_t i = 0; i < dict->bucket_count; i++) {
        Entry *e = dict->buckets[i];
        while (e) {
            Entry *next = e->next;
            free(e->name);
            free(e);
            e = next;
        }
    }
    free(dict->buckets);
    free(dict);
}

extern "C" void *vetu_name_dict_get(const VetuNameDict *dict, const char *name)
{
    vetu_check(dict);
    vetu_check(name);
    Entry *e = find(dict, name, name_hash(name));
    return e ? value_of(e) : NULL;
}

extern "C" void *vetu_name_dict_put(VetuNameDict *dict, const char *name, const void *value)
{
    vetu_check(dict);
    vetu_check(name);
    vetu_check(value);
    size_t hash = name_hash(name);
    Entry *e = find(dict, name, hash);
    if (e == NULL) {
        if (dict->size >= dict->bucket_count) grow(dict);
        e = (Entry *)malloc(kValueOffset + dict->value_size);
        e->name = strdup(name);
        e->hash = hash;
        Entry **slot = &dict->buckets[hash & (dict->bucket_count - 1)];
        e->next = *slot;
        *slot = e;
        dict->size++;
    }
    memmove(value_of(e), value, dict->value_size);
    return value_of(e);
}

extern "C" size_t vetu_name_dict_size(const VetuNameDict *dict)
{
    vetu_check(dict);
    return dict->size;
}
