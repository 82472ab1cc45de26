#pragma once
/*
 * VetuString: an owned, growable byte string on the core heap. Short
 * contents live inside the object, longer ones in a heap buffer; the
 * contents are always followed by a zero byte that the size does not count.
 * Embedded zero bytes are not expected.
 *
 * Misuse (a NULL string, an index past the end, a broken terminator) stops
 * the system through the assertion hook with the failed expression as the
 * crash message.
 *
 * The formatting functions follow the firmware's printf conventions; their
 * arguments must not point into the string being formatted into.
 */
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuString VetuString;

/* The result of a search that found nothing: all ones. */
#define VETU_STRING_FAILURE ((size_t)-1)

/* Creation and lifetime */
VetuString *vetu_string_alloc(void);
VetuString *vetu_string_alloc_set(const VetuString *s);
VetuString *vetu_string_alloc_set_str(const char *cstr);
VetuString *vetu_string_alloc_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
VetuString *vetu_string_alloc_vprintf(const char *format, va_list args);
void vetu_string_free(VetuString *s);
/* Empties `s` and releases its heap buffer. */
void vetu_string_reset(VetuString *s);
/* Drops `v1`'s contents, moves `v2`'s into it and frees the `v2` object. */
void vetu_string_move(VetuString *v1, VetuString *v2);

/* Reading */
/* The terminated contents, valid until the next change of `s`. */
const char *vetu_string_get_cstr(const VetuString *s);
size_t vetu_string_size(const VetuString *s);
bool vetu_string_empty(const VetuString *v);
/* `index` must be below the size. */
char vetu_string_get_char(const VetuString *v, size_t index);
size_t vetu_string_hash(const VetuString *v);
/* Three-way byte comparison, as the C library's string compare. */
int vetu_string_cmp(const VetuString *s1, const VetuString *s2);
int vetu_string_cmp_str(const VetuString *s1, const char *str);
bool vetu_string_equal(const VetuString *v1, const VetuString *v2);
bool vetu_string_equal_str(const VetuString *v1, const char *v2);
/* `v` begins with the contents of `v2`. */
bool vetu_string_start_with(const VetuString *v, const VetuString *v2);
/* First occurrence at or after `start` (at most the size), or
 * VETU_STRING_FAILURE. */
size_t vetu_string_search_str(const VetuString *v, const char *needle, size_t start);
size_t vetu_string_search_char(const VetuString *v, char c, size_t start);

/* Changing */
void vetu_string_set(VetuString *s, const VetuString *source);
void vetu_string_set_str(VetuString *s, const char *cstr);
/* `v` becomes `length` bytes of `ref` from `offset` (at most the size of
 * `ref`); fewer when `ref` ends first. */
void vetu_string_set_n(VetuString *v, const VetuString *ref, size_t offset, size_t length);
void vetu_string_push_back(VetuString *v, char c);
void vetu_string_cat(VetuString *v, const VetuString *v2);
void vetu_string_cat_str(VetuString *v, const char *str);
/* Replace the contents with the formatted text; return the character count. */
int vetu_string_printf(VetuString *v, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vetu_string_vprintf(VetuString *v, const char *format, va_list args);
/* Append the formatted text; return its character count. */
int vetu_string_cat_printf(VetuString *v, const char *format, ...) __attribute__((format(printf, 2, 3)));
int vetu_string_cat_vprintf(VetuString *v, const char *format, va_list args);
/* Replaces `len` bytes at `pos` by `str2`; the range must lie inside. */
void vetu_string_replace_at(VetuString *v, size_t pos, size_t len, const char *str2);
/* Keeps the first `index` bytes (nothing happens when `index` is not below
 * the size). */
void vetu_string_left(VetuString *v, size_t index);
/* Drops the first `index` bytes (empty when `index` is at least the size). */
void vetu_string_right(VetuString *v, size_t index);
/* `vetu_string_right(v, index)`, then `vetu_string_left(v, size)`. */
void vetu_string_mid(VetuString *v, size_t index, size_t size);
/* Strips every leading and trailing byte that occurs in `charac`. */
void vetu_string_trim(VetuString *v, const char *charac);

#ifdef __cplusplus
}
#endif
