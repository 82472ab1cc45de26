/*
 * The shell's terminal input parser and line editor on any bytes a terminal
 * can send, fed the way the session feeds them: byte by byte through the
 * parser, each finished key to the line editor's table, then its fallback;
 * a pause of 10 ms between bytes is the parser's time-out. After every key
 * the editor's state must hold together (the cursor within the selected
 * line, the history within its ten slots), every line Enter runs is one
 * line of text, and once the session, the editor and parser are freed the
 * heap has every byte back. The session is not started: its registry holds
 * three commands ("a", "b", "echo") that run on the feeding thread and
 * check the text they are given.
 *
 * Input: the first byte gives the length of the session's prompt (0 to
 * 255 characters, so past what the editor renders); then the bytes typed,
 * where 0xFF stands for the pause.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cli_ansi.h"
#include "cli_shell.h"
#include "cli_shell_line.h"
#include "core/memmgr.h"
#include "core/string.h"
#include "core/thread.h"
#include "fuzz_boot.h"

namespace {

constexpr uint8_t kPause = 0xFF;

std::string g_prompt;

void discard(const char *data, size_t size, void *) { }

void check_line(CliShellLine *line)
{
    fwfuzz::require(line->history_entries >= 1 && line->history_entries <= CLI_SHELL_HISTORY_LENGTH,
                    "the history holds more slots than it has");
    fwfuzz::require(line->history_position < line->history_entries, "the selected history slot does not exist");
    VetuString *selected = cli_shell_line_get_selected(line);
    fwfuzz::require(selected != nullptr, "no line is selected");
    fwfuzz::require(cli_shell_line_get_line_position(line) <= vetu_string_size(selected),
                    "the cursor is past the end of the line");
    fwfuzz::require(strlen(vetu_string_get_cstr(selected)) == vetu_string_size(selected), "the line holds a NUL byte");
}

void feed(CliShellLine *line, CliAnsiParserResult r)
{
    if (!r.is_done || r.result.key == CliKeyUnrecognized) return;
    const CliShellKeyComboSet &set = cli_shell_line_key_combo_set;
    bool consumed = false;
    for (size_t i = 0; i < set.count && !consumed; i++) {
        if (set.records[i].combo.modifiers == r.result.modifiers && set.records[i].combo.key == r.result.key)
            consumed = set.records[i].action(r.result, line);
    }
    if (!consumed && set.fallback) set.fallback(r.result, line);
    check_line(line);
}

} // namespace

void check_args(PipeSide *, VetuString *args, void *)
{
    const char *text = vetu_string_get_cstr(args);
    fwfuzz::require(strchr(text, '\r') == nullptr && strchr(text, '\n') == nullptr,
                    "a command was given more than one line");
    fwfuzz::require(strlen(text) == vetu_string_size(args), "a command's arguments hold a NUL byte");
}

void no_banner(void *) { }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    g_prompt.assign(data[0], 'p');
    fwfuzz::run([&] {
        size_t free_before = memmgr_get_free_heap();
        vetu_thread_set_stdout_callback(discard, nullptr);
        CliAnsiParser *parser = cli_ansi_parser_alloc();
        CliRegistry *registry = cli_registry_alloc();
        for (const char *name : {"a", "b", "echo"})
            cli_registry_add_command(registry, name, CliCommandFlagUseShellThread, check_args, nullptr);
        PipeSideBundle pipe = pipe_alloc(64, 1);
        CliShell *session = cli_shell_alloc(no_banner, nullptr, pipe.bobs_side, registry, nullptr);
        cli_shell_set_prompt(session, g_prompt.c_str());
        CliShellLine *line = cli_shell_line_alloc(session);
        check_line(line);
        for (size_t i = 1; i < size; i++) {
            feed(line,
                 data[i] == kPause ? cli_ansi_parser_feed_timeout(parser)
                                   : cli_ansi_parser_feed(parser, (char)data[i]));
        }
        feed(line, cli_ansi_parser_feed_timeout(parser));
        vetu_thread_stdout_flush();
        cli_shell_line_free(line);
        cli_shell_free(session);
        pipe_free(pipe.alices_side);
        pipe_free(pipe.bobs_side);
        cli_registry_free(registry);
        cli_ansi_parser_free(parser);
        vetu_thread_set_stdout_callback(nullptr, nullptr);
        fwfuzz::require(memmgr_get_free_heap() == free_before,
                        "the session, editor or parser kept heap after their free");
    });
    return 0;
}
