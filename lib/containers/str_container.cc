/* The container's checks are part of its contract in every build, release
 * builds included, so the assertion macro stays on here. */
#undef NDEBUG
#include <assert.h>

#include "str_container.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "printf.h"

namespace {

inline char *buf(StrContainer *c) { return c->capacity != 0 ? c->u.heap : c->u.local; }

inline const char *buf(const StrContainer *c) { return c->capacity != 0 ? c->u.heap : c->u.local; }

/* Bytes the storage holds, the terminator included. */
inline size_t room(const StrContainer *c) { return c->capacity != 0 ? c->capacity : STR_CONTAINER_INLINE_CAPACITY; }

inline void check(const StrContainer *c)
{
    assert(c != NULL);
    assert(c->capacity == 0 || c->u.heap != NULL);
    assert(c->size < room(c));
    assert(buf(c)[c->size] == '\0');
}

inline void set_size(StrContainer *c, size_t size)
{
    c->size = size;
    buf(c)[size] = '\0';
}

/* Makes the storage hold at least `bytes` (terminator included). Appends
 * grow by half the current storage at least, so that a run of them is
 * linear; `exact` asks for just the needed size. */
void grow(StrContainer *c, size_t bytes, bool exact)
{
    size_t current = room(c);
    if (bytes <= current) return;
    size_t target = bytes;
    if (!exact) {
        size_t geometric = current + current / 2;
        if (geometric > target && geometric > current) target = geometric;
    }
    char *p;
    if (c->capacity == 0) {
        p = (char *)realloc(NULL, target);
        assert(p != NULL);
        memcpy(p, c->u.local, c->size + 1);
    } else {
        p = (char *)realloc(c->u.heap, target);
        assert(p != NULL);
    }
    c->u.heap = p;
    c->capacity = target;
}

/* Needed bytes for `size` bytes of contents, guarded against wrap-around. */
inline size_t bytes_for(size_t size)
{
    assert(size < SIZE_MAX);
    return size + 1;
}

inline bool points_into(const StrContainer *c, const char *data)
{
    const char *b = buf(c);
    return data >= b && data <= b + c->size;
}

} // namespace

extern "C" {

void str_container_init(StrContainer *c)
{
    assert(c != NULL);
    memset(c, 0, sizeof *c);
}

void str_container_clear(StrContainer *c)
{
    check(c);
    if (c->capacity != 0) free(c->u.heap);
    memset(c, 0, sizeof *c);
}

void str_container_reset(StrContainer *c) { str_container_clear(c); }

void str_container_move(StrContainer *to, StrContainer *from)
{
    check(from);
    assert(to != from);
    str_container_clear(to);
    *to = *from;
    memset(from, 0, sizeof *from);
}

const char *str_container_cstr(const StrContainer *c)
{
    check(c);
    return buf(c);
}

size_t str_container_size(const StrContainer *c)
{
    check(c);
    return c->size;
}

size_t str_container_capacity(const StrContainer *c)
{
    check(c);
    return room(c) - 1;
}

bool str_container_is_inline(const StrContainer *c)
{
    check(c);
    return c->capacity == 0;
}

char str_container_get_char(const StrContainer *c, size_t index)
{
    check(c);
    assert(index < c->size);
    return buf(c)[index];
}

size_t str_container_hash(const StrContainer *c)
{
    check(c);
    /* FNV-1a over the contents */
    uint32_t h = 2166136261u;
    const unsigned char *p = (const unsigned char *)buf(c);
    for (size_t i = 0; i < c->size; i++) {
        h ^= p[i];
        h *= 16777619u;
    }
    return (size_t)h;
}

int str_container_cmp_n(const StrContainer *c, const char *data, size_t size)
{
    check(c);
    assert(data != NULL || size == 0);
    size_t n = c->size < size ? c->size : size;
    int r = n != 0 ? memcmp(buf(c), data, n) : 0;
    if (r != 0) return r;
    if (c->size == size) return 0;
    return c->size < size ? -1 : 1;
}

bool str_container_start_with_n(const StrContainer *c, const char *data, size_t size)
{
    check(c);
    assert(data != NULL || size == 0);
    return c->size >= size && (size == 0 || memcmp(buf(c), data, size) == 0);
}

size_t str_container_search_str(const StrContainer *c, const char *needle, size_t start)
{
    check(c);
    assert(needle != NULL);
    assert(start <= c->size);
    const char *b = buf(c);
    const char *p = strstr(b + start, needle);
    return p != NULL ? (size_t)(p - b) : STR_CONTAINER_NPOS;
}

size_t str_container_search_char(const StrContainer *c, char ch, size_t start)
{
    check(c);
    assert(start <= c->size);
    const char *b = buf(c);
    const char *p = (const char *)memchr(b + start, (unsigned char)ch, c->size - start);
    return p != NULL ? (size_t)(p - b) : STR_CONTAINER_NPOS;
}

void str_container_reserve(StrContainer *c, size_t size)
{
    check(c);
    grow(c, bytes_for(size), true);
}

void str_container_set_n(StrContainer *c, const char *data, size_t size)
{
    check(c);
    assert(data != NULL || size == 0);
    if (size != 0 && points_into(c, data)) {
        /* A piece of the contents themselves: it fits where it is. */
        char *b = buf(c);
        assert(data + size <= b + c->size);
        memmove(b, data, size);
    } else {
        grow(c, bytes_for(size), false);
        if (size != 0) memcpy(buf(c), data, size);
    }
    set_size(c, size);
}

void str_container_cat_n(StrContainer *c, const char *data, size_t size)
{
    check(c);
    assert(data != NULL || size == 0);
    if (size == 0) return;
    assert(size <= SIZE_MAX - 1 - c->size);
    size_t offset = 0;
    bool own = points_into(c, data);
    if (own) {
        offset = (size_t)(data - buf(c));
        assert(size <= c->size - offset);
    }
    grow(c, c->size + size + 1, false);
    char *b = buf(c);
    if (own) data = b + offset; /* the storage may have moved */
    memmove(b + c->size, data, size);
    set_size(c, c->size + size);
}

void str_container_push_back(StrContainer *c, char ch)
{
    check(c);
    grow(c, bytes_for(c->size + 1), false);
    buf(c)[c->size] = ch;
    set_size(c, c->size + 1);
}

void str_container_replace_at(StrContainer *c, size_t pos, size_t len, const char *data, size_t size)
{
    check(c);
    assert(data != NULL || size == 0);
    assert(pos <= c->size);
    assert(len <= c->size - pos);
    if (size != 0 && points_into(c, data)) {
        /* Replacing a piece by a piece of the same contents: work on a copy. */
        StrContainer copy;
        str_container_init(&copy);
        str_container_set_n(&copy, data, size);
        str_container_replace_at(c, pos, len, str_container_cstr(&copy), size);
        str_container_clear(&copy);
        return;
    }
    size_t new_size = c->size - len;
    assert(size <= SIZE_MAX - 1 - new_size);
    new_size += size;
    grow(c, new_size + 1, false);
    char *b = buf(c);
    /* the tail, terminator included */
    memmove(b + pos + size, b + pos + len, c->size - pos - len + 1);
    if (size != 0) memcpy(b + pos, data, size);
    c->size = new_size;
    check(c);
}

void str_container_left(StrContainer *c, size_t index)
{
    check(c);
    if (index < c->size) set_size(c, index);
}

void str_container_right(StrContainer *c, size_t index)
{
    check(c);
    if (index >= c->size) {
        set_size(c, 0);
        return;
    }
    char *b = buf(c);
    memmove(b, b + index, c->size - index);
    set_size(c, c->size - index);
}

void str_container_trim(StrContainer *c, const char *set)
{
    check(c);
    assert(set != NULL);
    size_t set_len = strlen(set);
    char *b = buf(c);
    size_t first = 0;
    while (first < c->size && memchr(set, (unsigned char)b[first], set_len) != NULL) first++;
    size_t end = c->size;
    while (end > first && memchr(set, (unsigned char)b[end - 1], set_len) != NULL) end--;
    if (first != 0) memmove(b, b + first, end - first);
    set_size(c, end - first);
}

int str_container_vprintf(StrContainer *c, const char *format, va_list args)
{
    check(c);
    assert(format != NULL);
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf_(buf(c), room(c), format, copy);
    va_end(copy);
    assert(n >= 0);
    if ((size_t)n >= room(c)) {
        grow(c, (size_t)n + 1, true);
        va_copy(copy, args);
        int again = vsnprintf_(buf(c), room(c), format, copy);
        va_end(copy);
        assert(again == n);
    }
    c->size = (size_t)n;
    check(c);
    return n;
}

} // extern "C"
