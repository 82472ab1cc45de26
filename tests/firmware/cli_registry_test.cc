/* The command registry (registration, replacement, lookup, walk order, the
 * run semaphore of exclusive commands, misuse), the usage printer, the
 * Ctrl-C test on a pipe, and the argument readers. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "args.h"
#include "cli_command.h"
#include "cli_registry.h"
#include "core/memmgr.h"
#include "core/string.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "pipe.h"

namespace {

// Filled by capture() and emptied by take_output(). It has no lock, so a test reads it on the same
// thread that wrote the output.
std::string g_out;

void capture(const char *data, size_t size, void *) { g_out.append(data, size); }

/* What the calling thread wrote since the last call. */
std::string take_output()
{
    // The flush comes before the copy: text still buffered in the thread has not reached capture()
    // yet, and would turn up in the next call's result instead.
    vetu_thread_stdout_flush();
    std::string out = g_out;
    g_out.clear();
    return out;
}

// Two empty commands that differ only by address. The tests never run them; comparing
// execute_callback with &cmd_b tells which registration the registry holds.
void cmd_a(PipeSide *, VetuString *, void *) { }
void cmd_b(PipeSide *, VetuString *, void *) { }

} // namespace

TEST(CliRegistry, AddReplaceLookupAndWalk)
{
    // Static because the body is a lambda without captures: it can write these, and the
    // expectations after run_body can still read them. Of ctx_a and ctx_b only the addresses
    // matter.
    static bool found_echo, found_unknown, found_prefix, found_exclusive;
    static CliRegistryCommand echo, exclusive;
    static uint32_t exclusive_count;
    static std::vector<std::string> names;
    static size_t heap_before, heap_after;
    static int ctx_a, ctx_b;

    fwtest::run_body([] {
        // Taken before the registry exists and again after it is freed, so everything the body
        // allocates from this heap in between, the lookup name included, has to be freed before
        // the second reading.
        heap_before = memmgr_get_free_heap();
        CliRegistry *r = cli_registry_alloc();
        // Callback, context, flags and stack size all differ from the later registration of
        // "echo", so any field carried over from this one fails an expectation below.
        cli_registry_add_command(r, "echo", CliCommandFlagDefault, cmd_a, &ctx_a);
        cli_registry_add_command_ex(r, "top", CliCommandFlagParallelUnsafe, cmd_a, nullptr, 1024);
        cli_registry_add_command_ex(r, "excl", CliCommandFlagExclusive, cmd_b, nullptr, 2048);
        /* The second registration of a name replaces the first and keeps
         * its place in the walk. */
        cli_registry_add_command_ex(r, "echo", CliCommandFlagUseShellThread, cmd_b, &ctx_b, 512);
        /* Replacing an exclusive command by a plain one drops its semaphore. */
        cli_registry_add_command(r, "excl2", CliCommandFlagExclusive, cmd_a, nullptr);
        // "excl2" is never looked up. A semaphore left behind by this replacement would show only
        // in the heap comparison at the end.
        cli_registry_add_command(r, "excl2", CliCommandFlagDefault, cmd_a, nullptr);

        VetuString *name = vetu_string_alloc_set_str("echo");
        found_echo = cli_registry_get_command(r, name, &echo);
        // A proper prefix of "echo": a lookup that compared only as many characters as it was
        // given would wrongly find it.
        vetu_string_set_str(name, "ech");
        // Left uninitialized because both lookups that take it are expected to fail, and nothing
        // reads it afterwards.
        CliRegistryCommand scratch;
        found_prefix = cli_registry_get_command(r, name, &scratch);
        vetu_string_set_str(name, "nothing");
        found_unknown = cli_registry_get_command(r, name, &scratch);
        vetu_string_set_str(name, "excl");
        found_exclusive = cli_registry_get_command(r, name, &exclusive);
        // Read while the registry still lives, since the semaphore goes away with it. After
        // cli_registry_free the copied pointer is only compared with nullptr, never used.
        exclusive_count = vetu_semaphore_get_count(exclusive.run_semaphore);
        vetu_string_free(name);

        // The dictionary belongs to the registry, so the lock is held for the whole walk by index.
        // Each name is copied into a std::string because the originals are freed with the
        // registry.
        cli_registry_lock(r);
        CliCommandDict *d = cli_registry_get_commands(r);
        for (size_t i = 0; i < cli_command_dict_size(d); i++) {
            names.push_back(vetu_string_get_cstr(cli_command_dict_name_at(d, i)));
        }
        cli_registry_unlock(r);

        cli_registry_free(r);
        heap_after = memmgr_get_free_heap();
    });

    EXPECT_TRUE(found_echo);
    EXPECT_EQ(echo.execute_callback, &cmd_b);
    EXPECT_EQ(echo.context, &ctx_b);
    EXPECT_EQ(echo.flags, CliCommandFlagUseShellThread);
    EXPECT_EQ(echo.stack_depth, 512u);
    EXPECT_EQ(echo.run_semaphore, nullptr);
    EXPECT_FALSE(found_prefix);
    EXPECT_FALSE(found_unknown);
    EXPECT_TRUE(found_exclusive);
    EXPECT_EQ(exclusive.stack_depth, 2048u);
    ASSERT_NE(exclusive.run_semaphore, nullptr);
    // One permit available: the command is registered but not running.
    EXPECT_EQ(exclusive_count, 1u);
    // "echo" stays first although it was registered again after "excl", and "excl2" appears once
    // despite two registrations.
    EXPECT_EQ(names, (std::vector<std::string> {"echo", "top", "excl", "excl2"}));
    /* Names, records and semaphores all went back. */
    EXPECT_EQ(heap_after, heap_before);
}

TEST(CliRegistry, DefaultStackIs4096)
{
    static CliRegistryCommand c;
    static bool found;
    fwtest::run_body([] {
        CliRegistry *r = cli_registry_alloc();
        // This form takes no stack size, unlike cli_registry_add_command_ex, so the depth read
        // back is the registry's own default.
        cli_registry_add_command(r, "x", CliCommandFlagDefault, cmd_a, nullptr);
        VetuString *name = vetu_string_alloc_set_str("x");
        found = cli_registry_get_command(r, name, &c);
        vetu_string_free(name);
        cli_registry_free(r);
    });
    EXPECT_TRUE(found);
    EXPECT_EQ(c.stack_depth, 4096u);
}

class CliRegistryMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(CliRegistryMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam()); }

// Each entry holds a case name, the misuse and the text expected from the crash. The call is meant
// not to return, so the registries and strings made inside the lambdas are not freed.
const fwtest::MisuseCase kMisuse[] = {
    {"NoRegistry", [] { cli_registry_add_command(nullptr, "a", CliCommandFlagDefault, cmd_a, nullptr); },
     "vetu_check failed"},
    {"NoName", [] { cli_registry_add_command(cli_registry_alloc(), nullptr, CliCommandFlagDefault, cmd_a, nullptr); },
     "vetu_check failed"},
    {"NoCallback", [] { cli_registry_add_command(cli_registry_alloc(), "a", CliCommandFlagDefault, nullptr, nullptr); },
     "vetu_check failed"},
    {"NameWithSpace",
     [] { cli_registry_add_command(cli_registry_alloc(), "a b", CliCommandFlagDefault, cmd_a, nullptr); },
     "vetu_check failed"},
    {"ShellThreadWithoutStdio",
     [] {
         // Combining two enumerators with | gives an integer, which C++ does not convert back to
         // the enum by itself, hence the cast.
         cli_registry_add_command(cli_registry_alloc(), "a",
                                  (CliCommandFlag)(CliCommandFlagUseShellThread | CliCommandFlagDontAttachStdio), cmd_a,
                                  nullptr);
     },
     "vetu_check failed"},
    {"LookupWithoutRegistry",
     [] {
         CliRegistryCommand c;
         cli_registry_get_command(nullptr, vetu_string_alloc_set_str("a"), &c);
     },
     "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliRegistryMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());

TEST(CliCommand, PrintUsage)
{
    static std::string with_option, without_option;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        cli_print_usage("crypto", "<read|write>", "frob");
        with_option = take_output();
        cli_print_usage("crypto", "<read|write>", nullptr);
        without_option = take_output();
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    // The usage line ends without a line break; only the line about the illegal option has one.
    EXPECT_EQ(with_option, "crypto: illegal option -- frob\r\nusage: crypto <read|write>");
    EXPECT_EQ(without_option, "usage: crypto <read|write>");
}

/* Each call consumes at most one waiting byte and is true only for ETX or
 * a broken pipe. */
TEST(CliCommand, PipeBrokenOrEtx)
{
    static std::vector<bool> results;
    static std::vector<size_t> left;
    fwtest::run_body([] {
        PipeSideBundle p = pipe_alloc(16, 1);
        pipe_install_as_stdio(p.bobs_side);
        // Records the answer and then the bytes still waiting, so a byte that was consumed can be
        // told from one that was only looked at.
        auto step = [&] {
            results.push_back(cli_is_pipe_broken_or_is_etx_next_char(p.bobs_side));
            left.push_back(pipe_bytes_available(p.bobs_side));
        };
        step(); /* nothing waits */
        // The octal escape \003 is ETX, the byte Ctrl-C sends. Both bytes go in at once, so the
        // next step also proves that only one is taken.
        pipe_send(p.alices_side, "x\003", 2);
        step(); /* the letter: consumed, false */
        step(); /* ETX */
        pipe_send(p.alices_side, "y", 1);
        // Freeing this end is what breaks the pipe, while "y" still waits at the other end.
        pipe_free(p.alices_side);
        step(); /* broken, with a byte still waiting: the byte is not read */
        // The callbacks are taken off before bobs_side is freed, as this thread's stdio was routed
        // to that pipe end.
        vetu_thread_set_stdout_callback(nullptr, nullptr);
        vetu_thread_set_stdin_callback(nullptr, nullptr);
        pipe_free(p.bobs_side);
    });
    // Read in pairs with the counts below: nothing waits (false, 0), "x" taken (false, 1), ETX
    // taken (true, 0), broken pipe (true, 1).
    EXPECT_EQ(results, (std::vector<bool> {false, false, true, true}));
    EXPECT_EQ(left, (std::vector<size_t> {0, 1, 0, 1}));
}

/* ---- argument readers ---- */

struct IntCase {
    const char *input;
    bool ok;
    int32_t value; /* stored, or the untouched sentinel */
    const char *rest;
};

TEST(CliArgs, ReadIntAndTrim)
{
    // A success removes the whole first word, not just its digits: "12abc def" gives 12 and leaves
    // "def". The prefix picks the base, so "010" is 8. 2147483648 is one above INT32_MAX and
    // fails, and a failure leaves the text as it was. A leading space is a failure too, not
    // skipped.
    static const IntCase cases[] = {
        {"12abc def", true, 12, "def"},
        {"0x1F", true, 31, ""},
        {"-5", true, -5, ""},
        {"0b101 x", true, 5, "x"},
        {"010", true, 8, ""},
        {"7  \t x \r\n", true, 7, "x"},
        {"2147483647", true, 2147483647, ""},
        {"-2147483648 y", true, INT32_MIN, "y"},
        {"2147483648", false, 99, "2147483648"},
        {"abc", false, 99, "abc"},
        {" 5", false, 99, " 5"},
        {"", false, 99, ""},
    };
    static std::vector<bool> ok;
    static std::vector<int32_t> values;
    static std::vector<std::string> rests;
    fwtest::run_body([] {
        for (const IntCase &c : cases) {
            VetuString *args = vetu_string_alloc_set_str(c.input);
            // No successful case yields 99, so finding it afterwards shows that the reader stored
            // nothing.
            int32_t value = 99;
            ok.push_back(args_read_int_and_trim(args, &value));
            values.push_back(value);
            rests.push_back(vetu_string_get_cstr(args));
            vetu_string_free(args);
        }
    });
    // An assertion rather than an expectation, because the loop indexes the result vectors by case
    // number.
    ASSERT_EQ(ok.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].input);
        EXPECT_EQ(ok[i], cases[i].ok);
        EXPECT_EQ(values[i], cases[i].value);
        EXPECT_EQ(rests[i], cases[i].rest);
    }
}

TEST(CliArgs, ReadStringAndFirstWordLength)
{
    struct Case {
        const char *input;
        size_t first_word;
        bool ok;
        const char *word;
        const char *rest;
    };
    static const Case cases[] = {
        {"abc def", 3, true, "abc", "def"},
        {"abc   def  ", 3, true, "abc", "def"},
        {"abc", 3, true, "abc", ""},
        {" abc", 0, false, "-", " abc"},
        {"", 0, false, "-", ""},
    };
    static std::vector<size_t> lengths;
    static std::vector<bool> ok;
    static std::vector<std::string> words, rests;
    fwtest::run_body([] {
        for (const Case &c : cases) {
            VetuString *args = vetu_string_alloc_set_str(c.input);
            // A failed read must leave this "-" in place.
            VetuString *word = vetu_string_alloc_set_str("-");
            // Measured before the read, which removes the first word from args.
            lengths.push_back(args_get_first_word_length(args));
            ok.push_back(args_read_string_and_trim(args, word));
            words.push_back(vetu_string_get_cstr(word));
            rests.push_back(vetu_string_get_cstr(args));
            vetu_string_free(word);
            vetu_string_free(args);
        }
    });
    ASSERT_EQ(ok.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].input);
        EXPECT_EQ(lengths[i], cases[i].first_word);
        EXPECT_EQ(ok[i], cases[i].ok);
        EXPECT_EQ(words[i], cases[i].word);
        EXPECT_EQ(rests[i], cases[i].rest);
    }
}

TEST(CliArgs, ReadHexBytes)
{
    struct Case {
        const char *input;
        size_t count;
        bool ok;
        std::vector<uint8_t> bytes; /* what a successful read stored */
    };
    // A count of 2 needs a first word of exactly four hex digits in either case: three, six or a
    // "g" among them fail. Zero bytes from an empty text is a success.
    static const Case cases[] = {
        {"a1B2", 2, true, {0xA1, 0xB2}},
        {"a1B2 rest", 2, true, {0xA1, 0xB2}},
        {"a1b", 2, false, {}},
        {"a1b2c3", 2, false, {}},
        {"a1g2", 2, false, {}},
        {"", 0, true, {}},
        {"", 1, false, {}},
    };
    static std::vector<bool> ok;
    static std::vector<std::vector<uint8_t>> bytes;
    static std::vector<std::string> args_after;
    fwtest::run_body([] {
        for (const Case &c : cases) {
            VetuString *args = vetu_string_alloc_set_str(c.input);
            // The extra byte keeps data() a valid pointer when count is 0; the resize below cuts
            // it off before the comparison.
            std::vector<uint8_t> out(c.count + 1, 0xEE);
            ok.push_back(args_read_hex_bytes(args, out.data(), c.count));
            out.resize(c.count);
            bytes.push_back(out);
            args_after.push_back(vetu_string_get_cstr(args));
            vetu_string_free(args);
        }
    });
    ASSERT_EQ(ok.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].input);
        EXPECT_EQ(ok[i], cases[i].ok);
        // After a failure the buffer is left unchecked: for "a1g2" the reader may or may not have
        // stored 0xA1 before it met the "g".
        if (cases[i].ok) {
            EXPECT_EQ(bytes[i], cases[i].bytes);
        }
        /* The word stays in the text. */
        EXPECT_EQ(args_after[i], cases[i].input);
    }
}
