/* The firmware's formatter against the host C library, its own %b and %p,
 * and the standard I/O wrappers over a thread's standard output and input. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/kernel.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "printf.h"
#include "wrappers.h"

using fwtest::log;

namespace {

/* The firmware's formatter, called through the image's snprintf wrapper. */
std::string ours(const char *format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = __wrap_vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    EXPECT_EQ((size_t)n, strlen(buffer)) << format;
    return buffer;
}

std::string host(const char *format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

} // namespace

TEST(Printf, IntegersStringsAndCharactersAgreeWithHost)
{
    std::vector<std::string> mismatches;
    fwtest::run_body([&] {
        const char *int_formats[] = {"%d",   "%i",   "%5d",   "%-5d|",   "%05d",   "%+d",    "% d",     "%+05d",
                                     "% 5d", "%.3d", "%8.3d", "%-8.3d|", "%08.3d", "%.0d",   "%+.0d",   "%u",
                                     "%+u",  "%x",   "%X",    "%#x",     "%#X",    "%#08x",  "%-#10x|", "%.0x",
                                     "%o",   "%#o",  "%#.0o", "%#5o",    "%10u",   "%-010d|"};
        int values[] = {0, 1, -1, 7, 42, -42, 255, 4096, 2147483647, -2147483647 - 1};
        for (const char *f : int_formats) {
            for (int v : values) {
                std::string a = ours(f, v), b = host(f, v);
                if (a != b)
                    mismatches.push_back(std::string(f) + " " + std::to_string(v) + ": ours '" + a + "' host '" + b +
                                         "'");
            }
        }
        const char *volatile null_text = nullptr;
        struct Case {
            std::string a, b;
        } cases[] = {
            {ours("%hhd|%hhu|%hhx", 300, -1, 0x1ff), host("%hhd|%hhu|%hhx", 300, -1, 0x1ff)},
            {ours("%hd|%hu", 70000, -1), host("%hd|%hu", 70000, -1)},
            {ours("%ld|%lu|%lx", -5L, 4000000000UL, 0xdeadbeefUL),
             host("%ld|%lu|%lx", -5L, 4000000000UL, 0xdeadbeefUL)},
            {ours("%lld|%llu|%llX|%llo", (long long)INT64_MIN, (unsigned long long)UINT64_MAX, 0x123456789abcdefULL,
                  01234567012345670ULL),
             host("%lld|%llu|%llX|%llo", (long long)INT64_MIN, (unsigned long long)UINT64_MAX, 0x123456789abcdefULL,
                  01234567012345670ULL)},
            {ours("%jd|%ju", (intmax_t)-8, (uintmax_t)9), host("%jd|%ju", (intmax_t)-8, (uintmax_t)9)},
            {ours("%zu|%zd|%zx", (size_t)12345, (ssize_t)-5, (size_t)0xffffffffu),
             host("%zu|%zd|%zx", (size_t)12345, (ssize_t)-5, (size_t)0xffffffffu)},
            {ours("%td|%tu", (ptrdiff_t)-7, (ptrdiff_t)7), host("%td|%tu", (ptrdiff_t)-7, (ptrdiff_t)7)},
            /* width and precision from the arguments, negative ones included */
            {ours("%*d|%-*d|%*d|%.*d|%.*d|%*.*x|", 5, 1, 4, 2, -4, 3, 3, 7, -1, 8, 6, 3, 0xa),
             host("%*d|%-*d|%*d|%.*d|%.*d|%*.*x|", 5, 1, 4, 2, -4, 3, 3, 7, -1, 8, 6, 3, 0xa)},
            {ours("%s|%.3s|%10s|%-10s|%.0s|%*.*s|", "hello", "hello", "hi", "hi", "gone", -6, 2, "abc"),
             host("%s|%.3s|%10s|%-10s|%.0s|%*.*s|", "hello", "hello", "hi", "hi", "gone", -6, 2, "abc")},
            {ours("%c|%5c|%-5c|%c", 'A', 'B', 'C', 0xe9), host("%c|%5c|%-5c|%c", 'A', 'B', 'C', 0xe9)},
            {ours("%s|%.3s|%.6s|%8s", null_text, null_text, null_text, null_text),
             host("%s|%.3s|%.6s|%8s", null_text, null_text, null_text, null_text)},
            {ours("100%% done, %d%%", 5), host("100%% done, %d%%", 5)},
        };
        for (const Case &c : cases) {
            if (c.a != c.b) mismatches.push_back("ours '" + c.a + "' host '" + c.b + "'");
        }
    });
    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

TEST(Printf, FloatsAgreeWithHost)
{
    std::vector<std::string> mismatches;
    int compared = 0;
    fwtest::run_body([&] {
        const char *formats[] = {"%f",    "%.0f",  "%.1f",    "%.2f",     "%.3f", "%.9f",   "%.17f", "%#.0f",
                                 "%+f",   "% f",   "%012.3f", "%-12.2f|", "%F",   "%e",     "%.0e",  "%.2e",
                                 "%.10e", "%#.0e", "%+E",     "%012.3e",  "%g",   "%.0g",   "%.1g",  "%.3g",
                                 "%.10g", "%.17g", "%#g",     "%#.3g",    "%G",   "%-14g|", "%010g", "%.40f"};
        double values[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.5,
                           1.5,
                           2.5,
                           0.125,
                           0.375,
                           2.675,
                           1.005,
                           0.1,
                           0.3,
                           3.14159265358979,
                           -2.718281828,
                           9.9999999,
                           0.99999,
                           999999.4,
                           123456789.0,
                           1e15,
                           1e16,
                           1e21,
                           1e-5,
                           1e-4,
                           0.0001234,
                           6.02214076e23,
                           1.602176634e-19,
                           4294967295.0,
                           65536.75,
                           1e300,
                           -1e-300,
                           5e-324,
                           2.2250738585072014e-308,
                           1.7976931348623157e308,
                           INFINITY,
                           -INFINITY,
                           NAN};
        for (const char *f : formats) {
            for (double v : values) {
                compared++;
                std::string a = ours(f, v), b = host(f, v);
                if (a != b) {
                    char value[64];
                    snprintf(value, sizeof value, "%.17g", v);
                    mismatches.push_back(std::string(f) + " " + value + ": ours '" + a + "' host '" + b + "'");
                }
            }
        }
        /* precision from the arguments */
        std::string a = ours("%.*f|%*.*e", 4, 2.0 / 3.0, 12, 3, -1234.5);
        std::string b = host("%.*f|%*.*e", 4, 2.0 / 3.0, 12, 3, -1234.5);
        if (a != b) mismatches.push_back("ours '" + a + "' host '" + b + "'");
    });
    EXPECT_GT(compared, 1000);
    EXPECT_TRUE(mismatches.empty()) << ::testing::PrintToString(mismatches);
}

/* %b and %p are the firmware's own: binary with C's flags, and a pointer as
 * exactly eight upper-case hexadecimal digits without prefix. */
TEST(Printf, BinaryAndPointerConversions)
{
    struct Case {
        std::string got, want;
    };
    std::vector<Case> cases;
    fwtest::run_body([&] {
        cases = {
            {ours("%b", 10u), "1010"},
            {ours("%b", 0u), "0"},
            {ours("%#b|%#b", 5u, 0u), "0b101|0"},
            {ours("%08b|%-6b|%6b", 3u, 3u, 3u), "00000011|11    |    11"},
            {ours("%.6b", 5u), "000101"},
            {ours("%b", 0xffffffffu), "11111111111111111111111111111111"},
            {ours("%llb", 1ULL << 63), "1000000000000000000000000000000000000000000000000000000000000000"},
            {ours("%hhb", 0x1ff), "11111111"},
            {ours("%p", (void *)0x1234), "00001234"},
            {ours("%p", (void *)nullptr), "00000000"},
            {ours("%p", (void *)0xdeadbeef), "DEADBEEF"},
            {ours("%12p|%-12p|", (void *)0xabc, (void *)0xabc), "    00000ABC|00000ABC    |"},
            /* the heap's free-block dump line */
            {ours("A %p S %lu\r\n", (void *)0x20001008, 4096UL), "A 20001008 S 4096\r\n"},
        };
    });
    for (const Case &c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Printf, BoundedOutputReturnsFullLength)
{
    struct Result {
        int n;
        std::string text;
        char after;
    };
    std::vector<Result> r;
    fwtest::run_body([&] {
        char buffer[8];
        memset(buffer, '#', sizeof buffer);
        int n = __wrap_snprintf(buffer, 4, "%s-%d", "abcdef", 12);
        r.push_back({n, buffer, buffer[4]});
        memset(buffer, '#', sizeof buffer);
        n = __wrap_snprintf(buffer, 1, "%d", 12345);
        r.push_back({n, buffer, buffer[1]});
        n = __wrap_snprintf(nullptr, 0, "%08.3f", 3.14159);
        r.push_back({n, "", 0});
        memset(buffer, '#', sizeof buffer);
        n = __wrap_snprintf(buffer, sizeof buffer, "%s", "1234567");
        r.push_back({n, buffer, 0});
        memset(buffer, '#', sizeof buffer);
        n = __wrap_snprintf(buffer, sizeof buffer, "%s", "12345678");
        r.push_back({n, buffer, 0});
        /* an unknown conversion is copied and takes no argument; a cut-off one too */
        char text[32];
        n = __wrap_snprintf(text, sizeof text, "%y %d %", 7);
        r.push_back({n, text, 0});
    });
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].n, 9);
    EXPECT_EQ(r[0].text, "abc");
    EXPECT_EQ(r[0].after, '#'); /* nothing written past the bound */
    EXPECT_EQ(r[1].n, 5);
    EXPECT_EQ(r[1].text, "");
    EXPECT_EQ(r[1].after, '#');
    EXPECT_EQ(r[2].n, 8);
    EXPECT_EQ(r[3].n, 7);
    EXPECT_EQ(r[3].text, "1234567");
    EXPECT_EQ(r[4].n, 8);
    EXPECT_EQ(r[4].text, "1234567");
    EXPECT_EQ(r[5].text, "%y 7 %");
    EXPECT_EQ(r[5].n, 6);
}

/* Two threads printing at once, switching while their lines are written
 * out: each line lands whole in its own thread's standard output. */
TEST(Printf, TwoThreadsPrintToTheirOwnStdout)
{
    struct Capture {
        std::string text;
    };
    static Capture outputs[2];
    static int finished;
    static std::string expected[2];
    expected[0] = host("alpha %08.3f %-6d %e %s %llx\n", 3.14159, -42, 6.02214076e23, "left", 0x1234567890ULL);
    expected[1] = host("beta %g %+05d %.12f %10s %x\n", 0.0001234, 7, 1.0 / 7.0, "right", 0xbeefu);
    finished = 0;
    fwtest::run_body([] {
        auto body = [](void *arg) -> int32_t {
            int which = (int)(intptr_t)arg;
            vetu_thread_set_stdout_callback(
                [](const char *data, size_t size, void *context) {
                    ((Capture *)context)->text.append(data, size);
                    vetu_delay_tick(0); /* let the other thread print meanwhile */
                },
                &outputs[which]);
            for (int i = 0; i < 5; i++) {
                if (which == 0) {
                    __wrap_printf("alpha %08.3f %-6d %e %s %llx\n", 3.14159, -42, 6.02214076e23, "left",
                                  0x1234567890ULL);
                } else {
                    __wrap_printf("beta %g %+05d %.12f %10s %x\n", 0.0001234, 7, 1.0 / 7.0, "right", 0xbeefu);
                }
                vetu_delay_tick(1);
            }
            finished++;
            return 0;
        };
        VetuThread *a = vetu_thread_alloc_ex("A", 4096, body, (void *)0);
        VetuThread *b = vetu_thread_alloc_ex("B", 4096, body, (void *)1);
        vetu_thread_start(a);
        vetu_thread_start(b);
        /* "Init" is also the reaper here, so it waits for the threads'
         * own word instead of joining them */
        while (finished < 2) vetu_delay_ms(1);
    });
    EXPECT_EQ(finished, 2);
    std::string want0, want1;
    for (int i = 0; i < 5; i++) {
        want0 += expected[0];
        want1 += expected[1];
    }
    EXPECT_EQ(outputs[0].text, want0);
    EXPECT_EQ(outputs[1].text, want1);
}

/* Formats through a sink that yields to other threads after every
 * character. */
void format_slowly(std::string *out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf_cb_(
        [](char c, void *context) {
            ((std::string *)context)->push_back(c);
            vetu_delay_tick(0);
        },
        out, format, args);
    va_end(args);
}

/* The formatter's own output hook, interleaved per character: a context
 * switch inside a conversion must not disturb the other thread's. */
TEST(Printf, FormatterIsReentrantAcrossContextSwitches)
{
    static std::string outputs[2];
    static int finished;
    finished = 0;
    fwtest::run_body([] {
        auto body = [](void *arg) -> int32_t {
            int which = (int)(intptr_t)arg;
            for (int i = 0; i < 3; i++) {
                if (which == 0)
                    format_slowly(&outputs[0], "[%.20f|%.3e|%020.6g]", 0.1, 123456.789, 1e-7);
                else
                    format_slowly(&outputs[1], "[%.15f|%.5E|%-20.9G]", 2.0 / 3.0, -9.87654321e-100, 1e300);
            }
            finished++;
            return 0;
        };
        VetuThread *a = vetu_thread_alloc_ex("A", 4096, body, (void *)0);
        VetuThread *b = vetu_thread_alloc_ex("B", 4096, body, (void *)1);
        vetu_thread_start(a);
        vetu_thread_start(b);
        /* "Init" is also the reaper here, so it waits for the threads'
         * own word instead of joining them */
        while (finished < 2) vetu_delay_ms(1);
    });
    EXPECT_EQ(finished, 2);
    std::string one0 = host("[%.20f|%.3e|%020.6g]", 0.1, 123456.789, 1e-7);
    std::string one1 = host("[%.15f|%.5E|%-20.9G]", 2.0 / 3.0, -9.87654321e-100, 1e300);
    EXPECT_EQ(outputs[0], one0 + one0 + one0);
    EXPECT_EQ(outputs[1], one1 + one1 + one1);
}

/* printf, puts, putchar and putc write to the thread's standard output,
 * which is line-buffered and, without redirection, goes to the log sinks. */
TEST(Printf, OutputWrappersUseThreadStdout)
{
    struct Result {
        int printf_n, puts_empty, puts_text, putchar_r, putc_r, fflush_other, fflush_stdout;
        std::string log_before_flush, log_after_other_flush, log_after_flush;
    } r {};
    fwtest::run_body([&] {
        size_t base = log().size();
        r.printf_n = __wrap_printf("a=%d %s\n", 5, "x");
        r.puts_empty = __wrap_puts("");
        r.puts_text = __wrap_puts("line");
        r.putchar_r = __wrap_putchar(0x1e9); /* the low byte, as unsigned char */
        r.putc_r = __wrap_putc('q', stderr); /* whatever the stream */
        __wrap_printf("%s", "half");
        r.log_before_flush = log().substr(base);
        r.fflush_other = __wrap_fflush(stderr);
        r.log_after_other_flush = log().substr(base);
        r.fflush_stdout = __wrap_fflush(stdout);
        r.log_after_flush = log().substr(base);
    });
    EXPECT_EQ(r.printf_n, 6);
    EXPECT_EQ(r.puts_empty, 1);
    EXPECT_EQ(r.puts_text, 5);
    EXPECT_EQ(r.putchar_r, 0xe9);
    EXPECT_EQ(r.putc_r, 'q');
    EXPECT_EQ(r.log_before_flush, "a=5 x\n\nline\n");
    EXPECT_EQ(r.fflush_other, 0);
    EXPECT_EQ(r.log_after_other_flush, "a=5 x\n\nline\n");
    EXPECT_EQ(r.fflush_stdout, 0);
    EXPECT_EQ(r.log_after_flush, "a=5 x\n\nline\n\xe9qhalf");
}

TEST(Printf, InputWrappersUseThreadStdin)
{
    struct Result {
        int no_source, other_stream, first, second, high, after_end;
        int other_stream_reads;
    } r {};
    static const char *feed;
    static int reads;
    fwtest::run_body([&] {
        r.no_source = __wrap_getchar(); /* no standard-input source: -1 at once */
        feed = "a\n\xff";
        reads = 0;
        vetu_thread_set_stdin_callback(
            [](char *buffer, size_t size, VetuWait timeout, void *) -> size_t {
                reads++;
                size_t n = 0;
                while (n < size && *feed != 0) buffer[n++] = *feed++;
                return n;
            },
            nullptr);
        r.other_stream = __wrap_fgetc(stderr);
        r.other_stream_reads = reads; /* another stream reads nothing */
        r.first = __wrap_getchar();
        r.second = __wrap_fgetc(stdin);
        r.high = __wrap_getchar();
        r.after_end = __wrap_getchar();
    });
    EXPECT_EQ(r.no_source, -1);
    EXPECT_EQ(r.other_stream, -1);
    EXPECT_EQ(r.other_stream_reads, 0);
    EXPECT_EQ(r.first, 'a');
    EXPECT_EQ(r.second, '\n');
    EXPECT_EQ(r.high, 0xff); /* a byte, never a negative char */
    EXPECT_EQ(r.after_end, -1);
}

/* The C library's assertion hook ends in the crash path with the expression
 * as the message; file, line and function are not reported. */
TEST(Printf, AssertionHookCrashesWithExpression)
{
    fwtest::boot_core([] { __wrap___assert_func("some_file.c", 123, "some_function", "count > 0"); });
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted());
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "count > 0");
    EXPECT_NE(log().find("[CRASH][Init] count > 0"), std::string::npos) << log();
    EXPECT_EQ(log().find("some_file.c"), std::string::npos);
    EXPECT_EQ(log().find("some_function"), std::string::npos);
}
