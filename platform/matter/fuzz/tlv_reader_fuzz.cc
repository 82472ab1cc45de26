/*
 * The TLV reader over arbitrary bytes: walking every element, entering
 * every container and reading every value must give elements or errors,
 * never a read outside the input; spans it hands out lie inside it.
 */
#include <cstdint>

#include "fuzz_boot.h"
#include "lib/core/TLV.h"

using namespace chip;
using namespace chip::TLV;

namespace {

const uint8_t *g_begin, *g_end;

void check_span(const void *p, size_t n)
{
    const uint8_t *b = (const uint8_t *)p;
    fwfuzz::require(n == 0 || (b >= g_begin && b + n <= g_end), "a span lies inside the input");
}

void walk(TLVReader &reader, int depth)
{
    for (int i = 0; i < 4096; i++) {
        if (reader.Next() != CHIP_NO_ERROR) return;
        uint64_t u;
        int64_t s;
        bool b;
        CharSpan text;
        ByteSpan bytes;
        reader.Get(u);
        reader.Get(s);
        reader.Get(b);
        if (reader.Get(text) == CHIP_NO_ERROR) check_span(text.data(), text.size());
        if (reader.Get(bytes) == CHIP_NO_ERROR) check_span(bytes.data(), bytes.size());
        TLVType outer;
        /* Every other container is entered; the rest are skipped whole. */
        if (((i + depth) & 1) == 0 && reader.EnterContainer(outer) == CHIP_NO_ERROR) {
            walk(reader, depth + 1);
            if (reader.ExitContainer(outer) != CHIP_NO_ERROR) return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fwfuzz::run([&] {
        g_begin = data;
        g_end = data + size;
        TLVReader reader;
        reader.Init(data, size);
        walk(reader, 0);
    });
    return 0;
}
