/*
 * The device's shell as a terminal shows it: a session over the link whose
 * output is fed to a terminal emulator (libvterm, 80 x 24), and checks on
 * the rendered screen, not on the bytes: the line the screen shows and
 * the terminal's cursor must be the line and the cursor the editor holds.
 * Each step waits on a screen condition within a virtual deadline.
 */
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>

#include "cli_device.h"
#include "firmware_test.h"

using fwtest::CliDevice;
using fwtest::log;

namespace {

constexpr int kRows = 24, kCols = 80;
const std::string kLeft = "\033[D", kRight = "\033[C", kUp = "\033[A", kHome = "\033[H";

struct Screen {
    Screen()
    {
        vt = vterm_new(kRows, kCols);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        d.on_output = [this](const std::string &bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); };
        EXPECT_TRUE(d.ready()) << log();
        d.spawn();
        EXPECT_TRUE(until([&] { return cursor_row_text() == "917>:"; })) << dump();
    }
    ~Screen() { vterm_free(vt); }

    std::string row(int r)
    {
        char buf[kCols * 4 + 1];
        VTermRect rect = {r, r + 1, 0, kCols};
        size_t n = vterm_screen_get_text(screen, buf, sizeof(buf) - 1, rect);
        std::string s(buf, n);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    VTermPos cursor()
    {
        VTermPos pos;
        vterm_state_get_cursorpos(vterm_obtain_state(vt), &pos);
        return pos;
    }
    std::string cursor_row_text() { return row(cursor().row); }
    bool reverse_at(int r, int c)
    {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos {r, c}, &cell);
        return cell.attrs.reverse;
    }
    std::string dump()
    {
        std::string s;
        for (int r = 0; r < kRows; r++) s += "|" + row(r) + "\n";
        VTermPos c = cursor();
        return s + "cursor " + std::to_string(c.row) + "," + std::to_string(c.col);
    }
    /* Runs until `cond` holds on the screen, for at most `ms`. */
    bool until(std::function<bool()> cond, uint64_t ms = 3000)
    {
        fwtest::run_ms(ms, cond);
        return cond();
    }
    /* The line under edit is `text` and the terminal's cursor stands at
     * `pos` in it. */
    bool shows_line(const std::string &text, int pos)
    {
        return until([&] { return cursor_row_text() == "917>: " + text && cursor().col == 6 + pos; });
    }
    /* Sends one key (its bytes in one message). */
    void key(const std::string &bytes) { d.type(bytes); }

    CliDevice d;
    VTerm *vt;
    VTermScreen *screen;
};

} // namespace

TEST(CliScreen, EditingInTheMiddleOfTheLine)
{
    Screen s;
    s.key("echo wrld");
    ASSERT_TRUE(s.shows_line("echo wrld", 9)) << s.dump();
    for (int i = 0; i < 3; i++) s.key(kLeft);
    ASSERT_TRUE(s.shows_line("echo wrld", 6)) << s.dump();
    s.key("o");
    ASSERT_TRUE(s.shows_line("echo world", 7)) << s.dump();
    s.key("\x7F"); /* Backspace: the o again */
    ASSERT_TRUE(s.shows_line("echo wrld", 6)) << s.dump();
    s.key("o");
    s.key("\x17"); /* Ctrl-W: the run left of the cursor */
    ASSERT_TRUE(s.shows_line("echo rld", 5)) << s.dump();
    s.key("wo");
    s.key("\r");
    ASSERT_TRUE(s.until([&] { return s.row(s.cursor().row - 2) == "world"; })) << s.dump();
    EXPECT_EQ(s.cursor_row_text(), "917>:");
}

TEST(CliScreen, HistoryRecallsEarlierLines)
{
    Screen s;
    s.key("echo one\r");
    ASSERT_TRUE(s.until([&] { return s.row(s.cursor().row - 2) == "one"; })) << s.dump();
    s.key("echo two\r");
    ASSERT_TRUE(s.until([&] { return s.row(s.cursor().row - 2) == "two"; })) << s.dump();
    s.key("echo three");
    s.key(kUp);
    ASSERT_TRUE(s.shows_line("echo two", 8)) << s.dump();
    s.key(kUp);
    ASSERT_TRUE(s.shows_line("echo one", 8)) << s.dump();
    s.key("\033[B");
    ASSERT_TRUE(s.shows_line("echo two", 8)) << s.dump();
    s.key("\033[B");
    ASSERT_TRUE(s.shows_line("echo three", 10)) << s.dump();
    s.key(kUp);
    s.key(kUp);
    s.key("\r");
    ASSERT_TRUE(s.until([&] { return s.row(s.cursor().row - 2) == "one"; })) << s.dump();
}

/* One match with text after the cursor: the word is completed and the
 * terminal's cursor stays where the editor's is, right after it. */
TEST(CliScreen, TabWithOneMatchKeepsTheCursorsTogether)
{
    Screen s;
    s.key("ec foo");
    s.key(kHome);
    s.key(kRight);
    s.key(kRight);
    ASSERT_TRUE(s.shows_line("ec foo", 2)) << s.dump();
    s.key("\t");
    ASSERT_TRUE(s.shows_line("echo foo", 4)) << s.dump();
    s.key("X");
    ASSERT_TRUE(s.shows_line("echoX foo", 5)) << s.dump();
    s.key("\x7F");
    s.key("\r");
    ASSERT_TRUE(s.until([&] { return s.row(s.cursor().row - 2) == "foo"; })) << s.dump();
}

/* Tab on an empty line: every name in a grid of three columns under the
 * line, the first highlighted; Tab and the arrows move the highlight,
 * Enter puts the name on the line without running it and the grid goes. */
TEST(CliScreen, TheCompletionGrid)
{
    Screen s;
    int line = s.cursor().row;
    s.key("\t");
    ASSERT_TRUE(s.until([&] {
        return s.row(line + 4) == "help                          ?                             exit" &&
            s.cursor().row == line;
    })) << s.dump();
    EXPECT_EQ(s.row(line + 1), "log                           free                          netstat");
    EXPECT_EQ(s.row(line + 2), "top                           free_blocks                   crypto");
    EXPECT_EQ(s.row(line + 4), "help                          ?                             exit");
    EXPECT_TRUE(s.reverse_at(line + 1, 0));
    EXPECT_FALSE(s.reverse_at(line + 1, 30));
    EXPECT_EQ(s.cursor().row, line);
    EXPECT_EQ(s.cursor().col, 6);
    s.key("\t");
    ASSERT_TRUE(s.until([&] { return s.reverse_at(line + 1, 30) && s.cursor().row == line; })) << s.dump();
    EXPECT_FALSE(s.reverse_at(line + 1, 0));
    s.key("\033[B"); /* Down: the row below, same column */
    ASSERT_TRUE(s.until([&] { return s.reverse_at(line + 2, 30) && s.cursor().row == line; })) << s.dump();
    EXPECT_EQ(s.cursor().col, 6);
    s.key("\r");
    ASSERT_TRUE(s.shows_line("free_blocks", 11)) << s.dump();
    EXPECT_EQ(s.row(line + 1), "") << "the grid is gone";
    EXPECT_EQ(s.row(line + 4), "");
}

TEST(CliScreen, CtrlLRedrawsAtTheTop)
{
    Screen s;
    s.key("echo a\r");
    ASSERT_TRUE(s.until([&] { return s.cursor().row > 8; })) << s.dump();
    s.key("echo keep");
    s.key(kLeft);
    s.key("\x0C");
    ASSERT_TRUE(s.until([&] { return s.cursor().row == 0; })) << s.dump();
    EXPECT_EQ(s.row(0), "917>: echo keep");
    EXPECT_EQ(s.cursor().col, 6 + 8);
    for (int r = 1; r < kRows; r++) EXPECT_EQ(s.row(r), "") << r;
}

/* A pasted line longer than the screen is wide wraps, and runs whole. */
TEST(CliScreen, ALongPastedLine)
{
    Screen s;
    std::string text;
    for (int i = 0; i < 30; i++) text += "word" + std::to_string(i % 10) + " ";
    text.pop_back();
    int line = s.cursor().row;
    s.key("echo " + text);
    size_t shown = 6 + 5 + text.size();
    ASSERT_TRUE(s.until([&] {
        VTermPos c = s.cursor();
        return (size_t)((c.row - line) * kCols + c.col) == shown;
    })) << s.dump();
    EXPECT_EQ(s.row(line), ("917>: echo " + text).substr(0, kCols));
    EXPECT_EQ(s.row(line + 1), ("917>: echo " + text).substr(kCols, kCols));
    s.key("\r");
    int out = line + (int)(shown + kCols - 1) / kCols;
    ASSERT_TRUE(s.until([&] { return s.cursor_row_text() == "917>:"; })) << s.dump();
    std::string printed = s.row(out) + s.row(out + 1) + s.row(out + 2);
    EXPECT_EQ(printed.substr(0, text.size()), text) << s.dump();
}
