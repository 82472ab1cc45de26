/* Toolbox helpers: CRC-32 against zlib's, strict integer parsing, hex
 * decoding, colour conversion, property output and the cycle-counter
 * timers. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color.h"
#include "core/check.h"
#include "core/string.h"
#include "crc32_calc.h"
#include "firmware_test.h"
#include "hex.h"
#include "precise_timer.h"
#include "property.h"
#include "si91x_device.h"
#include "strint.h"
#include "vetu_hal_cpu.h"

using fwtest::log;

namespace {

/* Deterministic test bytes. */
std::vector<uint8_t> bytes_of(size_t size, uint32_t seed)
{
    std::vector<uint8_t> out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        x = x * 1664525u + 1013904223u;
        out[i] = (uint8_t)(x >> 24);
    }
    return out;
}

std::string hex_of(const std::vector<uint8_t> &data)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : data) {
        s.push_back(digits[b >> 4]);
        s.push_back(digits[b & 15]);
    }
    return s;
}

/* zlib's CRC-32 of each buffer, computed by the host's Python; empty when
 * Python is not there. */
std::vector<uint32_t> zlib_crcs(const std::vector<std::vector<uint8_t>> &buffers)
{
    std::string cmd = "python3 -c 'import sys, zlib; "
                      "print(\"\\n\".join(str(zlib.crc32(bytes.fromhex(a[1:]))) for a in sys.argv[1:]))'";
    /* A leading 'x' keeps empty buffers as arguments. */
    for (const auto &b : buffers) cmd += " x" + hex_of(b);
    std::vector<uint32_t> out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    unsigned long v;
    while (fscanf(p, "%lu", &v) == 1) out.push_back((uint32_t)v);
    pclose(p);
    if (out.size() != buffers.size()) out.clear();
    return out;
}

} // namespace

/* ---- CRC-32 ---- */

TEST(Crc32, KnownCheckValues)
{
    struct Case {
        const char *text;
        uint32_t crc;
    };
    static const Case cases[] = {
        {"", 0x00000000},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    static uint32_t got[4];
    fwtest::run_body([] {
        for (int i = 0; i < 4; i++) got[i] = crc32_calc_buffer(0, cases[i].text, strlen(cases[i].text));
    });
    for (int i = 0; i < 4; i++) EXPECT_EQ(got[i], cases[i].crc) << '"' << cases[i].text << '"';
}

/* Random buffers of awkward sizes against zlib, whole and chained in pieces
 * cut at every position of one buffer and in many small steps of another. */
TEST(Crc32, MatchesZlibWholeAndChained)
{
    static std::vector<std::vector<uint8_t>> buffers;
    const size_t sizes[] = {0, 1, 2, 3, 7, 16, 31, 255, 256, 1024, 4099};
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) buffers.push_back(bytes_of(sizes[i], (uint32_t)i));
    /* A buffer of all 0xFF and one of all zeros exercise the table's ends. */
    buffers.push_back(std::vector<uint8_t>(100, 0xFF));
    buffers.push_back(std::vector<uint8_t>(100, 0x00));
    std::vector<uint32_t> expected = zlib_crcs(buffers);
    if (expected.empty()) GTEST_SKIP() << "python3 with zlib is not available";

    static std::vector<uint32_t> whole;
    static std::vector<uint32_t> split_mismatch; /* cut positions whose chained CRC differed */
    static uint32_t stepped;
    fwtest::run_body([] {
        for (const auto &b : buffers) whole.push_back(crc32_calc_buffer(0, b.data(), b.size()));
        const auto &b = buffers[7]; /* 255 bytes */
        uint32_t one = crc32_calc_buffer(0, b.data(), b.size());
        for (size_t cut = 0; cut <= b.size(); cut++) {
            uint32_t crc = crc32_calc_buffer(0, b.data(), cut);
            crc = crc32_calc_buffer(crc, b.data() + cut, b.size() - cut);
            if (crc != one) split_mismatch.push_back((uint32_t)cut);
        }
        const auto &big = buffers[10]; /* 4099 bytes in steps of 1 to 13 */
        uint32_t crc = 0;
        size_t pos = 0, step = 1;
        while (pos < big.size()) {
            size_t n = std::min(step, big.size() - pos);
            crc = crc32_calc_buffer(crc, big.data() + pos, n);
            pos += n;
            step = step % 13 + 1;
        }
        stepped = crc;
    });

    ASSERT_EQ(whole.size(), expected.size());
    for (size_t i = 0; i < whole.size(); i++) EXPECT_EQ(whole[i], expected[i]) << "buffer of " << buffers[i].size();
    EXPECT_TRUE(split_mismatch.empty()) << "first bad cut at " << split_mismatch[0];
    EXPECT_EQ(stepped, expected[10]);
}

/* ---- text to integer ---- */

enum class Type { U32, I32, U16 };

struct StrintCase {
    const char *text;
    uint8_t base;
    Type type;
    StrintParseError error;
    int64_t value; /* on success */
    int end;       /* offset of the first byte not used, on success */
};

struct StrintResult {
    StrintParseError error;
    int64_t value;
    int end;
};

/* Sentinels show that nothing is written on error. */
constexpr int64_t kUntouched = 0x5A5A;
constexpr int kEndUntouched = -1;

const StrintCase kStrint[] = {
    /* white space, signs */
    {" \t\n\v\f\r+42", 0, Type::U32, StrintParseNoError, 42, 9},
    {"-1", 0, Type::U32, StrintParseSignError, 0, 0},
    {"-0", 10, Type::U32, StrintParseSignError, 0, 0},
    {"++5", 0, Type::U32, StrintParseSignError, 0, 0},
    {"+-5", 0, Type::I32, StrintParseSignError, 0, 0},
    {"--5", 0, Type::I32, StrintParseSignError, 0, 0},
    {"- 5", 0, Type::I32, StrintParseAbsentError, 0, 0},
    /* absent */
    {"", 0, Type::U32, StrintParseAbsentError, 0, 0},
    {"   ", 0, Type::U32, StrintParseAbsentError, 0, 0},
    {"+", 0, Type::U32, StrintParseAbsentError, 0, 0},
    {"abc", 0, Type::U32, StrintParseAbsentError, 0, 0},
    {"0x", 0, Type::U32, StrintParseAbsentError, 0, 0},
    {"0xg", 16, Type::U32, StrintParseAbsentError, 0, 0},
    {"0b", 2, Type::U32, StrintParseAbsentError, 0, 0},
    /* a lone zero, and a zero before a non-digit, read as zero */
    {"0", 0, Type::U32, StrintParseNoError, 0, 1},
    {"0", 10, Type::U32, StrintParseNoError, 0, 1},
    {"0 ", 0, Type::U16, StrintParseNoError, 0, 1},
    {"08", 0, Type::U32, StrintParseNoError, 0, 1},
    /* prefixes and bases */
    {"0x1F", 0, Type::U32, StrintParseNoError, 31, 4},
    {"0X1f", 0, Type::U32, StrintParseNoError, 31, 4},
    {"0x12", 10, Type::U32, StrintParseNoError, 12, 4},
    {"0x12", 16, Type::U32, StrintParseNoError, 0x12, 4},
    {"017", 0, Type::U32, StrintParseNoError, 15, 3},
    {"019", 0, Type::U32, StrintParseNoError, 1, 2},
    {"017", 10, Type::U32, StrintParseNoError, 17, 3},
    {"0b101", 0, Type::U32, StrintParseNoError, 5, 5},
    {"0B101", 2, Type::U32, StrintParseNoError, 5, 5},
    {"101", 2, Type::U32, StrintParseNoError, 5, 3},
    {"12abc", 10, Type::U32, StrintParseNoError, 12, 2},
    {"zZ", 36, Type::U32, StrintParseNoError, 35 * 36 + 35, 2},
    {"7fffFFFF", 16, Type::I32, StrintParseNoError, 0x7FFFFFFF, 8},
    /* a "b" after a leading zero is a digit wherever binary is not meant */
    {"0b12", 16, Type::U32, StrintParseNoError, 0xB12, 4},
    {"0bad", 16, Type::U16, StrintParseNoError, 0xBAD, 4},
    {"0B01", 16, Type::U32, StrintParseNoError, 0xB01, 4},
    {"0b12", 12, Type::U32, StrintParseNoError, 11 * 144 + 1 * 12 + 2, 4},
    {"0b12", 10, Type::U32, StrintParseNoError, 0, 1},
    {"0b101", 8, Type::U32, StrintParseNoError, 0, 1},
    {"-0b12", 16, Type::I32, StrintParseNoError, -0xB12, 5},
    /* limits */
    {"4294967295", 0, Type::U32, StrintParseNoError, 4294967295LL, 10},
    {"4294967296", 0, Type::U32, StrintParseOverflowError, 0, 0},
    {"99999999999999999999999", 0, Type::U32, StrintParseOverflowError, 0, 0},
    {"0xffffffff", 0, Type::U32, StrintParseNoError, 0xFFFFFFFFLL, 10},
    {"0x100000000", 0, Type::U32, StrintParseOverflowError, 0, 0},
    {"-2147483648", 0, Type::I32, StrintParseNoError, INT32_MIN, 11},
    {"-0x80000000", 0, Type::I32, StrintParseNoError, INT32_MIN, 11},
    {"2147483648", 0, Type::I32, StrintParseOverflowError, 0, 0},
    {"+2147483647", 0, Type::I32, StrintParseNoError, INT32_MAX, 11},
    {"-2147483649", 0, Type::I32, StrintParseOverflowError, 0, 0},
    {"65535", 0, Type::U16, StrintParseNoError, 65535, 5},
    {"0xFFFF", 0, Type::U16, StrintParseNoError, 65535, 6},
    {"65536", 0, Type::U16, StrintParseOverflowError, 0, 0},
    {"-1", 0, Type::U16, StrintParseSignError, 0, 0},
};
constexpr size_t kStrintCount = sizeof kStrint / sizeof kStrint[0];

TEST(Strint, ParsesTableOfCases)
{
    static StrintResult results[kStrintCount];
    static bool null_outputs_ok;
    fwtest::run_body([] {
        for (size_t i = 0; i < kStrintCount; i++) {
            const StrintCase &c = kStrint[i];
            static char sentinel; /* never a valid result */
            char *const end_sentinel = &sentinel;
            char *end = end_sentinel;
            StrintResult &r = results[i];
            r.value = kUntouched;
            switch (c.type) {
            case Type::U32: {
                uint32_t v = (uint32_t)kUntouched;
                r.error = strint_to_uint32(c.text, &end, &v, c.base);
                r.value = v;
                break;
            }
            case Type::I32: {
                int32_t v = (int32_t)kUntouched;
                r.error = strint_to_int32(c.text, &end, &v, c.base);
                r.value = v;
                break;
            }
            case Type::U16: {
                uint16_t v = (uint16_t)kUntouched;
                r.error = strint_to_uint16(c.text, &end, &v, c.base);
                r.value = v;
                break;
            }
            }
            r.end = end == end_sentinel ? kEndUntouched : (int)(end - c.text);
        }
        /* Both outputs are optional. */
        null_outputs_ok = strint_to_uint32("12", nullptr, nullptr, 0) == StrintParseNoError &&
            strint_to_int32("-12", nullptr, nullptr, 0) == StrintParseNoError;
    });

    for (size_t i = 0; i < kStrintCount; i++) {
        const StrintCase &c = kStrint[i];
        SCOPED_TRACE(std::string("\"") + c.text + "\" base " + std::to_string(c.base) + " type " +
                     std::to_string((int)c.type));
        EXPECT_EQ((int)results[i].error, (int)c.error);
        if (c.error == StrintParseNoError) {
            EXPECT_EQ(results[i].value, c.value);
            EXPECT_EQ(results[i].end, c.end);
        } else {
            EXPECT_EQ(results[i].value, kUntouched);
            EXPECT_EQ(results[i].end, kEndUntouched);
        }
    }
    EXPECT_TRUE(null_outputs_ok);
}

/* The common parser's own outputs: magnitude and sign, within the limits
 * it is given. */
TEST(Strint, InternalReportsMagnitudeAndSign)
{
    static StrintParseError e1, e2, e3;
    static uint64_t abs1;
    static bool neg1;
    fwtest::run_body([] {
        e1 = strint_to_uint64_internal("-300", nullptr, &abs1, &neg1, 0, 300, 100);
        e2 = strint_to_uint64_internal("-301", nullptr, nullptr, nullptr, 0, 300, 100);
        e3 = strint_to_uint64_internal("101", nullptr, nullptr, nullptr, 0, 300, 100);
    });
    EXPECT_EQ(e1, StrintParseNoError);
    EXPECT_EQ(abs1, 300u);
    EXPECT_TRUE(neg1);
    EXPECT_EQ(e2, StrintParseOverflowError);
    EXPECT_EQ(e3, StrintParseOverflowError);
}

/* ---- hexadecimal ---- */

TEST(Hex, CharactersAndPairs)
{
    static const char valid[] = "0123456789ABCDEFabcdef";
    static const uint8_t valid_values[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                           11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15};
    static const char invalid[] = "/:@G`g xX\x80";
    static uint8_t got[sizeof valid - 1];
    static bool ok[sizeof valid - 1];
    static bool bad_ok[sizeof invalid - 1];
    static uint8_t bad_out[sizeof invalid - 1];
    static bool pair_ok[3];
    static uint8_t pair_value[3];
    fwtest::run_body([] {
        for (size_t i = 0; i < sizeof valid - 1; i++) ok[i] = hex_char_to_hex_nibble(valid[i], &got[i]);
        for (size_t i = 0; i < sizeof invalid - 1; i++) {
            bad_out[i] = 0xEE;
            bad_ok[i] = hex_char_to_hex_nibble(invalid[i], &bad_out[i]);
        }
        for (int i = 0; i < 3; i++) pair_value[i] = 0xEE;
        pair_ok[0] = hex_char_to_uint8('4', 'f', &pair_value[0]);
        pair_ok[1] = hex_char_to_uint8('g', '0', &pair_value[1]);
        pair_ok[2] = hex_char_to_uint8('0', 'g', &pair_value[2]);
    });
    for (size_t i = 0; i < sizeof valid - 1; i++) {
        EXPECT_TRUE(ok[i]) << valid[i];
        EXPECT_EQ(got[i], valid_values[i]) << valid[i];
    }
    for (size_t i = 0; i < sizeof invalid - 1; i++) {
        EXPECT_FALSE(bad_ok[i]) << (int)(unsigned char)invalid[i];
        EXPECT_EQ(bad_out[i], 0xEE) << (int)(unsigned char)invalid[i];
    }
    EXPECT_TRUE(pair_ok[0]);
    EXPECT_EQ(pair_value[0], 0x4F);
    EXPECT_FALSE(pair_ok[1]);
    EXPECT_FALSE(pair_ok[2]);
    EXPECT_EQ(pair_value[1], 0xEE);
    EXPECT_EQ(pair_value[2], 0xEE);
}

TEST(Hex, StringToBytes)
{
    struct Case {
        const char *text;
        size_t count;
        bool result;
        std::vector<uint8_t> bytes; /* the buffer afterwards, 0xEE untouched */
        size_t written;
    };
    static const std::vector<Case> cases = {
        {"0a1B2", 8, true, {0x0A, 0x1B, 0xEE, 0xEE}, 2}, {"a", 8, false, {0xEE, 0xEE, 0xEE, 0xEE}, 0},
        {"", 8, false, {0xEE, 0xEE, 0xEE, 0xEE}, 0},     {"0011zz22", 8, false, {0x00, 0x11, 0xEE, 0xEE}, 2},
        {"z011", 8, false, {0xEE, 0xEE, 0xEE, 0xEE}, 0}, {"aabbccdd", 2, true, {0xAA, 0xBB, 0xEE, 0xEE}, 2},
        {"aabb", 0, false, {0xEE, 0xEE, 0xEE, 0xEE}, 0}, {"DeadBeef", 4, true, {0xDE, 0xAD, 0xBE, 0xEF}, 4},
    };
    static std::vector<std::vector<uint8_t>> buffers;
    static std::vector<bool> results;
    static std::vector<size_t> written;
    static bool without_count;
    fwtest::run_body([] {
        for (const Case &c : cases) {
            VetuString *s = vetu_string_alloc_set_str(c.text);
            std::vector<uint8_t> buf(4, 0xEE);
            size_t n = 999;
            results.push_back(hex_string_to_bytes(s, buf.data(), c.count, &n));
            buffers.push_back(buf);
            written.push_back(n);
            vetu_string_free(s);
        }
        VetuString *s = vetu_string_alloc_set_str("0102");
        uint8_t buf[2];
        without_count = hex_string_to_bytes(s, buf, 2, nullptr) && buf[0] == 1 && buf[1] == 2;
        vetu_string_free(s);
    });
    ASSERT_EQ(results.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(std::string("\"") + cases[i].text + "\" count " + std::to_string(cases[i].count));
        EXPECT_EQ(results[i], cases[i].result);
        EXPECT_EQ(buffers[i], cases[i].bytes);
        EXPECT_EQ(written[i], cases[i].written);
    }
    EXPECT_TRUE(without_count);
}

/* ---- colour ---- */

TEST(Color, HsvToRgb)
{
    struct Case {
        ColorHsv hsv;
        uint8_t r, g, b;
    };
    /* Worked by hand from the integer formula: six regions of 43 steps. */
    static const Case cases[] = {
        {{0, 0, 200, 0x11}, 200, 200, 200},   /* grey */
        {{123, 0, 0, 0x22}, 0, 0, 0},         /* black */
        {{0, 255, 255, 0xFF}, 255, 0, 0},     /* red */
        {{0, 255, 128, 0xFF}, 128, 0, 0},     /* dark red */
        {{0, 128, 255, 0xFF}, 255, 127, 126}, /* pale red */
        {{43, 255, 255, 0xFF}, 254, 255, 0},  /* region 1 start */
        {{85, 255, 255, 0xFF}, 3, 255, 0},    /* region 1 end: green */
        {{128, 255, 255, 0xFF}, 0, 255, 252}, /* region 2 end */
        {{129, 255, 255, 0xFF}, 0, 254, 255}, /* region 3 start */
        {{172, 255, 255, 0xFF}, 0, 0, 255},   /* region 4 start: blue */
        {{215, 255, 255, 0xFF}, 255, 0, 254}, /* region 5 start */
        {{255, 255, 255, 0x00}, 255, 0, 15},  /* last hue */
    };
    constexpr size_t n = sizeof cases / sizeof cases[0];
    static Color got[n];
    static uint32_t red_word;
    fwtest::run_body([] {
        for (size_t i = 0; i < n; i++) got[i] = color_hsv_to_rgb(cases[i].hsv);
        Color red = color_hsv_to_rgb({0, 255, 255, 0xA0});
        memcpy(&red_word, &red, 4);
    });
    for (size_t i = 0; i < n; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE("h " + std::to_string(c.hsv.h) + " s " + std::to_string(c.hsv.s) + " v " +
                     std::to_string(c.hsv.v));
        EXPECT_EQ(got[i].r, c.r);
        EXPECT_EQ(got[i].g, c.g);
        EXPECT_EQ(got[i].b, c.b);
        EXPECT_EQ(got[i].a, c.hsv.a);
    }
    /* The word's bytes, lowest first: b, g, r, a. */
    EXPECT_EQ(red_word, 0xA0FF0000u);
}

/* ---- property output ---- */

TEST(Property, KeyPartsAndValues)
{
    struct Out {
        std::string key, value;
        bool last;
        void *context;
    };
    static std::vector<Out> outs;
    static int marker;
    fwtest::run_body([] {
        PropertyValueContext ctx;
        ctx.key = vetu_string_alloc();
        ctx.value = vetu_string_alloc();
        ctx.out = [](const char *key, const char *value, bool last, void *context) {
            outs.push_back({key, value, last, context});
        };
        ctx.sep = '_';
        ctx.last = false;
        ctx.context = &marker;
        property_value_out(&ctx, "%d-%s", 3, "wifi", "mac", "0", 5, "x");
        ctx.sep = '.';
        ctx.last = true;
        property_value_out(&ctx, nullptr, 2, "build", "date", "2024-01-01");
        property_value_out(&ctx, "%u", 1, "single", 42u);
        property_value_out(&ctx, "%s", 0, "no key");
        vetu_string_free(ctx.key);
        vetu_string_free(ctx.value);
    });
    ASSERT_EQ(outs.size(), 4u);
    EXPECT_EQ(outs[0].key, "wifi_mac_0");
    EXPECT_EQ(outs[0].value, "5-x");
    EXPECT_FALSE(outs[0].last);
    EXPECT_EQ(outs[0].context, &marker);
    EXPECT_EQ(outs[1].key, "build.date");
    EXPECT_EQ(outs[1].value, "2024-01-01");
    EXPECT_TRUE(outs[1].last);
    EXPECT_EQ(outs[2].key, "single");
    EXPECT_EQ(outs[2].value, "42");
    EXPECT_EQ(outs[3].key, "");
    EXPECT_EQ(outs[3].value, "no key");
}

/* ---- precise timers ---- */

namespace {

uint32_t g_condition_at; /* the cycle count from which the condition holds */
uint32_t g_condition_start;
uint32_t g_polls;

bool condition_after(void *)
{
    g_polls++;
    return DWT->CYCCNT - g_condition_start >= g_condition_at;
}

} // namespace

TEST(PreciseTimer, ExpiresAfterItsTimeAndWaitsForConditions)
{
    static uint32_t per_us, timeout_cycles, fresh_expired, expired_after;
    static bool early_result, late_result, zero_result, immediate_result;
    static uint32_t early_cycles, late_cycles, immediate_polls;

    fwtest::run_body([] {
        per_us = vetu_hal_cpu_get_cycles_per_us();

        uint32_t start = DWT->CYCCNT;
        PreciseTimer t = precise_timer_create(1000);
        timeout_cycles = t.timeout;
        fresh_expired = precise_timer_is_expired(t);
        while (!precise_timer_is_expired(t)) { }
        expired_after = DWT->CYCCNT - start;

        /* A condition that holds after 200 us, on a 1000 us timer. */
        g_condition_start = DWT->CYCCNT;
        g_condition_at = 200 * per_us;
        t = precise_timer_create(1000);
        early_result = precise_timer_wait_for(t, condition_after, nullptr);
        early_cycles = DWT->CYCCNT - g_condition_start;

        /* One that holds only after 1200 us. */
        g_condition_start = DWT->CYCCNT;
        g_condition_at = 1200 * per_us;
        t = precise_timer_create(1000);
        late_result = precise_timer_wait_for(t, condition_after, nullptr);
        late_cycles = DWT->CYCCNT - g_condition_start;

        /* A condition that holds at once: true on a running timer, false on
         * an expired one (both are decided in the same round). */
        g_condition_start = DWT->CYCCNT;
        g_condition_at = 0;
        g_polls = 0;
        immediate_result = precise_timer_wait_for(precise_timer_create(10), condition_after, nullptr);
        immediate_polls = g_polls;
        zero_result = precise_timer_wait_for(precise_timer_create(0), condition_after, nullptr);
    });

    ASSERT_GT(per_us, 0u);
    EXPECT_EQ(timeout_cycles, 1000 * per_us);
    EXPECT_FALSE(fresh_expired);
    EXPECT_GE(expired_after, 1000 * per_us);
    EXPECT_LT(expired_after, 1010 * per_us);

    EXPECT_TRUE(early_result);
    EXPECT_GE(early_cycles, 200 * per_us);
    EXPECT_LT(early_cycles, 210 * per_us);

    EXPECT_FALSE(late_result);
    EXPECT_GE(late_cycles, 1000 * per_us);
    EXPECT_LT(late_cycles, 1010 * per_us);

    EXPECT_TRUE(immediate_result);
    EXPECT_EQ(immediate_polls, 1u);
    EXPECT_FALSE(zero_result);
}

class ToolboxMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(ToolboxMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam(), 2000, fwtest::CrashReport::NotChecked); }

const fwtest::MisuseCase kMisuse[] = {
    {"TimerTooLong", [] { (void)precise_timer_create(0xFFFFFFFFu / vetu_hal_cpu_get_cycles_per_us()); },
     "vetu_check failed"},
    {"TimerWaitWithoutCondition", [] { (void)precise_timer_wait_for(precise_timer_create(1), nullptr, nullptr); },
     "vetu_check failed"},
    {"NibbleNullOut", [] { (void)hex_char_to_hex_nibble('a', nullptr); }, "vetu_check failed"},
    {"PairNullOut", [] { (void)hex_char_to_uint8('a', 'b', nullptr); }, "vetu_check failed"},
    {"StringToBytesNullString",
     [] {
         uint8_t b[1];
         (void)hex_string_to_bytes(nullptr, b, 1, nullptr);
     },
     "vetu_check failed"},
    {"PropertyNullContext", [] { property_value_out(nullptr, nullptr, 0, "v"); }, "vetu_check failed"},
    {"StrintNullText", [] { (void)strint_to_uint32(nullptr, nullptr, nullptr, 0); }, "vetu_check failed"},
    {"StrintBaseOne", [] { (void)strint_to_uint32("1", nullptr, nullptr, 1); }, "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ToolboxMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
