/* The terminal input parser (byte sequences, the Escape time-out) and the
 * line editor fed through it: the exact bytes each key sequence echoes, the
 * edited line and cursor afterwards, and the history. The editor runs
 * without a session, so its prompt is ">: " (3 columns), except where a
 * test gives it the stand-in session below to show prompts of any length. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_ansi.h"
#include "cli_shell.h"
#include "cli_shell_line.h"
#include "core/memmgr.h"
#include "core/string.h"
#include "core/thread.h"
#include "firmware_test.h"

namespace {

/* In an input script: 10 ms pass without a byte. */
constexpr char kPause = '\xFF';

std::string g_out;

void capture(const char *data, size_t size, void *) { g_out.append(data, size); }

std::string take_output()
{
    vetu_thread_stdout_flush();
    std::string out = g_out;
    g_out.clear();
    return out;
}

/* Feeds `input` as the session does: byte by byte through the parser, each
 * finished key to the line editor's table, then its fallback. */
void type(CliAnsiParser *parser, CliShellLine *line, const std::string &input)
{
    for (char c : input) {
        CliAnsiParserResult r = c == kPause ? cli_ansi_parser_feed_timeout(parser) : cli_ansi_parser_feed(parser, c);
        if (!r.is_done || r.result.key == CliKeyUnrecognized) continue;
        const CliShellKeyComboSet &set = cli_shell_line_key_combo_set;
        bool consumed = false;
        for (size_t i = 0; i < set.count && !consumed; i++) {
            if (set.records[i].combo.modifiers == r.result.modifiers && set.records[i].combo.key == r.result.key) {
                consumed = set.records[i].action(r.result, line);
            }
        }
        if (!consumed && set.fallback) set.fallback(r.result, line);
    }
}

std::string key_name(const CliAnsiParserResult &r)
{
    if (!r.is_done) return "-";
    return std::to_string(r.result.modifiers) + ":" + std::to_string(r.result.key);
}

const std::string kUp = "\033[A", kDown = "\033[B", kRight = "\033[C", kLeft = "\033[D";
const std::string kHome = "\033[H", kEnd = "\033[F";
const std::string kCtrlLeft = "\033[1;5D", kCtrlRight = "\033[1;5C";

} // namespace

/* Each case: the bytes fed, and every result in order ("-" when a byte or
 * the pause finished nothing, "modifiers:key" otherwise). */
TEST(CliAnsiParser, Sequences)
{
    struct Case {
        const char *name;
        std::string input;
        std::vector<std::string> results;
    };
    static const std::vector<Case> cases = {
        {"PlainByte", "a", {"0:97"}},
        {"LoneEscAfterPause", std::string("\033") + kPause, {"-", "0:27"}},
        {"PauseOutsideSequence", std::string(1, kPause), {"-"}},
        {"EscEsc", "\033\033", {"-", "0:27"}},
        {"AltX", "\033x", {"-", "2:120"}},
        {"Up", "\033[A", {"-", "-", "0:131"}},
        {"Down", "\033[B", {"-", "-", "0:132"}},
        {"Right", "\033[C", {"-", "-", "0:130"}},
        {"Left", "\033[D", {"-", "-", "0:129"}},
        {"End", "\033[F", {"-", "-", "0:134"}},
        {"Home", "\033[H", {"-", "-", "0:133"}},
        {"BraceOther", "\033[Z", {"-", "-", "0:0"}},
        {"DeleteKeyEndsAtDigit", "\033[3~", {"-", "-", "0:0", "0:126"}},
        {"CtrlLeft", "\033[1;5D", {"-", "-", "-", "-", "-", "4:129"}},
        {"AltRight", "\033[1;3C", {"-", "-", "-", "-", "-", "2:130"}},
        {"ShiftUpIsAlt", "\033[1;2A", {"-", "-", "-", "-", "-", "2:131"}},
        {"ModifiedOtherIsUnrecognized", "\033[1;5Z", {"-", "-", "-", "-", "-", "4:0"}},
        {"OneThenOther", "\033[1x", {"-", "-", "-", "0:0"}},
        /* A pause drops a sequence in progress without a key. */
        {"PauseDropsSequence", std::string("\033[1") + kPause + "a", {"-", "-", "-", "-", "0:97"}},
        {"RawLeft", "\x81", {"0:129"}},
        {"RawEnd", "\x86", {"0:134"}},
    };
    static std::vector<std::vector<std::string>> got;
    fwtest::run_body([] {
        CliAnsiParser *parser = cli_ansi_parser_alloc();
        for (const Case &c : cases) {
            std::vector<std::string> results;
            for (char b : c.input) {
                results.push_back(
                    key_name(b == kPause ? cli_ansi_parser_feed_timeout(parser) : cli_ansi_parser_feed(parser, b)));
            }
            got.push_back(results);
            cli_ansi_parser_feed_timeout(parser); /* back to Initial for the next case */
        }
        cli_ansi_parser_free(parser);
    });
    ASSERT_EQ(got.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        EXPECT_EQ(got[i], cases[i].results) << cases[i].name;
    }
}

/* Each case starts from a fresh editor: what it echoes for the input, and
 * the line and cursor after it. */
TEST(CliShellLine, EditingEchoes)
{
    struct Case {
        const char *name;
        std::string input;
        std::string echo;
        std::string line;
        size_t cursor;
    };
    static const std::vector<Case> cases = {
        {"Typing", "abc", "abc", "abc", 3},
        {"InsertInside", "abc" + kLeft + kLeft + "X", "abc\033[1D\033[1D\033[4hX\033[4l", "aXbc", 2},
        {"LeftAtStartAndRightAtEnd", "a" + kRight + kLeft + kLeft, "a\033[1D", "a", 0},
        {"BackspaceOnEmptyRings", "\b", "\a", "", 0},
        {"BackspaceAtEnd", "ab\b", "ab\033[1D\033[0K", "a", 1},
        {"DelInside", "abc" + kLeft + "\x7f", "abc\033[1D\033[1Dc\033[0K\033[1D", "ac", 1},
        {"HomeEnd", "abc" + kHome + kEnd, "abc\033[4G\033[7G", "abc", 3},
        {"InsertAfterHome", "bc" + kHome + "a", "bc\033[4G\033[4ha\033[4l", "abc", 1},
        {"CtrlLeftRuns", "abc def" + kCtrlLeft + kCtrlLeft + kCtrlLeft + kCtrlLeft,
         "abc def\033[8G\033[7G\033[4G\033[4G", "abc def", 0},
        {"CtrlRightRuns",
         "a+b  c" + kHome + kCtrlRight + kCtrlRight + kCtrlRight + kCtrlRight + kCtrlRight + kCtrlRight,
         "a+b  c\033[4G\033[5G\033[6G\033[7G\033[9G\033[10G\033[10G", "a+b  c", 6},
        {"CtrlWThreeTimes", "abc def\x17\x17\x17",
         "abc def\033[8G\033[0K\033[8G\033[7G\033[0K\033[7G\033[4G\033[0K\033[4G", "", 0},
        {"CtrlWInside", "abc def" + kLeft + kLeft + "\x17", "abc def\033[1D\033[1D\033[8Gef\033[0K\033[8G", "abc ef",
         4},
        {"CtrlC", "ab\x03", "ab^C\r\n>: ", "", 0},
        {"CtrlL", "ab" + kLeft + "\x0c", "ab\033[1D\033[2J\033[3J\033[1;1H>: ab\033[5G", "ab", 1},
        {"AltXDoesNothing", "\033x", "", "", 0},
        {"ShiftUpDoesNothing", "\033[1;2A", "", "", 0},
        {"DeleteKeyInsertsTilde", "\033[3~", "~", "~", 1},
        {"LoneEscDoesNothing", std::string("a\033") + kPause, "a", "a", 1},
        {"RawLeftMoves", "ab\x81", "ab\033[1D", "ab", 1},
        {"OtherHighBytesIgnored", "\x90\xa0\x80", "", "", 0},
        {"ControlBytesIgnored", "\x01\x02\t", "", "", 0},
        {"BlankLineEnter", "   \r", "   \r\n>: ", "", 0},
    };
    static std::vector<std::string> echoes, lines;
    static std::vector<size_t> cursors, entries;
    static size_t heap_before, heap_after;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        heap_before = memmgr_get_free_heap();
        CliAnsiParser *parser = cli_ansi_parser_alloc();
        for (const Case &c : cases) {
            CliShellLine *line = cli_shell_line_alloc(nullptr);
            type(parser, line, c.input);
            echoes.push_back(take_output());
            lines.push_back(vetu_string_get_cstr(cli_shell_line_get_selected(line)));
            cursors.push_back(cli_shell_line_get_line_position(line));
            entries.push_back(line->history_entries);
            cli_shell_line_free(line);
        }
        cli_ansi_parser_free(parser);
        heap_after = memmgr_get_free_heap();
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    ASSERT_EQ(echoes.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(echoes[i], cases[i].echo);
        EXPECT_EQ(lines[i], cases[i].line);
        EXPECT_EQ(cursors[i], cases[i].cursor);
        EXPECT_EQ(entries[i], 1u); /* nothing entered */
    }
    EXPECT_EQ(heap_after, heap_before);
}

namespace {

std::vector<std::string> history_of(CliShellLine *line)
{
    std::vector<std::string> h;
    for (size_t i = 0; i < line->history_entries; i++) h.push_back(vetu_string_get_cstr(line->history[i]));
    return h;
}

} // namespace

TEST(CliShellLine, EnterAndHistory)
{
    static std::string enter_echo, up_echo, up_at_oldest, down_at_zero;
    static std::vector<std::string> after_ten, after_repeat, after_edit, after_recall_enter;
    static std::string recalled_edit_slot0, recalled_edit_slot1;
    static size_t cursor_after_up;
    static std::string trimmed;

    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        CliAnsiParser *parser = cli_ansi_parser_alloc();
        CliShellLine *line = cli_shell_line_alloc(nullptr);

        type(parser, line, "  c0  \r");
        enter_echo = take_output();
        trimmed = vetu_string_get_cstr(line->history[1]);
        for (int i = 1; i < 10; i++) type(parser, line, "c" + std::to_string(i) + "\r");
        after_ten = history_of(line);
        take_output();

        /* Down at the edited line: nothing. */
        type(parser, line, kDown);
        down_at_zero = take_output();

        type(parser, line, kUp);
        up_echo = take_output();
        cursor_after_up = cli_shell_line_get_line_position(line);
        for (int i = 0; i < 8; i++) type(parser, line, kUp);
        take_output();
        type(parser, line, kUp); /* already at the oldest */
        up_at_oldest = take_output();
        for (int i = 0; i < 9; i++) type(parser, line, kDown);
        take_output();

        /* A line equal to an older entry moves it to the front. */
        type(parser, line, "c3\r");
        after_repeat = history_of(line);

        /* Editing a recalled entry edits a copy in slot 0. */
        type(parser, line, kUp + "x");
        recalled_edit_slot0 = vetu_string_get_cstr(line->history[0]);
        recalled_edit_slot1 = vetu_string_get_cstr(line->history[1]);
        type(parser, line, "\x03");
        after_edit = history_of(line);

        /* Entering a recalled entry unchanged moves it to the front. */
        type(parser, line, kUp + kUp + kUp + "\r");
        after_recall_enter = history_of(line);
        take_output();

        cli_shell_line_free(line);
        cli_ansi_parser_free(parser);
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });

    EXPECT_EQ(enter_echo, "  c0  \r\n\r\n>: ");
    EXPECT_EQ(trimmed, "c0");
    /* Ten distinct lines: the nine newest are kept. */
    EXPECT_EQ(after_ten, (std::vector<std::string> {"", "c9", "c8", "c7", "c6", "c5", "c4", "c3", "c2", "c1"}));
    EXPECT_EQ(down_at_zero, "");
    EXPECT_EQ(up_echo, "\033[1G>: c9\033[0K");
    EXPECT_EQ(cursor_after_up, 2u);
    EXPECT_EQ(up_at_oldest, "");
    EXPECT_EQ(after_repeat, (std::vector<std::string> {"", "c3", "c9", "c8", "c7", "c6", "c5", "c4", "c2", "c1"}));
    EXPECT_EQ(recalled_edit_slot0, "c3x");
    EXPECT_EQ(recalled_edit_slot1, "c3");
    EXPECT_EQ(after_edit, after_repeat);
    EXPECT_EQ(after_recall_enter,
              (std::vector<std::string> {"", "c8", "c3", "c9", "c7", "c6", "c5", "c4", "c2", "c1"}));
}

/* Ctrl-D marks the editor as exiting: a later Enter prints no new prompt. */
TEST(CliShellLine, CtrlDThenEnterPrintsNoPrompt)
{
    static std::string ctrl_d, enter;
    static bool exiting;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        CliAnsiParser *parser = cli_ansi_parser_alloc();
        CliShellLine *line = cli_shell_line_alloc(nullptr);
        type(parser, line, "\x04");
        ctrl_d = take_output();
        exiting = line->about_to_exit;
        type(parser, line, "x\r");
        enter = take_output();
        cli_shell_line_free(line);
        cli_ansi_parser_free(parser);
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(ctrl_d, "^D");
    EXPECT_TRUE(exiting);
    EXPECT_EQ(enter, "x\r\n");
}

TEST(CliShellLine, PromptAndRerender)
{
    static std::string prompt, rerender;
    static size_t prompt_length;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        CliAnsiParser *parser = cli_ansi_parser_alloc();
        CliShellLine *line = cli_shell_line_alloc(nullptr);
        cli_shell_line_prompt(line);
        prompt = take_output();
        prompt_length = cli_shell_line_prompt_length(line);
        type(parser, line, "help" + kLeft);
        take_output();
        cli_shell_line_full_rerender(line);
        rerender = take_output();
        cli_shell_line_free(line);
        cli_ansi_parser_free(parser);
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });
    EXPECT_EQ(prompt, "\r\n>: ");
    EXPECT_EQ(prompt_length, 3u);
    EXPECT_EQ(rerender, "\033[1G>: help\033[0K\033[7G");
}

/* ---- a prompt from a session ---- */

namespace {

/* A session, not started, whose prompt the line editor shows: a line
 * editor of it runs Enter's line from the session's registry, where "ls"
 * notes what it was given. */
std::vector<std::string> g_executed;

void note_ls(PipeSide *, VetuString *args, void *)
{
    g_executed.push_back(vetu_string_empty(args) ? "ls" : "ls " + std::string(vetu_string_get_cstr(args)));
}

void no_banner(void *) { }

} // namespace

/* Every output that shows the prompt or moves to a column counts from one
 * rendering of it: "<prompt>>: " as far as 127 characters go. A prompt
 * longer than a small buffer must neither be cut shorter than that nor put
 * the cursor elsewhere than where the text ends. */
TEST(CliShellLine, PromptOfAnyLengthShowsWholeAndTheCursorFollowsIt)
{
    static std::vector<std::string> prompts;
    prompts = {"", "917"};
    /* Around the sizes a short buffer would cut at, and the limit. */
    for (size_t n : {27, 28, 29, 60, 61, 100, 124, 125, 200}) {
        std::string p;
        for (size_t i = 0; i < n; i++) p.push_back((char)('a' + i % 26));
        prompts.push_back(p);
    }
    struct Step {
        const char *what;
        std::string input; /* empty: the call named by `what` */
    };
    static const std::vector<Step> steps = {
        {"prompt", ""},
        {"type", "help" + kLeft},
        {"full rerender", ""},
        {"Home", kHome},
        {"End", kEnd},
        {"Ctrl-L", "\x0c"},
        {"Ctrl-Left", kCtrlLeft},
        {"Ctrl-W at the end", kEnd + "\x17"},
        {"Enter", "ls\r"},
        {"Up", kUp},
        {"Ctrl-C", "\x03"},
    };
    static std::vector<std::vector<std::string>> outputs;
    static std::vector<size_t> lengths;
    static std::vector<std::vector<std::string>> executed;
    fwtest::run_body([] {
        vetu_thread_set_stdout_callback(capture, nullptr);
        CliAnsiParser *parser = cli_ansi_parser_alloc();
        CliRegistry *registry = cli_registry_alloc();
        cli_registry_add_command(registry, "ls", CliCommandFlagUseShellThread, note_ls, nullptr);
        PipeSideBundle pipe = pipe_alloc(64, 1);
        CliShell *session = cli_shell_alloc(no_banner, nullptr, pipe.bobs_side, registry, nullptr);
        for (size_t k = 0; k <= prompts.size(); k++) {
            /* The last round: a session without a prompt. */
            cli_shell_set_prompt(session, k < prompts.size() ? prompts[k].c_str() : nullptr);
            g_executed.clear();
            CliShellLine *line = cli_shell_line_alloc(session);
            std::vector<std::string> out;
            for (const Step &step : steps) {
                if (step.input.empty() && std::string(step.what) == "prompt") {
                    cli_shell_line_prompt(line);
                } else if (step.input.empty()) {
                    cli_shell_line_full_rerender(line);
                } else {
                    type(parser, line, step.input);
                }
                out.push_back(take_output());
            }
            outputs.push_back(out);
            lengths.push_back(cli_shell_line_prompt_length(line));
            executed.push_back(g_executed);
            cli_shell_line_free(line);
        }
        cli_shell_free(session);
        pipe_free(pipe.alices_side);
        pipe_free(pipe.bobs_side);
        cli_registry_free(registry);
        cli_ansi_parser_free(parser);
        vetu_thread_set_stdout_callback(nullptr, nullptr);
    });

    ASSERT_EQ(outputs.size(), prompts.size() + 1);
    for (size_t k = 0; k < outputs.size(); k++) {
        std::string shown = ((k < prompts.size() ? prompts[k] : std::string()) + ">: ").substr(0, 127);
        size_t n = shown.size();
        auto col = [n](size_t position) { return "\033[" + std::to_string(n + position + 1) + "G"; };
        const std::vector<std::string> want = {
            "\r\n" + shown,
            "help\033[1D",
            "\033[1G" + shown + "help\033[0K" + col(3),
            col(0),
            col(4),
            "\033[2J\033[3J\033[1;1H" + shown + "help" + col(4),
            col(0),
            col(4) + col(0) + "\033[0K" + col(0),
            "ls\r\n\r\n" + shown,
            "\033[1G" + shown + "ls\033[0K",
            "^C\r\n" + shown,
        };
        SCOPED_TRACE(k < prompts.size() ? "prompt of " + std::to_string(prompts[k].size()) + " characters"
                                        : std::string("no prompt"));
        EXPECT_EQ(lengths[k], n);
        ASSERT_EQ(outputs[k].size(), steps.size());
        for (size_t i = 0; i < steps.size(); i++) EXPECT_EQ(outputs[k][i], want[i]) << steps[i].what;
        EXPECT_EQ(executed[k], (std::vector<std::string> {"ls"}));
    }
    /* The widest prompt is cut, to the same 127 columns everywhere. */
    EXPECT_EQ(lengths[prompts.size() - 1], 127u);
}
