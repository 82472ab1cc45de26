#include "vetu_u32_dict.h"

#include <stdlib.h>
#include <string.h>

static_assert(sizeof(void *) == sizeof(uint32_t), "pointer values are stored in 32 bits");

namespace {

constexpr size_t kMinCapacity = 8;

/* Fibonacci hashing: block addresses and task handles are 8-aligned, so the
 * low bits of a key carry nothing; the multiply spreads the upper ones. */
inline size_t home(const VetuU32Dict *dict, uint32_t key)
{
    unsigned bits = (unsigned)__builtin_ctz((unsigned)dict->capacity);
    return (size_t)((key * 0x9E3779B1u) >> (32u - bits));
}

/* The slot of `key`, or the free slot where it would go. The table is never
 * full (load is kept at three quarters at most), so the probe ends. */
size_t probe(const VetuU32Dict *dict, uint32_t key)
{
    size_t mask = dict->capacity - 1;
    size_t i = home(dict, key);
    while (dict->used[i] && dict->entries[i].key != key) i = (i + 1) & mask;
    return i;
}

void rehash(VetuU32Dict *dict, size_t capacity)
{
    VetuU32DictEntry *old_entries = dict->entries;
    uint8_t *old_used = dict->used;
    size_t old_capacity = dict->capacity;

    void *table = malloc(capacity * sizeof(VetuU32DictEntry) + capacity);
    dict->entries = (VetuU32DictEntry *)table;
    dict->used = (uint8_t *)table + capacity * sizeof(VetuU32DictEntry);
    dict->capacity = capacity;
    memset(dict->used, 0, capacity);

    for (size_t i = 0; i < old_capacity; i++) {
        if (!old_used[i]) continue;
        size_t j = probe(dict, old_entries[i].key);
        dict->entries[j] = old_entries[i];
        dict->used[j] = 1;
    }
    free(old_entries);
}

} // namespace

extern "C" void vetu_u32_dict_init(VetuU32Dict *dict)
{
    dict->entries = nullptr;
    dict->used = nullptr;
    dict->capacity = 0;
    dict->size = 0;
}

extern "C" void vetu_u32_dict_clear(VetuU32Dict *dict)
{
    free(dict->entries);
    vetu_u32_dict_init(dict);
}

extern "C" VetuU32Dict *vetu_u32_dict_alloc(void)
{
    VetuU32Dict *dict = (VetuU32Dict *)malloc(sizeof(VetuU32Dict));
    vetu_u32_dict_init(dict);
    return dict;
}

extern "C" void vetu_u32_dict_free(VetuU32Dict *dict)
{
    if (!dict) return;
    vetu_u32_dict_clear(dict);
    free(dict);
}

extern "C" void vetu_u32_dict_set(VetuU32Dict *dict, uint32_t key, uint32_t value)
{
    if (dict->capacity) {
        size_t i = probe(dict, key);
        if (dict->used[i]) {
            dict->entries[i].value = value;
            return;
        }
    }
    /* A new key: keep the load at three quarters at most. */
    if ((dict->size + 1) * 4 > dict->capacity * 3) {
        rehash(dict, dict->capacity ? dict->capacity * 2 : kMinCapacity);
    }
    size_t i = probe(dict, key);
    dict->entries[i].key = key;
    dict->entries[i].value = value;
    dict->used[i] = 1;
    dict->size++;
}

extern "C" bool vetu_u32_dict_get(const VetuU32Dict *dict, uint32_t key, uint32_t *value)
{
    if (!dict->size) return false;
    size_t i = probe(dict, key);
    if (!dict->used[i]) return false;
    if (value) *value = dict->entries[i].value;
    return true;
}

extern "C" bool vetu_u32_dict_erase(VetuU32Dict *dict, uint32_t key)
{
    if (!dict->size) return false;
    size_t mask = dict->capacity - 1;
    size_t hole = probe(dict, key);
    if (!dict->used[hole]) return false;

    /* Backward shift: pull later members of the probe run into the hole
     * unless their home slot lies cyclically after the hole (they would
     * then no longer be found from there). */
    size_t j = hole;
    for (;;) {
        j = (j + 1) & mask;
        if (!dict->used[j]) break;
        size_t k = home(dict, dict->entries[j].key);
        bool stays = (hole <= j) ? (hole < k && k <= j) : (hole < k || k <= j);
        if (stays) continue;
        dict->entries[hole] = dict->entries[j];
        hole = j;
    }
    dict->used[hole] = 0;
    dict->size--;
    return true;
}

extern "C" bool vetu_u32_dict_next(const VetuU32Dict *dict, size_t *cursor, uint32_t *key, uint32_t *value)
{
    for (size_t i = *cursor; i < dict->capacity; i++) {
        if (!dict->used[i]) continue;
        if (key) *key = dict->entries[i].key;
        if (value) *value = dict->entries[i].value;
        *cursor = i + 1;
        return true;
    }
    *cursor = dict->capacity;
    return false;
}

extern "C" void vetu_u32_dict_set_ptr(VetuU32Dict *dict, uint32_t key, void *value)
{
    vetu_u32_dict_set(dict, key, (uint32_t)(uintptr_t)value);
}

extern "C" void *vetu_u32_dict_get_ptr(const VetuU32Dict *dict, uint32_t key)
{
    uint32_t value;
    if (!vetu_u32_dict_get(dict, key, &value)) return nullptr;
    return (void *)(uintptr_t)value;
}
