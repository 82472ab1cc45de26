/*
 * The compact formatter. One pass over the format; every produced character
 * goes to a per-character sink, so nothing is buffered beyond a conversion's
 * own digits and no state outlives a call.
 *
 * Floating-point conversions work on the exact value of the double: the
 * integer part as a big number in base 10^9, the fraction as a binary big
 * number that yields one decimal digit per multiplication by ten. A first
 * pass over the digits decides the rounding (half to even, like the C
 * library in its default rounding mode) and the length, a second pass
 * prints them, so the field can be padded without a text buffer. The
 * working storage is about 150 bytes of stack, taken only by the floating
 * conversions.
 */
#include "printf.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <type_traits>

namespace {

enum : uint32_t {
    FlagLeft = 1u << 0,
    FlagPlus = 1u << 1,
    FlagSpace = 1u << 2,
    FlagAlt = 1u << 3,
    FlagZero = 1u << 4,
    FlagPrecision = 1u << 5,
    FlagUpper = 1u << 6,
};

enum class Length { None, Char, Short, Long, LongLong, Max, Size, Ptrdiff };

struct Field {
    uint32_t flags;
    int width;
    int precision;
};

struct Out {
    PrintOutputCallback output;
    void *context;
    size_t count;
};

inline void put(Out &o, char c)
{
    o.output(c, o.context);
    o.count++;
}

void put_repeat(Out &o, char c, int n)
{
    for (; n > 0; n--) put(o, c);
}

void put_text(Out &o, const char *text, size_t n)
{
    for (size_t i = 0; i < n; i++) put(o, text[i]);
}

/* Blanks in front of a right-justified field of `len` characters. */
inline void pad_front(Out &o, const Field &s, int len)
{
    if (!(s.flags & FlagLeft)) put_repeat(o, ' ', s.width - len);
}

/* Blanks after a left-justified field. */
inline void pad_back(Out &o, const Field &s, int len)
{
    if (s.flags & FlagLeft) put_repeat(o, ' ', s.width - len);
}

/* ---- integers ---- */

void format_integer(Out &o, const Field &s, uint64_t magnitude, bool negative, bool is_signed, unsigned base)
{
    const char *set = (s.flags & FlagUpper) ? "0123456789ABCDEF" : "0123456789abcdef";
    char digits[64]; /* 64 binary digits at most */
    int nd = 0;
    if (!(magnitude == 0 && (s.flags & FlagPrecision) && s.precision == 0)) {
        uint64_t v = magnitude;
        /* 32-bit division where the value allows it: far cheaper on the core. */
        while (v > UINT32_MAX) {
            digits[nd++] = set[v % base];
            v /= base;
        }
        uint32_t v32 = (uint32_t)v;
        do {
            digits[nd++] = set[v32 % base];
            v32 /= base;
        } while (v32 != 0);
    }

    char sign = 0;
    if (is_signed) {
        if (negative)
            sign = '-';
        else if (s.flags & FlagPlus)
            sign = '+';
        else if (s.flags & FlagSpace)
            sign = ' ';
    }
    const char *prefix = "";
    if ((s.flags & FlagAlt) && magnitude != 0) {
        if (base == 16)
            prefix = (s.flags & FlagUpper) ? "0X" : "0x";
        else if (base == 2)
            prefix = "0b";
    }
    int prefix_len = (int)strlen(prefix);

    int zeros = 0;
    if ((s.flags & FlagPrecision) && s.precision > nd) zeros = s.precision - nd;
    /* The alternative octal form begins with a zero. */
    if (base == 8 && (s.flags & FlagAlt) && zeros == 0 && (nd == 0 || digits[nd - 1] != '0')) zeros = 1;
    int len = (sign ? 1 : 0) + prefix_len + zeros + nd;
    /* The 0 flag fills the field with zeros unless a precision is given. */
    if ((s.flags & FlagZero) && !(s.flags & (FlagLeft | FlagPrecision)) && s.width > len) {
        zeros += s.width - len;
        len = s.width;
    }

    pad_front(o, s, len);
    if (sign) put(o, sign);
    put_text(o, prefix, (size_t)prefix_len);
    put_repeat(o, '0', zeros);
    while (nd > 0) put(o, digits[--nd]);
    pad_back(o, s, len);
}

/* ---- floating point ---- */

const uint32_t kPow10[10] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};
constexpr uint32_t kChunkBase = 1000000000u;

/* The decimal digits of a non-negative double, most significant first:
 * those of the integer part (none when it is zero), then those of the
 * fraction, then zeros for ever. The value is m * 2^e2; when e2 >= 0 it is
 * an integer of up to 309 digits (35 chunks of nine), otherwise the integer
 * part is below 2^53 (two chunks) and the fraction needs at most 1074 bits
 * (34 words). Both layouts share one array. */
struct DigitSource {
    uint32_t words[36];
    int nchunks;    /* integer chunks at words[0..], least significant first */
    int int_digits; /* decimal digits of the integer part */
    int pos;        /* integer digits read so far */
    uint32_t *frac; /* fraction words, least significant first: value frac / 2^(32 * fwords) */
    int fwords;
    int flo;     /* words below this index are zero */
    int pending; /* a digit handed back by skip_zeros, or -1 */
};

void chunks_from_u64(DigitSource &d, uint64_t v)
{
    d.nchunks = 0;
    while (v != 0) {
        d.words[d.nchunks++] = (uint32_t)(v % kChunkBase);
        v /= kChunkBase;
    }
}

/* integer *= 2^shift, 1 <= shift <= 32 */
void chunks_shift(DigitSource &d, int shift)
{
    uint64_t carry = 0;
    for (int i = 0; i < d.nchunks; i++) {
        uint64_t v = ((uint64_t)d.words[i] << shift) + carry;
        d.words[i] = (uint32_t)(v % kChunkBase);
        carry = v / kChunkBase;
    }
    while (carry != 0) {
        d.words[d.nchunks++] = (uint32_t)(carry % kChunkBase);
        carry /= kChunkBase;
    }
}

void digits_init(DigitSource &d, uint64_t m, int e2)
{
    d.pos = 0;
    d.fwords = 0;
    d.flo = 0;
    d.pending = -1;
    d.frac = d.words + 2;
    if (m != 0) {
        while ((m & 1) == 0 && e2 < 0) {
            m >>= 1;
            e2++;
        }
    }
    if (e2 >= 0) {
        chunks_from_u64(d, m);
        for (int left = e2; left > 0 && d.nchunks > 0;) {
            int step = left > 32 ? 32 : left;
            chunks_shift(d, step);
            left -= step;
        }
    } else {
        int k = -e2; /* fraction bits */
        uint64_t ipart = k >= 64 ? 0 : m >> k;
        uint64_t fpart = k >= 64 ? m : m & ((1ull << k) - 1);
        chunks_from_u64(d, ipart);
        if (fpart != 0) {
            /* Align the fraction to the top of whole words. */
            d.fwords = (k + 31) / 32;
            memset(d.frac, 0, sizeof(uint32_t) * (size_t)d.fwords);
            int s = 32 * d.fwords - k;
            uint64_t lo = fpart << s;
            uint32_t hi = s != 0 ? (uint32_t)(fpart >> (64 - s)) : 0;
            d.frac[0] = (uint32_t)lo;
            if (d.fwords > 1) d.frac[1] = (uint32_t)(lo >> 32);
            if (d.fwords > 2) d.frac[2] = hi;
        }
    }
    d.int_digits = 0;
    if (d.nchunks > 0) {
        uint32_t top = d.words[d.nchunks - 1];
        int n = 1;
        while (n < 9 && top >= kPow10[n]) n++;
        d.int_digits = 9 * (d.nchunks - 1) + n;
    }
}

/* Where integer digit `p` lives: its chunk and how many digits of that
 * chunk remain from it on (itself included). */
void int_digit_place(const DigitSource &d, int p, int *chunk, int *remaining)
{
    int top = d.int_digits - 9 * (d.nchunks - 1);
    if (p < top) {
        *chunk = d.nchunks - 1;
        *remaining = top - p;
    } else {
        int q = p - top;
        *chunk = d.nchunks - 2 - q / 9;
        *remaining = 9 - q % 9;
    }
}

int digits_next(DigitSource &d)
{
    if (d.pending >= 0) {
        int r = d.pending;
        d.pending = -1;
        return r;
    }
    if (d.pos < d.int_digits) {
        int chunk, remaining;
        int_digit_place(d, d.pos, &chunk, &remaining);
        d.pos++;
        return (int)(d.words[chunk] / kPow10[remaining - 1] % 10);
    }
    if (d.flo >= d.fwords) return 0;
    uint32_t carry = 0;
    for (int i = d.flo; i < d.fwords; i++) {
        uint64_t v = (uint64_t)d.frac[i] * 10u + carry;
        d.frac[i] = (uint32_t)v;
        carry = (uint32_t)(v >> 32);
    }
    while (d.flo < d.fwords && d.frac[d.flo] == 0) d.flo++;
    return (int)carry;
}

/* True when every digit not yet read is zero. */
bool digits_rest_zero(const DigitSource &d)
{
    if (d.pending > 0) return false;
    if (d.pos < d.int_digits) {
        int chunk, remaining;
        int_digit_place(d, d.pos, &chunk, &remaining);
        if (d.words[chunk] % kPow10[remaining] != 0) return false;
        for (int i = 0; i < chunk; i++) {
            if (d.words[i] != 0) return false;
        }
    }
    return d.flo >= d.fwords;
}

/* Skips the zeros in front of the first significant digit of a non-zero
 * value; returns that digit's decimal exponent. */
int digits_skip_zeros(DigitSource &d)
{
    if (d.int_digits > 0) return d.int_digits - 1;
    int exponent = -1;
    for (;;) {
        int digit = digits_next(d);
        if (digit != 0) {
            d.pending = digit;
            return exponent;
        }
        exponent--;
    }
}

/* The outcome of rounding the next `n` digits of a source. */
struct Rounding {
    bool up;          /* the kept digits are rounded up */
    bool carry;       /* ... and all of them were nines: a new leading 1 */
    int last_non9;    /* index of the last kept digit that is not 9, or -1 */
    int last_nonzero; /* index of the last non-zero digit after rounding, or -1 */
};

Rounding plan_rounding(DigitSource &d, int n)
{
    Rounding r {false, false, -1, -1};
    int last = 0; /* with no digit kept, the digit before is an implicit 0 */
    int last_nonzero = -1;
    for (int i = 0; i < n; i++) {
        int digit = digits_next(d);
        if (digit != 9) r.last_non9 = i;
        if (digit != 0) last_nonzero = i;
        last = digit;
    }
    int next = digits_next(d);
    r.up = next > 5 || (next == 5 && (!digits_rest_zero(d) || (last & 1) != 0));
    r.carry = r.up && r.last_non9 < 0;
    if (!r.up)
        r.last_nonzero = last_nonzero;
    else
        r.last_nonzero = r.carry ? -1 : r.last_non9;
    return r;
}

/* The next digit of the rounded sequence. */
inline char rounded_digit(DigitSource &d, const Rounding &r, int *index)
{
    int raw = digits_next(d);
    int i = (*index)++;
    if (!r.up || i < r.last_non9) return (char)('0' + raw);
    if (i == r.last_non9) return (char)('0' + raw + 1);
    return '0';
}

__attribute__((noinline)) void format_float(Out &o, const Field &s, double value, char conversion)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    bool negative = (bits >> 63) != 0;
    int biased = (int)((bits >> 52) & 0x7FF);
    uint64_t mantissa = bits & ((1ull << 52) - 1);
    bool upper = conversion == 'F' || conversion == 'E' || conversion == 'G';
    bool alt = (s.flags & FlagAlt) != 0;

    char sign = 0;
    if (negative)
        sign = '-';
    else if (s.flags & FlagPlus)
        sign = '+';
    else if (s.flags & FlagSpace)
        sign = ' ';

    if (biased == 0x7FF) {
        const char *text = mantissa != 0 ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        int len = (sign ? 1 : 0) + 3;
        pad_front(o, s, len);
        if (sign) put(o, sign);
        put_text(o, text, 3);
        pad_back(o, s, len);
        return;
    }

    uint64_t m = biased == 0 ? mantissa : (mantissa | (1ull << 52));
    int e2 = biased == 0 ? -1074 : biased - 1075;
    bool zero = m == 0;
    int precision = (s.flags & FlagPrecision) ? s.precision : 6;
    char kind = conversion == 'f' || conversion == 'F' ? 'f' : (conversion == 'e' || conversion == 'E' ? 'e' : 'g');
    bool strip = false;
    DigitSource d;

    if (kind == 'g') {
        int p = precision == 0 ? 1 : precision;
        int x = 0; /* the exponent of the value rounded to p significant digits */
        if (!zero) {
            digits_init(d, m, e2);
            int exponent = digits_skip_zeros(d);
            x = exponent + (plan_rounding(d, p).carry ? 1 : 0);
        }
        if (p > x && x >= -4) {
            kind = 'f';
            precision = p - 1 - x;
        } else {
            kind = 'e';
            precision = p - 1;
        }
        strip = !alt;
    }

    digits_init(d, m, e2);
    int exponent = 0;
    if (kind == 'e' && !zero) exponent = digits_skip_zeros(d);
    int int_digits = kind == 'f' ? d.int_digits : 0;
    int lead = kind == 'f' ? int_digits : 1; /* sequence digits in front of the point */
    Rounding r = plan_rounding(d, lead + precision);

    int frac = precision;
    if (strip) frac = r.last_nonzero >= lead ? r.last_nonzero - lead + 1 : 0;
    bool point = frac > 0 || alt;
    int int_len = kind == 'f' ? (r.carry ? int_digits + 1 : (int_digits == 0 ? 1 : int_digits)) : 1;
    int len = (sign ? 1 : 0) + int_len + (point ? 1 : 0) + frac;
    int exp_value = 0;
    int exp_digits = 0;
    if (kind == 'e') {
        exp_value = exponent + (r.carry ? 1 : 0);
        int a = exp_value < 0 ? -exp_value : exp_value;
        exp_digits = a >= 100 ? 3 : 2;
        len += 2 + exp_digits;
    }

    int zeros = 0;
    if ((s.flags & FlagZero) && !(s.flags & FlagLeft) && s.width > len) zeros = s.width - len;
    pad_front(o, s, len + zeros);
    if (sign) put(o, sign);
    put_repeat(o, '0', zeros);

    digits_init(d, m, e2);
    if (kind == 'e' && !zero) digits_skip_zeros(d);
    int index = 0;
    if (kind == 'f') {
        if (r.carry) put(o, '1');
        if (int_digits == 0) {
            if (!r.carry) put(o, '0');
        } else {
            for (int i = 0; i < int_digits; i++) put(o, rounded_digit(d, r, &index));
        }
    } else {
        if (r.carry)
            put(o, '1');
        else
            put(o, rounded_digit(d, r, &index));
    }
    if (point) put(o, '.');
    for (int i = 0; i < frac; i++) put(o, rounded_digit(d, r, &index));
    if (kind == 'e') {
        put(o, upper ? 'E' : 'e');
        put(o, exp_value < 0 ? '-' : '+');
        int a = exp_value < 0 ? -exp_value : exp_value;
        if (exp_digits == 3) put(o, (char)('0' + a / 100));
        put(o, (char)('0' + a / 10 % 10));
        put(o, (char)('0' + a % 10));
    }
    pad_back(o, s, len + zeros);
}

/* ---- arguments ---- */

using SignedSize = std::make_signed<size_t>::type;
using UnsignedPtrdiff = std::make_unsigned<ptrdiff_t>::type;

int64_t read_signed(va_list *ap, Length length)
{
    switch (length) {
    case Length::Char: return (signed char)va_arg(*ap, int);
    case Length::Short: return (short)va_arg(*ap, int);
    case Length::Long: return va_arg(*ap, long);
    case Length::LongLong: return va_arg(*ap, long long);
    case Length::Max: return va_arg(*ap, intmax_t);
    case Length::Size: return va_arg(*ap, SignedSize);
    case Length::Ptrdiff: return va_arg(*ap, ptrdiff_t);
    case Length::None: break;
    }
    return va_arg(*ap, int);
}

uint64_t read_unsigned(va_list *ap, Length length)
{
    switch (length) {
    case Length::Char: return (unsigned char)va_arg(*ap, unsigned int);
    case Length::Short: return (unsigned short)va_arg(*ap, unsigned int);
    case Length::Long: return va_arg(*ap, unsigned long);
    case Length::LongLong: return va_arg(*ap, unsigned long long);
    case Length::Max: return va_arg(*ap, uintmax_t);
    case Length::Size: return va_arg(*ap, size_t);
    case Length::Ptrdiff: return va_arg(*ap, UnsignedPtrdiff);
    case Length::None: break;
    }
    return va_arg(*ap, unsigned int);
}

/* Digits of a width or precision, saturating instead of overflowing. */
int read_number(const char **format)
{
    int n = 0;
    while (**format >= '0' && **format <= '9') {
        int digit = **format - '0';
        n = n > (INT_MAX - digit) / 10 ? INT_MAX : n * 10 + digit;
        (*format)++;
    }
    return n;
}

void format_all(Out &o, const char *format, va_list *ap)
{
    while (*format != 0) {
        if (*format != '%') {
            put(o, *format++);
            continue;
        }
        const char *start = format++;
        Field s {0, 0, 0};

        for (bool more = true; more;) {
            switch (*format) {
            case '-':
                s.flags |= FlagLeft;
                format++;
                break;
            case '+':
                s.flags |= FlagPlus;
                format++;
                break;
            case ' ':
                s.flags |= FlagSpace;
                format++;
                break;
            case '#':
                s.flags |= FlagAlt;
                format++;
                break;
            case '0':
                s.flags |= FlagZero;
                format++;
                break;
            default: more = false; break;
            }
        }

        if (*format == '*') {
            int w = va_arg(*ap, int);
            if (w < 0) {
                s.flags |= FlagLeft;
                w = w == INT_MIN ? INT_MAX : -w;
            }
            s.width = w;
            format++;
        } else {
            s.width = read_number(&format);
        }

        if (*format == '.') {
            format++;
            s.flags |= FlagPrecision;
            if (*format == '*') {
                int p = va_arg(*ap, int);
                if (p < 0)
                    s.flags &= ~FlagPrecision; /* as if no precision were given */
                else
                    s.precision = p;
                format++;
            } else {
                s.precision = read_number(&format);
            }
        }

        Length length = Length::None;
        switch (*format) {
        case 'h':
            format++;
            if (*format == 'h') {
                format++;
                length = Length::Char;
            } else {
                length = Length::Short;
            }
            break;
        case 'l':
            format++;
            if (*format == 'l') {
                format++;
                length = Length::LongLong;
            } else {
                length = Length::Long;
            }
            break;
        case 'j':
            format++;
            length = Length::Max;
            break;
        case 'z':
            format++;
            length = Length::Size;
            break;
        case 't':
            format++;
            length = Length::Ptrdiff;
            break;
        default: break;
        }

        char conversion = *format;
        if (conversion == 0) {
            /* A conversion cut off by the end of the format is copied. */
            put_text(o, start, (size_t)(format - start));
            break;
        }
        format++;

        switch (conversion) {
        case 'd':
        case 'i': {
            int64_t v = read_signed(ap, length);
            uint64_t magnitude = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
            format_integer(o, s, magnitude, v < 0, true, 10);
            break;
        }
        case 'u': format_integer(o, s, read_unsigned(ap, length), false, false, 10); break;
        case 'o': format_integer(o, s, read_unsigned(ap, length), false, false, 8); break;
        case 'b': format_integer(o, s, read_unsigned(ap, length), false, false, 2); break;
        case 'x': format_integer(o, s, read_unsigned(ap, length), false, false, 16); break;
        case 'X':
            s.flags |= FlagUpper;
            format_integer(o, s, read_unsigned(ap, length), false, false, 16);
            break;
        case 'c': {
            char c = (char)va_arg(*ap, int);
            pad_front(o, s, 1);
            put(o, c);
            pad_back(o, s, 1);
            break;
        }
        case 's': {
            const char *text = va_arg(*ap, const char *);
            if (text == nullptr) {
                /* a marker, but never a piece of one */
                text = (s.flags & FlagPrecision) && s.precision < 6 ? "" : "(null)";
            }
            size_t n = 0;
            bool bounded = (s.flags & FlagPrecision) != 0;
            while ((!bounded || n < (size_t)s.precision) && text[n] != 0) n++;
            int len = n > (size_t)INT_MAX ? INT_MAX : (int)n;
            pad_front(o, s, len);
            put_text(o, text, n);
            pad_back(o, s, len);
            break;
        }
        case 'p': {
            uint32_t v = (uint32_t)(uintptr_t)va_arg(*ap, void *);
            pad_front(o, s, 8);
            for (int shift = 28; shift >= 0; shift -= 4) put(o, "0123456789ABCDEF"[(v >> shift) & 0xF]);
            pad_back(o, s, 8);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': format_float(o, s, va_arg(*ap, double), conversion); break;
        case '%': put(o, '%'); break;
        default:
            /* Unknown: copied as written, consuming no argument. */
            put_text(o, start, (size_t)(format - start));
            break;
        }
    }
}

int run(PrintOutputCallback output, void *context, const char *format, va_list va)
{
    Out o {output, context, 0};
    va_list ap;
    va_copy(ap, va);
    format_all(o, format, &ap);
    va_end(ap);
    return o.count > (size_t)INT_MAX ? INT_MAX : (int)o.count;
}

void out_hook(char c, void *) { _putchar(c); }

struct BufferSink {
    char *buffer;
    size_t size;
    size_t index;
};

void out_buffer(char c, void *context)
{
    BufferSink *b = (BufferSink *)context;
    if (b->index + 1 < b->size) b->buffer[b->index] = c;
    b->index++;
}

} // namespace

extern "C" int vprintf_cb_(PrintOutputCallback output, void *context, const char *format, va_list va)
{
    return run(output, context, format, va);
}

extern "C" int vprintf_(const char *format, va_list va) { return run(out_hook, nullptr, format, va); }

extern "C" int printf_(const char *format, ...)
{
    va_list va;
    va_start(va, format);
    int n = run(out_hook, nullptr, format, va);
    va_end(va);
    return n;
}

extern "C" int vsnprintf_(char *buffer, size_t count, const char *format, va_list va)
{
    BufferSink sink {buffer, count, 0};
    int n = run(out_buffer, &sink, format, va);
    if (count > 0) buffer[sink.index < count ? sink.index : count - 1] = 0;
    return n;
}

extern "C" int snprintf_(char *buffer, size_t count, const char *format, ...)
{
    va_list va;
    va_start(va, format);
    int n = vsnprintf_(buffer, count, format, va);
    va_end(va);
    return n;
}
