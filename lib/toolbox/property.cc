#include "property.h"

#include <stdarg.h>

#include "core/check.h"

extern "C" void property_value_out(PropertyValueContext *ctx, const char *fmt, size_t nparts, ...)
{
    vetu_check(ctx);
    vetu_check(ctx->key);
    vetu_check(ctx->out);

    va_list args;
    va_start(args, nparts);

    vetu_string_set_str(ctx->key, "");
    for (size_t i = 0; i < nparts; i++) {
        if (i > 0) vetu_string_push_back(ctx->key, ctx->sep);
        vetu_string_cat_str(ctx->key, va_arg(args, const char *));
    }

    const char *value;
    if (fmt) {
        vetu_check(ctx->value);
        vetu_string_vprintf(ctx->value, fmt, args);
        value = vetu_string_get_cstr(ctx->value);
    } else {
        value = va_arg(args, const char *);
    }
    va_end(args);

    ctx->out(vetu_string_get_cstr(ctx->key), value, ctx->last, ctx->context);
}
