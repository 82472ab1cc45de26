/*
 * The shell session on its own: two sessions on pipes the test holds, the
 * global registry shared, no link. What each session prints is read from
 * the test's side of its pipe.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli_shell.h"
#include "core/kernel.h"
#include "core/semaphore.h"
#include "firmware_test.h"
#include "pipe.h"

namespace {

struct Side {
    PipeSide *ours;
    CliShell *shell;
    std::string seen;

    void type(const std::string &bytes) { pipe_send(ours, bytes.data(), bytes.size()); }
    /* Reads until `text` was printed, for at most `ms`. */
    bool wait_for(const std::string &text, uint32_t ms = 2000)
    {
        for (uint32_t waited = 0; waited <= ms; waited += 5) {
            char buf[128];
            while (size_t n = pipe_bytes_available(ours)) {
                n = pipe_receive(ours, buf, n < sizeof(buf) ? n : sizeof(buf));
                seen.append(buf, n);
            }
            if (seen.find(text) != std::string::npos) return true;
            vetu_delay_ms(5);
        }
        return false;
    }
};

void no_banner(void *) { }

Side open_session(CliRegistry *registry)
{
    PipeSideBundle pipe = pipe_alloc(256, 1);
    Side s {pipe.alices_side, cli_shell_alloc(no_banner, nullptr, pipe.bobs_side, registry, nullptr), ""};
    cli_shell_free_pipe_on_exit(s.shell);
    cli_shell_set_prompt(s.shell, "t");
    cli_shell_start(s.shell);
    return s;
}

void close_session(Side &s)
{
    pipe_free(s.ours);
    cli_shell_join(s.shell);
    cli_shell_free(s.shell);
}

VetuSemaphore *g_release;
int g_runs;

void hold(PipeSide *, VetuString *, void *)
{
    g_runs++;
    vetu_semaphore_acquire(g_release, VetuWaitForever);
}

std::string g_noted;
void note(PipeSide *, VetuString *args, void *) { g_noted += std::string(vetu_string_get_cstr(args)) + ";"; }

} // namespace

/* An Exclusive command running in one session: a second session is told
 * it can run only once, and can run it once the first has ended. */
TEST(CliShell, AnExclusiveCommandRunsOnceAtATime)
{
    static bool busy_told, second_ran;
    fwtest::run_on_thread(
        "Test",
        [] {
            g_release = vetu_semaphore_alloc(1, 0);
            CliRegistry *registry = cli_registry_alloc();
            cli_registry_add_command_ex(registry, "hold", CliCommandFlagExclusive, hold, nullptr, 2048);
            Side a = open_session(registry), b = open_session(registry);
            ASSERT_TRUE(a.wait_for("\r\nt>: "));
            ASSERT_TRUE(b.wait_for("\r\nt>: "));
            a.type("hold\r");
            vetu_delay_ms(50);
            b.type("hold\r");
            busy_told = b.wait_for("\033[31mcommand `hold` can only be run once, try closing other instances of the "
                                   "CLI shell\033[0m\r\nt>: ");
            vetu_semaphore_release(g_release);
            ASSERT_TRUE(a.wait_for("hold\r\n\r\nt>: "));
            b.seen.clear();
            b.type("hold\r");
            vetu_delay_ms(50);
            second_ran = g_runs == 2;
            vetu_semaphore_release(g_release);
            ASSERT_TRUE(b.wait_for("\r\nt>: "));
            close_session(a);
            close_session(b);
            cli_registry_free(registry);
            vetu_semaphore_free(g_release);
        },
        10000, 4096);
    EXPECT_TRUE(busy_told);
    EXPECT_TRUE(second_ran);
}

/* The pipe breaks while typed lines still wait: they run, then the session
 * stops. */
TEST(CliShell, InputLeftInABrokenPipeIsStillHandled)
{
    static std::string noted;
    fwtest::run_on_thread(
        "Test",
        [] {
            CliRegistry *registry = cli_registry_alloc();
            cli_registry_add_command_ex(registry, "note", CliCommandFlagDefault, note, nullptr, 2048);
            Side a = open_session(registry);
            ASSERT_TRUE(a.wait_for("\r\nt>: "));
            g_noted.clear();
            a.type("note one\rnote  two\r");
            close_session(a); /* breaks the pipe, then waits for the session's end */
            noted = g_noted;
            cli_registry_free(registry);
        },
        10000, 4096);
    EXPECT_EQ(noted, "one; two;");
}

/* `exit` ends the session with no prompt after it. */
TEST(CliShell, ExitPrintsNoFurtherPrompt)
{
    static std::string seen;
    fwtest::run_on_thread(
        "Test",
        [] {
            CliRegistry *registry = cli_registry_alloc();
            Side a = open_session(registry);
            ASSERT_TRUE(a.wait_for("\r\nt>: "));
            a.seen.clear();
            a.type("exit\r");
            cli_shell_join(a.shell);
            a.wait_for("never", 50);
            seen = a.seen;
            pipe_free(a.ours);
            cli_shell_free(a.shell);
            cli_registry_free(registry);
        },
        10000, 4096);
    EXPECT_EQ(seen, "exit\r\n");
}
