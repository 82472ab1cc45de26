#pragma once
/*
 * Line editor of a shell session: the line being typed, its cursor and a
 * ten-slot history (slot 0 is the edited line, 1 to 9 earlier lines, newest
 * first). It keeps the terminal's picture in step through cursor-control
 * sequences on the calling thread's standard output.
 *
 * A line editor without a session (NULL shell) shows an empty prompt text
 * and executes nothing on Enter.
 */
#include <stdbool.h>
#include <stddef.h>

#include "cli_shell_component.h"
#include "core/string.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLI_SHELL_HISTORY_LENGTH 10
/* The longest line the editor takes; a character beyond it rings the bell.
 * It holds a `crypto write` of the largest key object (996 bytes as 1992
 * hexadecimal digits). */
#define CLI_SHELL_LINE_MAX_LENGTH 2048

typedef enum : uint8_t {
    CliCharClassWord = 0,
    CliCharClassSpace = 1,
    CliCharClassOther = 2,
} CliCharClass;

typedef enum : uint8_t {
    CliSkipDirectionLeft = 0,
    CliSkipDirectionRight = 1,
} CliSkipDirection;

typedef struct {
    size_t history_position;
    size_t line_position;
    VetuString *history[CLI_SHELL_HISTORY_LENGTH];
    size_t history_entries;
    CliShell *shell;
    bool about_to_exit;
} CliShellLine;

CliShellLine *cli_shell_line_alloc(CliShell *shell);
void cli_shell_line_free(CliShellLine *line);

VetuString *cli_shell_line_get_selected(CliShellLine *line);
VetuString *cli_shell_line_get_editing(CliShellLine *line);
size_t cli_shell_line_get_line_position(CliShellLine *line);
void cli_shell_line_set_line_position(CliShellLine *line, size_t position);
void cli_shell_line_set_about_to_exit(CliShellLine *line);

/* The bytes, terminator included, that the line editor renders the prompt
 * into wherever it shows it or counts its columns: one size, so that what
 * is shown and where the cursor goes agree. */
#define CLI_SHELL_LINE_PROMPT_SIZE 128

/* "\r\n" and the prompt. */
void cli_shell_line_prompt(CliShellLine *line);
/* Redraws the prompt and the selected line, cursor in place. */
void cli_shell_line_full_rerender(CliShellLine *line);
/* "<prompt>>: " into `buf` (`length` bytes with the terminator). */
void cli_shell_line_format_prompt(CliShellLine *line, char *buf, size_t length);
/* The columns the prompt takes as shown (CLI_SHELL_LINE_PROMPT_SIZE). */
size_t cli_shell_line_prompt_length(CliShellLine *line);

/* Before a change of the text: a selected earlier entry is copied into
 * slot 0, which becomes selected, so history is never edited in place. */
void cli_shell_line_ensure_not_overwriting_history(CliShellLine *line);

/* Where the run of one character class next to `position` ends. */
size_t cli_shell_line_skip_run(const VetuString *string, size_t position, CliSkipDirection direction);

extern const CliShellKeyComboSet cli_shell_line_key_combo_set;

#ifdef __cplusplus
}
#endif
