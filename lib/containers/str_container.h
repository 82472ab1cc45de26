#pragma once
/*
 * A byte string container: short contents live inside the container itself,
 * longer ones in a buffer on the core heap, grown with `realloc`. The
 * contents are always followed by a zero byte that the size does not count.
 *
 * Arguments and invariants are checked with the standard `assert`, which
 * ends in the crash path with the failed expression as its message; the
 * checks are kept in every build.
 *
 * Positions and sizes are byte counts; searches report a miss as
 * STR_CONTAINER_NPOS (all ones).
 */
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes of inline storage, the terminator included. */
#define STR_CONTAINER_INLINE_CAPACITY 16u

#define STR_CONTAINER_NPOS ((size_t)-1)

typedef struct {
    size_t size;     /* bytes of contents, without the terminator */
    size_t capacity; /* 0: inline storage; otherwise the heap buffer's size in bytes */
    union {
        char *heap;
        char local[STR_CONTAINER_INLINE_CAPACITY];
    } u;
} StrContainer;

/* Lifetime */
void str_container_init(StrContainer *c);
void str_container_clear(StrContainer *c);                     /* releases the heap buffer; `c` needs init again */
void str_container_reset(StrContainer *c);                     /* empty, back to inline storage */
void str_container_move(StrContainer *to, StrContainer *from); /* `from` is left empty */

/* Reading */
const char *str_container_cstr(const StrContainer *c);
size_t str_container_size(const StrContainer *c);
size_t str_container_capacity(const StrContainer *c); /* bytes of contents that fit without growing */
bool str_container_is_inline(const StrContainer *c);
char str_container_get_char(const StrContainer *c, size_t index);
size_t str_container_hash(const StrContainer *c);
int str_container_cmp_n(const StrContainer *c, const char *data, size_t size);
bool str_container_start_with_n(const StrContainer *c, const char *data, size_t size);
size_t str_container_search_str(const StrContainer *c, const char *needle, size_t start);
size_t str_container_search_char(const StrContainer *c, char ch, size_t start);

/* Changing. `data` may point into `c`'s own contents. */
void str_container_reserve(StrContainer *c, size_t size);
void str_container_set_n(StrContainer *c, const char *data, size_t size);
void str_container_cat_n(StrContainer *c, const char *data, size_t size);
void str_container_push_back(StrContainer *c, char ch);
void str_container_replace_at(StrContainer *c, size_t pos, size_t len, const char *data, size_t size);
void str_container_left(StrContainer *c, size_t index);
void str_container_right(StrContainer *c, size_t index);
void str_container_trim(StrContainer *c, const char *set);

/* Replaces the contents with the formatted text (the firmware's bounded
 * formatter); grows the buffer to the needed size when the text does not
 * fit and formats again. Returns the formatter's character count. */
int str_container_vprintf(StrContainer *c, const char *format, va_list args);

#ifdef __cplusplus
}
#endif
