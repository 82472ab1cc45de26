/* A NULL string is checked like the container's own arguments, in every
 * build. */
#undef NDEBUG
#include <assert.h>

#include "core/string.h"

#include <stdlib.h>
#include <string.h>

#include "str_container.h"

struct VetuString {
    StrContainer container;
};

static inline StrContainer *sc(VetuString *s)
{
    assert(s != NULL);
    return &s->container;
}

static inline const StrContainer *sc(const VetuString *s)
{
    assert(s != NULL);
    return &s->container;
}

extern "C" {

VetuString *vetu_string_alloc(void)
{
    VetuString *s = (VetuString *)malloc(sizeof(VetuString));
    assert(s != NULL);
    str_container_init(&s->container);
    return s;
}

VetuString *vetu_string_alloc_set(const VetuString *s)
{
    const StrContainer *source = sc(s);
    VetuString *r = vetu_string_alloc();
    str_container_set_n(&r->container, str_container_cstr(source), str_container_size(source));
    return r;
}

VetuString *vetu_string_alloc_set_str(const char *cstr)
{
    assert(cstr != NULL);
    VetuString *r = vetu_string_alloc();
    str_container_set_n(&r->container, cstr, strlen(cstr));
    return r;
}

VetuString *vetu_string_alloc_vprintf(const char *format, va_list args)
{
    VetuString *r = vetu_string_alloc();
    str_container_vprintf(&r->container, format, args);
    return r;
}

VetuString *vetu_string_alloc_printf(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    VetuString *r = vetu_string_alloc_vprintf(format, args);
    va_end(args);
    return r;
}

void vetu_string_free(VetuString *s)
{
    str_container_clear(sc(s));
    free(s);
}

void vetu_string_reset(VetuString *s) { str_container_reset(sc(s)); }

void vetu_string_move(VetuString *v1, VetuString *v2)
{
    str_container_move(sc(v1), sc(v2));
    free(v2);
}

const char *vetu_string_get_cstr(const VetuString *s) { return str_container_cstr(sc(s)); }

size_t vetu_string_size(const VetuString *s) { return str_container_size(sc(s)); }

bool vetu_string_empty(const VetuString *v) { return str_container_size(sc(v)) == 0; }

char vetu_string_get_char(const VetuString *v, size_t index) { return str_container_get_char(sc(v), index); }

size_t vetu_string_hash(const VetuString *v) { return str_container_hash(sc(v)); }

int vetu_string_cmp(const VetuString *s1, const VetuString *s2)
{
    const StrContainer *b = sc(s2);
    return str_container_cmp_n(sc(s1), str_container_cstr(b), str_container_size(b));
}

int vetu_string_cmp_str(const VetuString *s1, const char *str)
{
    assert(str != NULL);
    return str_container_cmp_n(sc(s1), str, strlen(str));
}

bool vetu_string_equal(const VetuString *v1, const VetuString *v2) { return vetu_string_cmp(v1, v2) == 0; }

bool vetu_string_equal_str(const VetuString *v1, const char *v2) { return vetu_string_cmp_str(v1, v2) == 0; }

bool vetu_string_start_with(const VetuString *v, const VetuString *v2)
{
    const StrContainer *b = sc(v2);
    return str_container_start_with_n(sc(v), str_container_cstr(b), str_container_size(b));
}

size_t vetu_string_search_str(const VetuString *v, const char *needle, size_t start)
{
    return str_container_search_str(sc(v), needle, start);
}

size_t vetu_string_search_char(const VetuString *v, char c, size_t start)
{
    return str_container_search_char(sc(v), c, start);
}

void vetu_string_set(VetuString *s, const VetuString *source)
{
    const StrContainer *b = sc(source);
    str_container_set_n(sc(s), str_container_cstr(b), str_container_size(b));
}

void vetu_string_set_str(VetuString *s, const char *cstr)
{
    assert(cstr != NULL);
    str_container_set_n(sc(s), cstr, strlen(cstr));
}

void vetu_string_set_n(VetuString *v, const VetuString *ref, size_t offset, size_t length)
{
    const StrContainer *b = sc(ref);
    size_t size = str_container_size(b);
    assert(offset <= size);
    size_t available = size - offset;
    str_container_set_n(sc(v), str_container_cstr(b) + offset, length < available ? length : available);
}

void vetu_string_push_back(VetuString *v, char c) { str_container_push_back(sc(v), c); }

void vetu_string_cat(VetuString *v, const VetuString *v2)
{
    const StrContainer *b = sc(v2);
    str_container_cat_n(sc(v), str_container_cstr(b), str_container_size(b));
}

void vetu_string_cat_str(VetuString *v, const char *str)
{
    assert(str != NULL);
    str_container_cat_n(sc(v), str, strlen(str));
}

int vetu_string_vprintf(VetuString *v, const char *format, va_list args)
{
    return str_container_vprintf(sc(v), format, args);
}

int vetu_string_printf(VetuString *v, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vetu_string_vprintf(v, format, args);
    va_end(args);
    return n;
}

int vetu_string_cat_vprintf(VetuString *v, const char *format, va_list args)
{
    StrContainer *target = sc(v);
    VetuString *text = vetu_string_alloc_vprintf(format, args);
    int n = (int)str_container_size(&text->container);
    str_container_cat_n(target, str_container_cstr(&text->container), str_container_size(&text->container));
    vetu_string_free(text);
    return n;
}

int vetu_string_cat_printf(VetuString *v, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vetu_string_cat_vprintf(v, format, args);
    va_end(args);
    return n;
}

void vetu_string_replace_at(VetuString *v, size_t pos, size_t len, const char *str2)
{
    assert(str2 != NULL);
    str_container_replace_at(sc(v), pos, len, str2, strlen(str2));
}

void vetu_string_left(VetuString *v, size_t index) { str_container_left(sc(v), index); }

void vetu_string_right(VetuString *v, size_t index) { str_container_right(sc(v), index); }

void vetu_string_mid(VetuString *v, size_t index, size_t size)
{
    str_container_right(sc(v), index);
    str_container_left(sc(v), size);
}

void vetu_string_trim(VetuString *v, const char *charac) { str_container_trim(sc(v), charac); }

} // extern "C"
