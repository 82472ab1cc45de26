#pragma once
/*
 * Command completion of a shell session: Tab completes the command word from
 * the names of both registries. One match is inserted at once; several are
 * shown in a three-column grid below the input line, in which the arrow
 * keys and Tab move a highlighted selection and Enter picks it.
 */
#include <stdbool.h>
#include <stddef.h>

#include "cli_registry.h"
#include "cli_shell_component.h"
#include "cli_shell_line.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    CliShellCompletionSegmentTypeCommand = 0,
    CliShellCompletionSegmentTypeArguments = 1,
} CliShellCompletionSegmentType;

typedef struct {
    CliShellCompletionSegmentType type;
    size_t start;
    size_t length;
} CliShellCompletionSegment;

typedef enum : uint8_t {
    CliShellCompletionsActionOpen = 0,
    CliShellCompletionsActionClose = 1,
    CliShellCompletionsActionUp = 2,
    CliShellCompletionsActionDown = 3,
    CliShellCompletionsActionLeft = 4,
    CliShellCompletionsActionRight = 5,
    CliShellCompletionsActionSelect = 6,
    CliShellCompletionsActionSelectNoClose = 7,
    CliShellCompletionsActionFullRerender = 8,
} CliShellCompletionsAction;

/* A growable array of name copies. */
typedef struct {
    VetuString **items;
    size_t size;
    size_t capacity;
} CliShellCompletionVariants;

typedef struct {
    CliRegistry **registries; /* the session's two: global, built-in */
    CliShell *shell;
    CliShellLine *line;
    CliShellCompletionVariants variants;
    size_t selected;
    bool is_displaying;
} CliShellCompletions;

CliShellCompletions *cli_shell_completions_alloc(CliRegistry **registries, CliShell *shell, CliShellLine *line);
void cli_shell_completions_free(CliShellCompletions *completions);

void cli_shell_completions_full_rerender(CliShellCompletions *completions);
void cli_shell_completions_render(CliShellCompletions *completions, CliShellCompletionsAction action);

CliShellCompletionSegment cli_shell_completions_segment(CliShellCompletions *completions);
size_t cli_shell_completions_rows_at_column(CliShellCompletions *completions, size_t x);

extern const CliShellKeyComboSet cli_shell_completions_key_combo_set;

#ifdef __cplusplus
}
#endif
