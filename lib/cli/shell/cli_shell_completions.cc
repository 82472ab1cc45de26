#include "cli_shell_completions.h"

#include <stdio.h>
#include <stdlib.h>

#include "core/check.h"

/* Grid geometry: three columns of 30-character cells. */
constexpr size_t kColumns = 3;
constexpr size_t kCellWidth = 30;

static void cli_shell_completions_variants_clear(CliShellCompletionVariants *variants)
{
    for (size_t i = 0; i < variants->size; i++) vetu_string_free(variants->items[i]);
    variants->size = 0;
}

static void cli_shell_completions_variants_push(CliShellCompletionVariants *variants, const VetuString *name)
{
    if (variants->size == variants->capacity) {
        size_t capacity = variants->capacity ? variants->capacity * 2 : 16;
        variants->items = (VetuString **)realloc(variants->items, capacity * sizeof(VetuString *));
        variants->capacity = capacity;
    }
    variants->items[variants->size++] = vetu_string_alloc_set(name);
}

extern "C" CliShellCompletions *cli_shell_completions_alloc(CliRegistry **registries, CliShell *shell,
                                                            CliShellLine *line)
{
    vetu_check(registries);
    vetu_check(line);
    CliShellCompletions *completions = (CliShellCompletions *)malloc(sizeof(CliShellCompletions));
    completions->registries = registries;
    completions->shell = shell;
    completions->line = line;
    return completions;
}

extern "C" void cli_shell_completions_free(CliShellCompletions *completions)
{
    vetu_check(completions);
    cli_shell_completions_variants_clear(&completions->variants);
    free(completions->variants.items);
    free(completions);
}

/* What Tab completes: the command word up to the cursor, or nothing once
 * the cursor is in the arguments. The line is the selected one, the same
 * line the insertion goes into. */
extern "C" CliShellCompletionSegment cli_shell_completions_segment(CliShellCompletions *completions)
{
    CliShellLine *line = completions->line;
    const VetuString *selected = cli_shell_line_get_selected(line);
    size_t end = cli_shell_line_get_line_position(line);
    if (end > vetu_string_size(selected)) end = vetu_string_size(selected);

    size_t start = 0;
    while (start < end && vetu_string_get_char(selected, start) == ' ') start++;
    for (size_t i = start; i < end; i++) {
        if (vetu_string_get_char(selected, i) == ' ') {
            return CliShellCompletionSegment {.type = CliShellCompletionSegmentTypeArguments, .start = 0, .length = 0};
        }
    }
    return CliShellCompletionSegment {
        .type = CliShellCompletionSegmentTypeCommand, .start = start, .length = end - start};
}

static void cli_shell_completions_fill_variants(CliShellCompletions *completions)
{
    cli_shell_completions_variants_clear(&completions->variants);
    CliShellCompletionSegment segment = cli_shell_completions_segment(completions);
    if (segment.type != CliShellCompletionSegmentTypeCommand) return;

    VetuString *prefix = vetu_string_alloc();
    vetu_string_set_n(prefix, cli_shell_line_get_selected(completions->line), segment.start, segment.length);
    for (size_t r = 0; r < 2; r++) {
        CliRegistry *registry = completions->registries[r];
        if (!registry) continue;
        cli_registry_lock(registry);
        CliCommandDict *commands = cli_registry_get_commands(registry);
        for (size_t i = 0; i < cli_command_dict_size(commands); i++) {
            const VetuString *name = cli_command_dict_name_at(commands, i);
            if (vetu_string_start_with(name, prefix)) {
                cli_shell_completions_variants_push(&completions->variants, name);
            }
        }
        cli_registry_unlock(registry);
    }
    vetu_string_free(prefix);
}

extern "C" size_t cli_shell_completions_rows_at_column(CliShellCompletions *completions, size_t x)
{
    size_t n = completions->variants.size;
    return n / kColumns + (x < n % kColumns ? 1 : 0);
}

static size_t cli_shell_completions_cursor_column(CliShellCompletions *completions, size_t prompt_length)
{
    return prompt_length + cli_shell_line_get_line_position(completions->line) + 1;
}

static size_t cli_shell_completions_line_end_column(CliShellCompletions *completions, size_t prompt_length)
{
    return prompt_length + vetu_string_size(cli_shell_line_get_selected(completions->line)) + 1;
}

static size_t cli_shell_completions_cell_column(size_t index) { return kCellWidth * (index % kColumns) + 1; }

/* One cell of the grid. The last column goes unpadded: three padded cells
 * are 90 columns, and on an 80-column terminal the padding would wrap the
 * row and every cursor move after it would miss. */
static void cli_shell_completions_print_cell(const CliShellCompletionVariants *variants, size_t index, bool selected)
{
    if (selected) printf("\033[7m");
    printf(index % kColumns == kColumns - 1 ? "%s" : "%-30s", vetu_string_get_cstr(variants->items[index]));
    if (selected) printf("\033[0m");
}

static void cli_shell_completions_move(CliShellCompletions *completions, CliShellCompletionsAction action,
                                       size_t prompt_length)
{
    const CliShellCompletionVariants *variants = &completions->variants;
    int32_t n = (int32_t)variants->size;
    if (n == 0) return;

    int32_t columns = n < 3 ? n : 3;
    int32_t old_index = (int32_t)completions->selected;
    int32_t index = old_index;

    if (action == CliShellCompletionsActionLeft) {
        index = old_index - 1;
    } else if (action == CliShellCompletionsActionRight) {
        index = old_index + 1;
    } else {
        int32_t row = old_index / 3 + (action == CliShellCompletionsActionDown ? 1 : -1);
        int32_t col = old_index % 3;
        if (row >= (int32_t)cli_shell_completions_rows_at_column(completions, col)) {
            row = 0;
            col = col + 1 >= columns ? 0 : col + 1;
        } else if (row < 0) {
            col = col == 0 ? columns - 1 : col - 1;
            row = (int32_t)cli_shell_completions_rows_at_column(completions, col) - 1;
        }
        index = row * 3 + col;
    }
    if (index > n - 1) index = 0;
    if (index < 0) index = n - 1;

    completions->selected = (size_t)index;
    if (index == old_index) return;

    size_t old_row = (size_t)old_index / 3;
    size_t new_row = (size_t)index / 3;
    printf("\n\r");
    if (old_row > 0) printf("\033[%zuB", old_row);
    printf("\033[%zuG", cli_shell_completions_cell_column(old_index));
    cli_shell_completions_print_cell(variants, (size_t)old_index, false);
    if (old_row > 0) printf("\033[%zuA", old_row);
    printf("\033[1G");
    if (new_row > 0) printf("\033[%zuB", new_row);
    printf("\033[%zuG", cli_shell_completions_cell_column(index));
    cli_shell_completions_print_cell(variants, (size_t)index, true);
    printf("\033[%zuA", new_row + 1);
    /* Back to the cursor, which is where the line editor expects it. */
    printf("\033[%zuG", cli_shell_completions_cursor_column(completions, prompt_length));
    fflush(stdout);
}

static void cli_shell_completions_select_no_close(CliShellCompletions *completions, size_t prompt_length)
{
    const CliShellCompletionVariants *variants = &completions->variants;
    if (variants->size == 0) return;

    CliShellCompletionSegment segment = cli_shell_completions_segment(completions);
    CliShellLine *line = completions->line;
    const VetuString *variant = variants->items[completions->selected];

    /* The insertion edits the line; a recalled entry is edited as a copy. */
    cli_shell_line_ensure_not_overwriting_history(line);
    VetuString *selected = cli_shell_line_get_selected(line);
    vetu_string_replace_at(selected, segment.start, segment.length, vetu_string_get_cstr(variant));

    printf("\033[%zuG%s\033[0K", prompt_length + 1, vetu_string_get_cstr(selected));

    size_t position = cli_shell_line_get_line_position(line) + vetu_string_size(variant);
    position = position > segment.length ? position - segment.length : 0;
    cli_shell_line_set_line_position(line, position);
    /* Text after the cursor: the redraw left the terminal at the line end. */
    if (position < vetu_string_size(selected)) {
        printf("\033[%zuG", cli_shell_completions_cursor_column(completions, prompt_length));
    }
    fflush(stdout);
}

static void cli_shell_completions_draw(CliShellCompletions *completions, size_t prompt_length)
{
    const CliShellCompletionVariants *variants = &completions->variants;
    printf("\n\r");
    if (variants->size == 0) {
        printf("\033[31mno completions\033[0m");
    }
    for (size_t i = 0; i < variants->size; i++) {
        cli_shell_completions_print_cell(variants, i, i == completions->selected);
        if (i % 3 == 2) printf("\r\n");
    }
    printf("\033[0J\033[%zuA\033[%zuG", variants->size / 3 + 1,
           cli_shell_completions_cursor_column(completions, prompt_length));
    fflush(stdout);
    completions->is_displaying = true;
}

extern "C" void cli_shell_completions_render(CliShellCompletions *completions, CliShellCompletionsAction action)
{
    vetu_check(completions);
    if (action == CliShellCompletionsActionOpen) vetu_check(!completions->is_displaying);
    if (action == CliShellCompletionsActionClose) vetu_check(completions->is_displaying);

    size_t prompt_length = cli_shell_line_prompt_length(completions->line);

    switch (action) {
    case CliShellCompletionsActionOpen:
        cli_shell_completions_fill_variants(completions);
        completions->selected = 0;
        if (completions->variants.size == 1) {
            cli_shell_completions_select_no_close(completions, prompt_length);
        } else {
            cli_shell_completions_draw(completions, prompt_length);
        }
        break;
    case CliShellCompletionsActionFullRerender: cli_shell_completions_draw(completions, prompt_length); break;
    case CliShellCompletionsActionClose:
        printf("\033[%zuG\033[0J\033[%zuG", cli_shell_completions_line_end_column(completions, prompt_length),
               cli_shell_completions_cursor_column(completions, prompt_length));
        fflush(stdout);
        completions->is_displaying = false;
        break;
    case CliShellCompletionsActionUp:
    case CliShellCompletionsActionDown:
    case CliShellCompletionsActionLeft:
    case CliShellCompletionsActionRight: cli_shell_completions_move(completions, action, prompt_length); break;
    case CliShellCompletionsActionSelect:
        cli_shell_completions_select_no_close(completions, prompt_length);
        cli_shell_completions_render(completions, CliShellCompletionsActionClose);
        break;
    case CliShellCompletionsActionSelectNoClose:
        cli_shell_completions_select_no_close(completions, prompt_length);
        break;
    }
}

extern "C" void cli_shell_completions_full_rerender(CliShellCompletions *completions)
{
    vetu_check(completions);
    if (completions->is_displaying) cli_shell_completions_render(completions, CliShellCompletionsActionFullRerender);
}

static bool key_combo_when_displaying(CliShellCompletions *completions, CliShellCompletionsAction action)
{
    if (!completions->is_displaying) return false;
    cli_shell_completions_render(completions, action);
    return true;
}

static bool key_combo_cr(CliKeyCombo combo, void *context)
{
    return key_combo_when_displaying((CliShellCompletions *)context, CliShellCompletionsActionSelect);
}

static bool key_combo_up_down(CliKeyCombo combo, void *context)
{
    return key_combo_when_displaying((CliShellCompletions *)context,
                                     combo.key == CliKeyUp ? CliShellCompletionsActionUp
                                                           : CliShellCompletionsActionDown);
}

static bool key_combo_left_right(CliKeyCombo combo, void *context)
{
    return key_combo_when_displaying((CliShellCompletions *)context,
                                     combo.key == CliKeyLeft ? CliShellCompletionsActionLeft
                                                             : CliShellCompletionsActionRight);
}

static bool key_combo_tab(CliKeyCombo combo, void *context)
{
    CliShellCompletions *completions = (CliShellCompletions *)context;
    cli_shell_completions_render(
        completions, completions->is_displaying ? CliShellCompletionsActionRight : CliShellCompletionsActionOpen);
    return true;
}

static bool key_combo_esc(CliKeyCombo combo, void *context)
{
    return key_combo_when_displaying((CliShellCompletions *)context, CliShellCompletionsActionClose);
}

static bool hide_if_open_and_continue_handling(CliKeyCombo combo, void *context)
{
    CliShellCompletions *completions = (CliShellCompletions *)context;
    if (completions->is_displaying) cli_shell_completions_render(completions, CliShellCompletionsActionClose);
    return false;
}

static const CliShellKeyComboRecord cli_shell_completions_key_combo_records[] = {
    {{CliModKeyNo, CliKeyCR}, key_combo_cr},
    {{CliModKeyNo, CliKeyUp}, key_combo_up_down},
    {{CliModKeyNo, CliKeyDown}, key_combo_up_down},
    {{CliModKeyNo, CliKeyLeft}, key_combo_left_right},
    {{CliModKeyNo, CliKeyRight}, key_combo_left_right},
    {{CliModKeyNo, CliKeyTab}, key_combo_tab},
    {{CliModKeyNo, CliKeyEsc}, key_combo_esc},
};

const CliShellKeyComboSet cli_shell_completions_key_combo_set = {
    .fallback = hide_if_open_and_continue_handling,
    .count = sizeof(cli_shell_completions_key_combo_records) / sizeof(cli_shell_completions_key_combo_records[0]),
    .records = cli_shell_completions_key_combo_records,
};
