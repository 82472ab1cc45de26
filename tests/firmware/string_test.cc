/* VetuString: contents and edits, searches and comparisons, the inline and
 * heap forms with the heap figures, and the container's own checks. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/memmgr_heap.h"
#include "core/string.h"
#include "firmware_test.h"

using fwtest::log;

namespace {

std::string text_of(const VetuString *s) { return std::string(vetu_string_get_cstr(s), vetu_string_size(s)); }

int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(String, CreationCopyAndFormatting)
{
    struct Result {
        size_t new_size;
        std::string new_cstr;
        bool new_empty;
        std::string cat_text;
        int cat_count;
        std::string copy, original, from_cstr, printf_text, alloc_printf;
        int printf_count;
        std::string moved;
    } r {};
    fwtest::run_body([&] {
        VetuString *s = vetu_string_alloc();
        r.new_size = vetu_string_size(s);
        r.new_cstr = vetu_string_get_cstr(s);
        r.new_empty = vetu_string_empty(s);

        vetu_string_set_str(s, "x");
        r.cat_count = vetu_string_cat_printf(s, "%d", 42);
        r.cat_text = text_of(s);

        /* copies are independent of their source */
        VetuString *copy = vetu_string_alloc_set(s);
        vetu_string_push_back(s, '!');
        r.copy = text_of(copy);
        r.original = text_of(s);
        VetuString *c = vetu_string_alloc_set_str("from a C string that is longer than the inline room");
        r.from_cstr = text_of(c);

        /* printf replaces; a text longer than the storage is formatted again
         * after growing */
        r.printf_count =
            vetu_string_printf(s, "%s|%05d|%.3f|%p", "a fairly long piece of text to outgrow", 7, 2.5, (void *)0x10);
        r.printf_text = text_of(s);
        VetuString *p = vetu_string_alloc_printf("%x-%s", 255u, "y");
        r.alloc_printf = text_of(p);

        vetu_string_move(copy, c); /* frees c */
        r.moved = text_of(copy);

        vetu_string_free(s);
        vetu_string_free(copy);
        vetu_string_free(p);
    });
    EXPECT_EQ(r.new_size, 0u);
    EXPECT_EQ(r.new_cstr, "");
    EXPECT_TRUE(r.new_empty);
    EXPECT_EQ(r.cat_text, "x42");
    EXPECT_EQ(r.cat_count, 2);
    EXPECT_EQ(r.copy, "x42");
    EXPECT_EQ(r.original, "x42!");
    EXPECT_EQ(r.from_cstr, "from a C string that is longer than the inline room");
    EXPECT_EQ(r.printf_text, "a fairly long piece of text to outgrow|00007|2.500|00000010");
    EXPECT_EQ(r.printf_count, (int)r.printf_text.size());
    EXPECT_EQ(r.alloc_printf, "ff-y");
    EXPECT_EQ(r.moved, "from a C string that is longer than the inline room");
}

TEST(String, SearchCompareAndHash)
{
    std::vector<std::string> failures;
    fwtest::run_body([&] {
        auto expect = [&](bool ok, const std::string &what) {
            if (!ok) failures.push_back(what);
        };
        VetuString *s = vetu_string_alloc_set_str("abcabc, a longer tail past the inline room");
        struct SearchCase {
            const char *needle;
            size_t start, want;
        } searches[] = {
            {"abc", 0, 0},
            {"abc", 1, 3},
            {"abc", 4, VETU_STRING_FAILURE},
            {"tail", 0, 17},
            {"zzz", 0, VETU_STRING_FAILURE},
            {"", 5, 5},
            {"room", 38, 38},
            {"a", vetu_string_size(s), VETU_STRING_FAILURE},
        };
        for (const SearchCase &c : searches) {
            size_t got = vetu_string_search_str(s, c.needle, c.start);
            expect(got == c.want,
                   std::string("search_str '") + c.needle + "' from " + std::to_string(c.start) + " = " +
                       std::to_string(got));
        }
        struct CharCase {
            char c;
            size_t start, want;
        } chars[] = {{'c', 0, 2},
                     {'c', 3, 5},
                     {',', 0, 6},
                     {'#', 0, VETU_STRING_FAILURE},
                     {'a', vetu_string_size(s), VETU_STRING_FAILURE}};
        for (const CharCase &c : chars) {
            size_t got = vetu_string_search_char(s, c.c, c.start);
            expect(got == c.want, std::string("search_char '") + c.c + "' = " + std::to_string(got));
        }

        /* three-way comparison like the C library's, bytes unsigned */
        const char *pairs[][2] = {
            {"abc", "abd"},  {"abc", "abc"}, {"abcd", "abc"},
            {"abc", "abcd"}, {"", ""},       {"", "a"},
            {"\xe9", "a"},   {"a", "\xe9"},  {"long text beyond sixteen", "long text beyond sixteen!"}};
        for (auto &p : pairs) {
            VetuString *a = vetu_string_alloc_set_str(p[0]);
            VetuString *b = vetu_string_alloc_set_str(p[1]);
            int want = sign(strcmp(p[0], p[1]));
            expect(sign(vetu_string_cmp(a, b)) == want, std::string("cmp ") + p[0] + " " + p[1]);
            expect(sign(vetu_string_cmp_str(a, p[1])) == want, std::string("cmp_str ") + p[0] + " " + p[1]);
            expect(vetu_string_equal(a, b) == (want == 0), std::string("equal ") + p[0] + " " + p[1]);
            expect(vetu_string_equal_str(a, p[1]) == (want == 0), std::string("equal_str ") + p[0] + " " + p[1]);
            expect(vetu_string_start_with(a, b) == (strncmp(p[0], p[1], strlen(p[1])) == 0),
                   std::string("start_with ") + p[0] + " " + p[1]);
            if (want == 0) expect(vetu_string_hash(a) == vetu_string_hash(b), std::string("hash ") + p[0]);
            vetu_string_free(a);
            vetu_string_free(b);
        }
        /* one byte of difference changes the hash; inline and heap forms of
         * the same contents hash alike */
        VetuString *h1 = vetu_string_alloc_set_str("hash me");
        VetuString *h2 = vetu_string_alloc_set_str("hash mf");
        expect(vetu_string_hash(h1) != vetu_string_hash(h2), "hash differs");
        VetuString *grown = vetu_string_alloc_set_str("a text that certainly lives on the heap");
        vetu_string_set_str(grown, "hash me");
        expect(vetu_string_hash(grown) == vetu_string_hash(h1), "hash independent of storage");
        expect(vetu_string_get_char(s, 0) == 'a' && vetu_string_get_char(s, 6) == ',', "get_char");
        vetu_string_free(h1);
        vetu_string_free(h2);
        vetu_string_free(grown);
        vetu_string_free(s);
    });
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

TEST(String, EditingOperations)
{
    std::vector<std::string> failures;
    fwtest::run_body([&] {
        auto check = [&](VetuString *s, const std::string &want, const std::string &what) {
            std::string got = text_of(s);
            if (got != want || strlen(vetu_string_get_cstr(s)) != want.size()) {
                failures.push_back(what + ": '" + got + "' want '" + want + "'");
            }
        };
        VetuString *s = vetu_string_alloc();
        struct MidCase {
            size_t index, size;
            const char *want;
        } mids[] = {{2, 3, "cde"}, {10, 3, ""}, {0, 6, "abcdef"}, {4, 10, "ef"}, {6, 0, ""}, {1, 0, ""}};
        for (const MidCase &m : mids) {
            vetu_string_set_str(s, "abcdef");
            vetu_string_mid(s, m.index, m.size);
            check(s, m.want, "mid " + std::to_string(m.index) + "," + std::to_string(m.size));
        }
        vetu_string_set_str(s, "abcdef");
        vetu_string_left(s, 6);
        check(s, "abcdef", "left at the size keeps all");
        vetu_string_left(s, 2);
        check(s, "ab", "left 2");
        vetu_string_set_str(s, "abcdef");
        vetu_string_right(s, 6);
        check(s, "", "right at the size empties");

        struct TrimCase {
            const char *in, *set, *want;
        } trims[] = {
            {"\r\n  two  words \r\n", " \r\n", "two  words"},
            {" \r\n \n", " \r\n", ""},
            {"keep", " \r\n", "keep"},
            {"xxabcxx", "x", "abc"},
            {"  padded text well beyond the inline room   ", " ", "padded text well beyond the inline room"},
        };
        for (const TrimCase &t : trims) {
            vetu_string_set_str(s, t.in);
            vetu_string_trim(s, t.set);
            check(s, t.want, std::string("trim '") + t.in + "'");
        }

        vetu_string_set_str(s, "hello world");
        vetu_string_replace_at(s, 6, 5, "there, and a text long enough to move to the heap");
        check(s, "hello there, and a text long enough to move to the heap", "replace_at growing");
        vetu_string_replace_at(s, 0, 13, "");
        check(s, "and a text long enough to move to the heap", "replace_at removing");
        vetu_string_replace_at(s, vetu_string_size(s), 0, "!");
        check(s, "and a text long enough to move to the heap!", "replace_at at the end");

        VetuString *ref = vetu_string_alloc_set_str("0123456789");
        vetu_string_set_n(s, ref, 2, 3);
        check(s, "234", "set_n");
        vetu_string_set_n(s, ref, 7, 100);
        check(s, "789", "set_n past the end takes the rest");
        vetu_string_set_n(s, ref, 10, 1);
        check(s, "", "set_n at the end");
        vetu_string_set_n(ref, ref, 4, 3);
        check(ref, "456", "set_n from itself");

        /* appending a string to itself across the inline/heap boundary */
        vetu_string_set_str(s, "0123456789");
        vetu_string_cat(s, s);
        check(s, "01234567890123456789", "cat itself");
        vetu_string_cat_str(s, vetu_string_get_cstr(s) + 15);
        check(s, "0123456789012345678956789", "cat a piece of itself");

        vetu_string_reset(s);
        std::string want;
        for (int i = 0; i < 100; i++) {
            vetu_string_push_back(s, (char)('a' + i % 26));
            want.push_back((char)('a' + i % 26));
        }
        check(s, want, "push_back 100");

        VetuString *t = vetu_string_alloc_set_str("tail");
        vetu_string_set(s, t);
        check(s, "tail", "set");
        vetu_string_cat(s, t);
        check(s, "tailtail", "cat");
        vetu_string_free(t);
        vetu_string_free(ref);
        vetu_string_free(s);
    });
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

/* Short contents need no heap buffer; outgrowing the object takes one, and
 * reset and free give every byte back. */
TEST(String, GrowthAndResetReleaseTheHeapBuffer)
{
    struct Result {
        size_t before, with_object, inline_full, grown, after_reset, after_free;
        size_t after_many_ops;
        std::string grown_text;
    } r {};
    fwtest::run_body([&] {
        r.before = xPortGetFreeHeapSize();
        VetuString *s = vetu_string_alloc();
        r.with_object = xPortGetFreeHeapSize();
        for (int i = 0; i < 15; i++) vetu_string_push_back(s, 'a');
        r.inline_full = xPortGetFreeHeapSize();
        vetu_string_push_back(s, 'b');
        r.grown = xPortGetFreeHeapSize();
        r.grown_text = text_of(s);
        vetu_string_reset(s);
        r.after_reset = xPortGetFreeHeapSize();
        vetu_string_free(s);
        r.after_free = xPortGetFreeHeapSize();

        /* a workout of every growing path leaves nothing behind */
        VetuString *w = vetu_string_alloc();
        for (int i = 0; i < 20; i++) {
            vetu_string_cat_printf(w, "%d:%s;", i, "item");
            VetuString *piece = vetu_string_alloc_set(w);
            vetu_string_replace_at(piece, 0, 1, "0123456789012345678901234567890123456789");
            vetu_string_cat(w, piece);
            vetu_string_mid(w, 3, 200);
            vetu_string_free(piece);
        }
        vetu_string_printf(w, "%0500d", 1);
        vetu_string_free(w);
        r.after_many_ops = xPortGetFreeHeapSize();
    });
    EXPECT_LT(r.with_object, r.before);      /* the object itself */
    EXPECT_EQ(r.inline_full, r.with_object); /* 15 bytes fit inline */
    EXPECT_LT(r.grown, r.inline_full);       /* the 16th needs a heap buffer */
    EXPECT_EQ(r.grown_text, "aaaaaaaaaaaaaaab");
    EXPECT_EQ(r.after_reset, r.with_object); /* reset released it */
    EXPECT_EQ(r.after_free, r.before);
    EXPECT_EQ(r.after_many_ops, r.before);
}

/* An index past the end is the container's own check: the standard
 * assertion, ending in the crash report with the expression as message. */
TEST(String, IndexPastTheEndCrashesWithTheAssertion)
{
    static bool returned;
    fwtest::boot_core([] {
        VetuString *s = vetu_string_alloc_set_str("abc");
        volatile char c = vetu_string_get_char(s, 3);
        (void)c;
        returned = true;
    });
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted()) << log();
    EXPECT_FALSE(returned);
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "index < c->size");
    EXPECT_NE(log().find("[CRASH][Init] index < c->size"), std::string::npos) << log();
}

TEST(String, SearchStartPastTheEndCrashes)
{
    fwtest::boot_core([] {
        VetuString *s = vetu_string_alloc_set_str("abc");
        (void)vetu_string_search_char(s, 'a', 4);
    });
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted()) << log();
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "start <= c->size");
}
