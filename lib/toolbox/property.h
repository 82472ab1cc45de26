#pragma once
/* Key/value property output: a key made of parts joined by a separator and
 * a value, handed to a callback. */
#include <stdbool.h>
#include <stddef.h>

#include "core/string.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*PropertyValueCallback)(const char *key, const char *value, bool last, void *context);

typedef struct {
    VetuString *key;           /* built by each output */
    VetuString *value;         /* the formatted value */
    PropertyValueCallback out; /* receives every property */
    char sep;                  /* between key parts */
    bool last;                 /* passed through to `out` */
    void *context;             /* passed through to `out` */
} PropertyValueContext;

/* Joins the next `nparts` arguments (C strings) into the key with `sep`
 * between them. With a `fmt`, the remaining arguments are formatted into
 * the value; without one (NULL), the next argument is the value text.
 * Then calls `out(key, value, last, context)`. */
void property_value_out(PropertyValueContext *ctx, const char *fmt, size_t nparts, ...);

#ifdef __cplusplus
}
#endif
