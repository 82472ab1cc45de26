/*
 * Turns decoded keys into changes of a text line and prints the escape sequences that bring the
 * terminal to the same state. A key finds its handler through the table at the end; keys without
 * an entry go to the fallback, which inserts printable characters. The handlers share the
 * CliShellLine: which history slot is selected, the cursor as an offset into that slot, and the
 * number of slots in use. Handlers that change text first make slot 0 the selected one, then bring
 * the cursor into range, then edit and print. Enter files the line in the history before it runs
 * the command, so the editor is ready for new input by the time the session takes over.
 */
#include "cli_shell_line.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/check.h"

// Stripped from the ends of a line before it is run or compared with the history, so "help " and
// "help" count as the same entry.
constexpr const char *kTrimSet = " \n\r\t";

extern "C" CliShellLine *cli_shell_line_alloc(CliShell *shell)
{
    CliShellLine *line = (CliShellLine *)malloc(sizeof(CliShellLine));
    // Slot 0 holds a string from the start and Enter puts a new one there, so history_entries
    // stays between 1 and CLI_SHELL_HISTORY_LENGTH.
    line->history[0] = vetu_string_alloc();
    line->history_entries = 1;
    line->shell = shell;
    return line;
}

extern "C" void cli_shell_line_free(CliShellLine *line)
{
    vetu_check(line);
    // Only the first history_entries slots hold strings; the ones above are not initialised and
    // must not be touched.
    for (size_t i = 0; i < line->history_entries; i++) vetu_string_free(line->history[i]);
    free(line);
}

// Hands out the editor's own string, not a copy. Enter can move it to another slot or free it, so
// a caller should fetch it again after a key has been handled.
extern "C" VetuString *cli_shell_line_get_selected(CliShellLine *line) { return line->history[line->history_position]; }

// This is slot 0 even while an older entry is selected. Call
// cli_shell_line_ensure_not_overwriting_history first if the text is to be changed, or the change
// goes into a line that is not on display.
extern "C" VetuString *cli_shell_line_get_editing(CliShellLine *line) { return line->history[0]; }

extern "C" size_t cli_shell_line_get_line_position(CliShellLine *line) { return line->line_position; }

// Stores the offset unchecked and prints nothing. The caller has to keep it within the selected
// line and redraw if the cursor moved.
extern "C" void cli_shell_line_set_line_position(CliShellLine *line, size_t position)
{
    line->line_position = position;
}

// Makes Enter skip the prompt that would otherwise follow the command.
extern "C" void cli_shell_line_set_about_to_exit(CliShellLine *line) { line->about_to_exit = true; }

extern "C" void cli_shell_line_format_prompt(CliShellLine *line, char *buf, size_t length)
{
    const char *prompt = line->shell ? cli_shell_get_prompt(line->shell) : nullptr;
    // snprintf cuts and terminates the result, so in a 128-byte buffer at most 127 characters
    // remain and a very long prompt loses its ">: " ending.
    snprintf(buf, length, "%s>: ", prompt ? prompt : "");
}

/* The prompt as the terminal shows it. An action renders it once and takes
 * both the text it prints and the columns it moves to from that rendering;
 * a prompt too long for it is cut the same way everywhere. */
struct CliShellLinePrompt {
    char text[CLI_SHELL_LINE_PROMPT_SIZE];
    size_t length;
};

static void cli_shell_line_render_prompt(CliShellLine *line, CliShellLinePrompt *prompt)
{
    cli_shell_line_format_prompt(line, prompt->text, sizeof(prompt->text));
    prompt->length = strlen(prompt->text);
}

// Terminal columns count from 1 while line_position counts from 0, hence the added 1. With the
// prompt text "abc" the rendering "abc>: " is 6 long, so offset 2 lies in column 9. One byte is
// taken as one column.
static size_t cli_shell_line_cursor_column(const CliShellLinePrompt *prompt, const CliShellLine *line)
{
    return prompt->length + line->line_position + 1;
}

extern "C" size_t cli_shell_line_prompt_length(CliShellLine *line)
{
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    return prompt.length;
}

extern "C" void cli_shell_line_prompt(CliShellLine *line)
{
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    printf("\r\n%s", prompt.text);
    fflush(stdout);
}

extern "C" void cli_shell_line_full_rerender(CliShellLine *line)
{
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    // Goes to column 1, overwrites prompt and line, then erases to the end of the row, which
    // removes what a longer earlier line left there. Printing leaves the cursor behind the text,
    // so the last sequence puts it back at line_position.
    printf("\033[1G%s%s\033[0K\033[%zuG", prompt.text, vetu_string_get_cstr(cli_shell_line_get_selected(line)),
           cli_shell_line_cursor_column(&prompt, line));
    fflush(stdout);
}

/* History entries are never edited in place: editing a recalled line edits
 * a copy of it in slot 0. */
extern "C" void cli_shell_line_ensure_not_overwriting_history(CliShellLine *line)
{
    // The copy has the same text as the recalled entry, so line_position stays valid and the
    // display needs no redraw. What slot 0 held before is lost here.
    if (line->history_position > 0) {
        vetu_string_set(line->history[0], line->history[line->history_position]);
        line->history_position = 0;
    }
}

// Works on the selected slot, so the editing handlers call it after the switch to slot 0. An
// offset past the end would otherwise reach the string edits and the pointer arithmetic on the
// text.
static void cli_shell_line_clamp_position(CliShellLine *line)
{
    size_t size = vetu_string_size(cli_shell_line_get_selected(line));
    if (line->line_position > size) line->line_position = size;
}

// Splits text for the word-wise moves. A tab, punctuation and bytes outside ASCII all fall into
// the "other" class, so a row of them is skipped as one run.
static CliCharClass cli_shell_line_char_class(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
        return CliCharClassWord;
    }
    if (c == ' ') return CliCharClassSpace;
    return CliCharClassOther;
}

// Passes one run per call, and a gap of spaces is a run of its own. In "gpio set", going left from
// 8 gives 5, then 4, then 0. The result stays within 0 and the string's size, and an offset past
// the end is first cut to the size.
extern "C" size_t cli_shell_line_skip_run(const VetuString *string, size_t position, CliSkipDirection direction)
{
    size_t size = vetu_string_size(string);
    if (position > size) position = size;
    if (size == 0) return position;

    if (direction == CliSkipDirectionRight) {
        if (position >= size) return position;
        CliCharClass run = cli_shell_line_char_class(vetu_string_get_char(string, position));
        while (position < size && cli_shell_line_char_class(vetu_string_get_char(string, position)) == run) {
            position++;
        }
    } else {
        if (position == 0) return position;
        // Leftwards the run is set by the character before the cursor, since the cursor stands
        // between characters; reading at position itself would run past the text when the cursor
        // is at the end.
        CliCharClass run = cli_shell_line_char_class(vetu_string_get_char(string, position - 1));
        while (position > 0 && cli_shell_line_char_class(vetu_string_get_char(string, position - 1)) == run) {
            position--;
        }
    }
    return position;
}

// Drops the typed text and goes back to slot 0. A recalled entry is merely deselected and stays in
// the history.
static bool cli_shell_line_input_ctrl_c(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    vetu_string_reset(line->history[0]);
    line->history_position = 0;
    line->line_position = 0;
    printf("^C");
    cli_shell_line_prompt(line);
    return true;
}

static bool cli_shell_line_input_eot(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    // Set before "exit" is executed, so the flag already holds while the session handles the
    // command. No new prompt is printed on this path.
    line->about_to_exit = true;
    printf("^D");
    fflush(stdout);
    if (line->shell) {
        VetuString *exit_line = vetu_string_alloc_set_str("exit");
        cli_shell_execute_command(line->shell, exit_line);
        vetu_string_free(exit_line);
    }
    return true;
}

static bool cli_shell_line_input_cr(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    VetuString *selected = cli_shell_line_get_selected(line);
    // Trims the selected slot itself. For a recalled entry this changes nothing as a rule, because
    // lines were trimmed before they entered the history.
    vetu_string_trim(selected, kTrimSet);

    // A blank line is neither stored nor executed; the user just gets a new prompt.
    if (vetu_string_empty(selected)) {
        line->line_position = 0;
        cli_shell_line_prompt(line);
        return true;
    }

    // The command runs from its own copy, because the steps below move strings between slots and
    // may free them, and the session could reach the editor while the command runs.
    VetuString *command = vetu_string_alloc_set(selected);

    // A newly typed line that repeats an older one is treated as if that entry had been recalled,
    // so the history keeps one copy of it.
    if (line->history_position == 0) {
        for (size_t i = 1; i < line->history_entries; i++) {
            if (vetu_string_equal(line->history[i], line->history[0])) {
                line->history_position = i;
                break;
            }
        }
    }

    if (line->history_position > 0) {
        /* The entry moves to the front: out of its place, into slot 0. */
        VetuString *entry = line->history[line->history_position];
        // Closes the gap the entry leaves. With slots {"", "c", "b", "a"} and "b" selected, the
        // array becomes {"", "c", "a"}, then "b" replaces the text of slot 0, and the shift
        // further down gives {"", "b", "c", "a"}.
        for (size_t i = line->history_position; i + 1 < line->history_entries; i++) {
            line->history[i] = line->history[i + 1];
        }
        line->history_entries--;
        vetu_string_move(line->history[0], entry);
    }

    // Makes room by dropping the oldest line. This happens only for a line that was not in the
    // history, since taking out a repeated one has already freed a slot.
    if (line->history_entries == CLI_SHELL_HISTORY_LENGTH) {
        vetu_string_free(line->history[CLI_SHELL_HISTORY_LENGTH - 1]);
        line->history_entries--;
    }

    // Runs from the top down so that each pointer is read before its slot is overwritten. Slot 0
    // then gets a new string, as its old one now belongs to slot 1.
    for (size_t i = line->history_entries; i > 0; i--) line->history[i] = line->history[i - 1];
    line->history[0] = vetu_string_alloc();
    line->history_entries++;
    line->history_position = 0;
    line->line_position = 0;

    printf("\r\n");
    fflush(stdout);

    if (line->shell) cli_shell_execute_command(line->shell, command);
    vetu_string_free(command);

    // Read after the command has returned, so a command that ends the session can set the flag and
    // keep a stray prompt off the terminal.
    if (!line->about_to_exit) cli_shell_line_prompt(line);
    return true;
}

// Up goes to older lines and stops at the last slot in use, Down goes back towards slot 0. Text
// typed but not entered stays in slot 0 meanwhile and reappears when Down gets there.
static bool cli_shell_line_input_up_down(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    size_t position = line->history_position;
    if (combo.key == CliKeyUp) {
        if (position + 1 < line->history_entries) position++;
    } else {
        if (position > 0) position--;
    }
    if (position == line->history_position) return true;

    line->history_position = position;
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    VetuString *selected = cli_shell_line_get_selected(line);
    printf("\033[1G%s%s\033[0K", prompt.text, vetu_string_get_cstr(selected));
    fflush(stdout);
    // The cursor stands right behind the printed text, so the offset is set to match and no column
    // move is needed.
    line->line_position = vetu_string_size(selected);
    return true;
}

static bool cli_shell_line_input_left_right(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    size_t size = vetu_string_size(cli_shell_line_get_selected(line));
    // The relative one-column moves below are right only if the offset agrees with the cursor on
    // screen, so it is brought into range first.
    cli_shell_line_clamp_position(line);
    if (combo.key == CliKeyLeft) {
        if (line->line_position == 0) return true;
        line->line_position--;
        printf("\033[1D");
    } else {
        if (line->line_position >= size) return true;
        line->line_position++;
        printf("\033[1C");
    }
    fflush(stdout);
    return true;
}

static bool cli_shell_line_input_home(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    line->line_position = 0;
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    printf("\033[%zuG", cli_shell_line_cursor_column(&prompt, line));
    fflush(stdout);
    return true;
}

static bool cli_shell_line_input_end(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    line->line_position = vetu_string_size(cli_shell_line_get_selected(line));
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    printf("\033[%zuG", cli_shell_line_cursor_column(&prompt, line));
    fflush(stdout);
    return true;
}

// Deletes the character before the cursor and redraws only the tail. In "abcd" with the cursor at
// 2, "b" goes, the cursor steps back one, "cd" is printed, the leftover "d" is erased and the
// cursor returns by 2.
static bool cli_shell_line_input_bksp(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    cli_shell_line_ensure_not_overwriting_history(line);
    cli_shell_line_clamp_position(line);
    if (line->line_position == 0) {
        putchar(CliKeyBell);
        fflush(stdout);
        return true;
    }
    VetuString *editing = line->history[0];
    line->line_position--;
    vetu_string_replace_at(editing, line->line_position, 1, "");
    const char *rest = vetu_string_get_cstr(editing) + line->line_position;
    size_t after = vetu_string_size(editing) - line->line_position;
    printf("\033[1D%s\033[0K", rest);
    // Skipped when nothing follows the cursor, because terminals take a count of 0 in this
    // sequence as 1 and would move one column too far.
    if (after > 0) printf("\033[%zuD", after);
    fflush(stdout);
    return true;
}

static bool cli_shell_line_input_ctrl_l(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    // Clears the screen and the scrollback, then draws prompt and line in the top row. The edited
    // text and the history do not change.
    printf("\033[2J\033[3J\033[1;1H%s%s\033[%zuG", prompt.text, vetu_string_get_cstr(cli_shell_line_get_selected(line)),
           cli_shell_line_cursor_column(&prompt, line));
    fflush(stdout);
    return true;
}

// Only moves the cursor, so a recalled entry stays selected and is not copied to slot 0.
static bool cli_shell_line_input_ctrl_left_right(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    cli_shell_line_clamp_position(line);
    line->line_position =
        cli_shell_line_skip_run(cli_shell_line_get_selected(line), line->line_position,
                                combo.key == CliKeyLeft ? CliSkipDirectionLeft : CliSkipDirectionRight);
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    printf("\033[%zuG", cli_shell_line_cursor_column(&prompt, line));
    fflush(stdout);
    return true;
}

// Removes the run to the left of the cursor. In "echo foo bar" with the cursor at 8, start becomes
// 5, "foo" goes, and the tail " bar" is printed again from there. At offset 0 nothing is removed.
static bool cli_shell_line_input_ctrl_bksp(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    cli_shell_line_ensure_not_overwriting_history(line);
    cli_shell_line_clamp_position(line);
    VetuString *editing = line->history[0];
    size_t start = cli_shell_line_skip_run(editing, line->line_position, CliSkipDirectionLeft);
    vetu_string_replace_at(editing, start, line->line_position - start, "");
    line->line_position = start;
    CliShellLinePrompt prompt;
    cli_shell_line_render_prompt(line, &prompt);
    size_t column = cli_shell_line_cursor_column(&prompt, line);
    printf("\033[%zuG%s\033[0K\033[%zuG", column, vetu_string_get_cstr(editing) + start, column);
    fflush(stdout);
    return true;
}

static bool cli_shell_line_input_normal(CliKeyCombo combo, void *context)
{
    CliShellLine *line = (CliShellLine *)context;
    // Returning false tells the dispatcher that the key was not consumed. Only plain printable
    // ASCII gets into the line, so no control byte can be typed into a command.
    if (combo.modifiers != CliModKeyNo) return false;
    if (combo.key < 0x20 || combo.key > 0x7E) return false;

    cli_shell_line_ensure_not_overwriting_history(line);
    cli_shell_line_clamp_position(line);
    VetuString *editing = line->history[0];
    if (vetu_string_size(editing) >= CLI_SHELL_LINE_MAX_LENGTH) {
        /* The other side's terminal supplies these bytes: an endless paste
         * must not take the heap. */
        putchar(CliKeyBell);
        fflush(stdout);
        return true;
    }
    char c = (char)combo.key;
    if (line->line_position == vetu_string_size(editing)) {
        vetu_string_push_back(editing, c);
        putchar(c);
    } else {
        const char text[2] = {c, 0};
        vetu_string_replace_at(editing, line->line_position, 0, text);
        // Switches the terminal to insert mode for one character, so it pushes the tail right
        // instead of overwriting it. The cursor moves on by one, as it does when appending.
        printf("\033[4h%c\033[4l", c);
    }
    line->line_position++;
    fflush(stdout);
    return true;
}

// Modifiers and key must both match. Backspace and DEL share a handler because terminals differ in
// which code their Backspace key sends.
static const CliShellKeyComboRecord cli_shell_line_key_combo_records[] = {
    {{CliModKeyNo, CliKeyETX}, cli_shell_line_input_ctrl_c},
    {{CliModKeyNo, CliKeyEOT}, cli_shell_line_input_eot},
    {{CliModKeyNo, CliKeyCR}, cli_shell_line_input_cr},
    {{CliModKeyNo, CliKeyUp}, cli_shell_line_input_up_down},
    {{CliModKeyNo, CliKeyDown}, cli_shell_line_input_up_down},
    {{CliModKeyNo, CliKeyLeft}, cli_shell_line_input_left_right},
    {{CliModKeyNo, CliKeyRight}, cli_shell_line_input_left_right},
    {{CliModKeyNo, CliKeyHome}, cli_shell_line_input_home},
    {{CliModKeyNo, CliKeyEnd}, cli_shell_line_input_end},
    {{CliModKeyNo, CliKeyBackspace}, cli_shell_line_input_bksp},
    {{CliModKeyNo, CliKeyDEL}, cli_shell_line_input_bksp},
    {{CliModKeyNo, CliKeyFF}, cli_shell_line_input_ctrl_l},
    {{CliModKeyCtrl, CliKeyLeft}, cli_shell_line_input_ctrl_left_right},
    {{CliModKeyCtrl, CliKeyRight}, cli_shell_line_input_ctrl_left_right},
    {{CliModKeyNo, CliKeyETB}, cli_shell_line_input_ctrl_bksp},
};

// The fallback is for keys that no record consumed; trying it first would not break the control
// keys, but the table is meant to have precedence.
const CliShellKeyComboSet cli_shell_line_key_combo_set = {
    .fallback = cli_shell_line_input_normal,
    .count = sizeof(cli_shell_line_key_combo_records) / sizeof(cli_shell_line_key_combo_records[0]),
    .records = cli_shell_line_key_combo_records,
};
