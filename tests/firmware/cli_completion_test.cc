/* Command completion fed through the parser and both components' key
 * tables in the session's order (completion, then the line editor): the
 * exact bytes for unique, ambiguous and no matches, moving the selection in
 * the grid, and picking one. The editor runs without a session, so its
 * prompt is ">: " (3 columns). */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_ansi.h"
#include "cli_registry.h"
#include "cli_shell_completions.h"
#include "cli_shell_line.h"
#include "core/memmgr.h"
#include "core/string.h"
#include "core/thread.h"
#include "firmware_test.h"

namespace {

std::string g_out;

void capture(const char *data, size_t size, void *) { g_out.append(data, size); }

std::string take_output()
{
    vetu_thread_stdout_flush();
    std::string out = g_out;
    g_out.clear();
    return out;
}

void cmd(PipeSide *, VetuString *, void *) { }

bool dispatch(const CliShellKeyComboSet &set, CliKeyCombo combo, void *context)
{
    for (size_t i = 0; i < set.count; i++) {
        if (set.records[i].combo.modifiers == combo.modifiers && set.records[i].combo.key == combo.key &&
            set.records[i].action(combo, context)) {
            return true;
        }
    }
    return set.fallback && set.fallback(combo, context);
}

/* A session's components without the session. */
struct Fixture {
    CliRegistry *registries[2];
    CliShellLine *line;
    CliShellCompletions *completions;
    CliAnsiParser *parser;

    Fixture(const std::vector<const char *> &global, const std::vector<const char *> &builtin)
    {
        registries[0] = cli_registry_alloc();
        registries[1] = cli_registry_alloc();
        for (const char *n : global) cli_registry_add_command(registries[0], n, CliCommandFlagDefault, cmd, nullptr);
        for (const char *n : builtin) {
            cli_registry_add_command(registries[1], n, CliCommandFlagUseShellThread, cmd, nullptr);
        }
        line = cli_shell_line_alloc(nullptr);
        completions = cli_shell_completions_alloc(registries, nullptr, line);
        parser = cli_ansi_parser_alloc();
    }

    ~Fixture()
    {
        cli_ansi_parser_free(parser);
        cli_shell_completions_free(completions);
        cli_shell_line_free(line);
        cli_registry_free(registries[0]);
        cli_registry_free(registries[1]);
    }

    /* Types `input` and returns what was echoed. */
    std::string type(const std::string &input)
    {
        for (char c : input) {
            CliAnsiParserResult r = cli_ansi_parser_feed(parser, c);
            if (!r.is_done || r.result.key == CliKeyUnrecognized) continue;
            if (!dispatch(cli_shell_completions_key_combo_set, r.result, completions)) {
                dispatch(cli_shell_line_key_combo_set, r.result, line);
            }
        }
        return take_output();
    }

    std::string edited() const { return vetu_string_get_cstr(cli_shell_line_get_editing(line)); }
};

const std::vector<const char *> kGlobal = {"echo", "free",    "free_blocks", "top",   "uptime",
                                           "log",  "netstat", "device_info", "crypto"};
const std::vector<const char *> kBuiltin = {"help", "?", "exit"};

const std::string kUp = "\033[A", kDown = "\033[B", kRight = "\033[C", kLeft = "\033[D", kEsc = "\033\033";

std::string cell(const char *name) { return name + std::string(30 - strlen(name), ' '); }

std::string lit(const char *name) { return "\033[7m" + cell(name) + "\033[0m"; }

} // namespace

TEST(CliCompletion, UniqueMatchIsInserted)
{
    static std::string echo, line_text;
    static size_t cursor, entries;
    static bool displaying;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        echo = f.type("he\t");
        line_text = f.edited();
        cursor = cli_shell_line_get_line_position(f.line);
        displaying = f.completions->is_displaying;
        entries = f.line->history_entries;
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(echo, "he\033[4Ghelp\033[0K");
    EXPECT_EQ(line_text, "help");
    EXPECT_EQ(cursor, 4u);
    EXPECT_FALSE(displaying);
    EXPECT_EQ(entries, 1u);
}

/* With text after the cursor the inserted name ends at the cursor, and the
 * terminal cursor is put back there. */
TEST(CliCompletion, UniqueMatchBeforeFollowingText)
{
    static std::string echo, line_text, after;
    static size_t cursor;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        f.type("up -x" + kLeft + kLeft + kLeft);
        echo = f.type("\t");
        line_text = f.edited();
        cursor = cli_shell_line_get_line_position(f.line);
        after = f.type("Z");
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(echo, "\033[4Guptime -x\033[0K\033[10G");
    EXPECT_EQ(line_text, "uptime -x");
    EXPECT_EQ(cursor, 6u);
    EXPECT_EQ(after, "\033[4hZ\033[4l");
}

TEST(CliCompletion, EmptyLineListsEveryNameInFourRows)
{
    static std::string echo;
    static size_t variants;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        echo = f.type("\t");
        variants = f.completions->variants.size;
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    /* The last column unpadded: a row fits an 80-column terminal. */
    std::string grid = "\n\r" + lit("echo") + cell("free") + "free_blocks" + "\r\n" + cell("top") + cell("uptime") +
        "log" + "\r\n" + cell("netstat") + cell("device_info") + "crypto" + "\r\n" + cell("help") + cell("?") + "exit" +
        "\r\n" + "\033[0J\033[5A\033[4G";
    EXPECT_EQ(variants, 12u);
    EXPECT_EQ(echo, grid);
}

/* Two matches: the grid, Tab moves right and wraps, Enter inserts the pick
 * and hides the grid without running the line; a second Enter runs it. */
TEST(CliCompletion, AmbiguousPickWithTabAndEnter)
{
    static std::string open, tab1, tab2, enter1, line_after_pick, enter2;
    static size_t entries_after_pick;
    static std::vector<std::string> history;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        open = f.type("f\t");
        tab1 = f.type("\t");
        tab2 = f.type("\t");
        f.type("\t");
        enter1 = f.type("\r");
        line_after_pick = f.edited();
        entries_after_pick = f.line->history_entries;
        enter2 = f.type("\r");
        history.push_back(vetu_string_get_cstr(f.line->history[1]));
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(open, "f\n\r" + lit("free") + cell("free_blocks") + "\033[0J\033[1A\033[5G");
    EXPECT_EQ(tab1, "\n\r\033[1G" + cell("free") + "\033[1G\033[31G" + lit("free_blocks") + "\033[1A\033[5G");
    EXPECT_EQ(tab2, "\n\r\033[31G" + cell("free_blocks") + "\033[1G\033[1G" + lit("free") + "\033[1A\033[5G");
    /* The second variant was selected when Enter came. */
    EXPECT_EQ(enter1, "\033[4Gfree_blocks\033[0K\033[15G\033[0J\033[15G");
    EXPECT_EQ(line_after_pick, "free_blocks");
    EXPECT_EQ(entries_after_pick, 1u);
    EXPECT_EQ(enter2, "\r\n\r\n>: ");
    EXPECT_EQ(history, (std::vector<std::string> {"free_blocks"}));
}

/* In the arguments nothing is completed: a red note, hidden by the next
 * key, which then acts on the line. */
TEST(CliCompletion, NoCompletionsInArguments)
{
    static std::string open, next, line_text;
    static bool shown, hidden;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        open = f.type("echo \t");
        shown = f.completions->is_displaying;
        next = f.type("a");
        hidden = !f.completions->is_displaying;
        line_text = f.edited();
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(open, "echo \n\r\033[31mno completions\033[0m\033[0J\033[1A\033[9G");
    EXPECT_TRUE(shown);
    EXPECT_EQ(next, "\033[9G\033[0J\033[9Ga");
    EXPECT_TRUE(hidden);
    EXPECT_EQ(line_text, "echo a");
}

/* A prefix nobody has: the same note; Esc hides it and is consumed. */
TEST(CliCompletion, UnknownPrefixAndEsc)
{
    static std::string open, esc, line_text;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        open = f.type("zz\t");
        esc = f.type(kEsc);
        line_text = f.edited();
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(open, "zz\n\r\033[31mno completions\033[0m\033[0J\033[1A\033[6G");
    EXPECT_EQ(esc, "\033[6G\033[0J\033[6G");
    EXPECT_EQ(line_text, "zz");
}

/* Moving the selection: n names c0.. in the grid, the keys after Tab, and
 * the index selected at the end. */
TEST(CliCompletion, SelectionMoves)
{
    struct Case {
        const char *name;
        size_t n;
        std::string keys;
        size_t selected;
    };
    static const std::vector<Case> cases = {
        {"RightWrapsToFirst", 4, kRight + kRight + kRight + kRight, 0},
        {"LeftFromFirstWrapsToLast", 4, kLeft, 3},
        {"DownInColumn", 12, kDown + kDown, 6},
        {"DownFromLastRowToNextColumnTop", 12, kDown + kDown + kDown + kDown, 1},
        {"DownFromLastColumnToFirst", 12, kRight + kRight + kDown + kDown + kDown + kDown, 0},
        {"UpFromFirstToLastColumnBottom", 12, kUp, 11},
        {"UpFromColumnTopToPreviousBottom", 12, kRight + kUp, 9},
        /* Five names: columns of 2, 2 and 1 rows. */
        {"ShortColumnDown", 5, kRight + kRight + kDown, 0},
        {"ShortColumnUp", 5, kUp, 2},
        {"DownFromSecondColumnBottom", 5, kRight + kDown + kDown, 2},
        {"TwoNamesDownWraps", 2, kDown, 1},
        {"OneRowUp", 3, kUp, 2},
    };
    static std::vector<size_t> got;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        for (const Case &c : cases) {
            std::vector<std::string> names;
            for (size_t i = 0; i < c.n; i++) names.push_back("c" + std::to_string(i));
            std::vector<const char *> ptrs;
            for (const std::string &s : names) ptrs.push_back(s.c_str());
            Fixture f(ptrs, {});
            f.type("\t" + c.keys);
            got.push_back(f.completions->selected);
        }
        take_output();
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(got[i], cases[i].selected) << cases[i].name;
}

/* A move across rows redraws both cells with the row offsets. */
TEST(CliCompletion, MoveRedrawAcrossRows)
{
    static std::string down, up;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        f.type("\t");
        down = f.type(kDown + kDown);
        up = f.type(kUp);
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(down,
              "\n\r\033[1G" + cell("echo") + "\033[1G\033[1B\033[1G" + lit("top") + "\033[2A\033[4G" +
                  "\n\r\033[1B\033[1G" + cell("top") + "\033[1A\033[1G\033[2B\033[1G" + lit("netstat") +
                  "\033[3A\033[4G");
    EXPECT_EQ(up,
              "\n\r\033[2B\033[1G" + cell("netstat") + "\033[2A\033[1G\033[1B\033[1G" + lit("top") + "\033[2A\033[4G");
}

/* Without the grid the arrows, Enter and Esc go to the line editor. */
TEST(CliCompletion, KeysPassThroughWhenHidden)
{
    static std::string echo;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        echo = f.type("ab" + kLeft + kRight + kEsc + "\r");
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(echo, "ab\033[1D\033[1C\r\n\r\n>: ");
}

/* Completing a recalled entry completes a copy of it in the edited line;
 * the entry itself stays. */
TEST(CliCompletion, RecalledEntryIsCompletedAsCopy)
{
    static std::string slot0, slot1;
    static size_t position;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        Fixture f(kGlobal, kBuiltin);
        f.type("he\r");
        f.type(kUp + "\t");
        position = f.line->history_position;
        slot0 = vetu_string_get_cstr(f.line->history[0]);
        slot1 = vetu_string_get_cstr(f.line->history[1]);
        take_output();
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(slot0, "help");
    EXPECT_EQ(slot1, "he");
}

TEST(CliCompletion, FreeReturnsTheHeap)
{
    static size_t before, after;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        before = memmgr_get_free_heap();
        {
            Fixture f(kGlobal, kBuiltin);
            f.type("\t\t\r\tf\t");
        }
        after = memmgr_get_free_heap();
        take_output();
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(after, before);
}
