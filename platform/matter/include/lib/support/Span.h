#pragma once
/* A pointer and a length; the mutable spans shrink to what was written. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "lib/core/CHIPError.h"

namespace chip {

template <typename T> class Span {
public:
    constexpr Span() : mData(nullptr), mSize(0) { }
    constexpr Span(T *data, size_t size) : mData(data), mSize(size) { }
    template <size_t N> constexpr Span(T (&array)[N]) : mData(array), mSize(N) { }
    constexpr T *data() const { return mData; }
    constexpr size_t size() const { return mSize; }
    constexpr bool empty() const { return mSize == 0; }
    /* Only ever shrinks. */
    void reduce_size(size_t size)
    {
        if (size < mSize) mSize = size;
    }
    bool data_equal(const Span<const T> &other) const
    {
        return mSize == other.size() && (mSize == 0 || memcmp(mData, other.data(), mSize * sizeof(T)) == 0);
    }
    operator Span<const T>() const { return Span<const T>(mData, mSize); }

private:
    T *mData;
    size_t mSize;
};

using ByteSpan = Span<const uint8_t>;
using MutableByteSpan = Span<uint8_t>;
using CharSpan = Span<const char>;
using MutableCharSpan = Span<char>;

/* Copies `from` into `to` and shrinks `to` to it; longer than `to`: 0x19 and
 * `to` unchanged. */
template <typename T> CHIP_ERROR CopySpanToMutableSpan(Span<const T> from, Span<T> &to)
{
    if (from.size() > to.size()) return CHIP_ERROR_BUFFER_TOO_SMALL;
    if (from.size()) memmove(to.data(), from.data(), from.size() * sizeof(T));
    to.reduce_size(from.size());
    return CHIP_NO_ERROR;
}

} // namespace chip
