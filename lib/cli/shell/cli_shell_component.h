#pragma once
/*
 * What the shell session's components (completion, line editor) share with
 * the session: the key dispatch tables, and the two session calls they make.
 */
#include <stddef.h>

#include "cli_ansi.h"
#include "core/string.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CliShell CliShell;

/* True: the key was consumed. */
typedef bool (*CliShellKeyComboAction)(CliKeyCombo combo, void *context);

typedef struct {
    CliKeyCombo combo;
    CliShellKeyComboAction action;
} CliShellKeyComboRecord;

typedef struct {
    CliShellKeyComboAction fallback; /* or NULL */
    size_t count;
    const CliShellKeyComboRecord *records;
} CliShellKeyComboSet;

/* Implemented by the session. */
const char *cli_shell_get_prompt(CliShell *shell);
void cli_shell_execute_command(CliShell *shell, VetuString *line);

#ifdef __cplusplus
}
#endif
