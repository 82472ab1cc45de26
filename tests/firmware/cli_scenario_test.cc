/*
 * Device scenarios of the shell: the whole firmware boots on the virtual
 * chip with the other side's engine on its link, and a session on channel
 * Cli is driven as the other side's terminal would: Spawn, keystrokes as
 * Data, Disconnect. What is checked is what crosses the link (the output
 * stream, the size of each Data message, the Disconnects) and the log, in
 * virtual time. One boot per process.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "cli_device.h"
#include "cli_registry.h"
#include "cli_shell_line.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/record.h"
#include "firmware_test.h"
#include "intercom_frame.h"
#include "lwip/tcp.h"
#include "lwip/tcpip.h"
#include "lwip/udp.h"
#include "network.h"

using fwtest::CliDevice;
using fwtest::kCliPrompt;
using fwtest::log;

namespace {

bool logged(const std::string &text, uint64_t ms = 1000) { return fwtest::run_until_log(text, ms); }

/* A booted device with an open session. */
struct Session : CliDevice {
    Session()
    {
        EXPECT_TRUE(ready()) << log();
        EXPECT_TRUE(open_session()) << log();
    }
};

} // namespace

/* ---- the session ---- */

/* Spawn: the banner and the prompt, each message at most 63 bytes, and the
 * session's threads exist only while it lasts. */
TEST(CliScenario, SpawnGivesBannerAndPromptInSmallMessages)
{
    CliDevice d;
    ASSERT_TRUE(d.ready()) << log();
    EXPECT_FALSE(d.has_thread("CliShell"));
    d.spawn();
    ASSERT_TRUE(d.wait_output(kCliPrompt)) << d.output << log();
    EXPECT_EQ(d.output.rfind("\033[38;2;255;130;0m\r\n\033[97mWelcome to Velmo \033[93m917\033[97m Command Line "
                             "Interface!\r\n",
                             0),
              0u)
        << d.output;
    EXPECT_NE(d.output.find("Run `help` or `?` to list available commands\r\n\r\n\033[0m"), std::string::npos);
    EXPECT_NE(d.output.find("Firmware version: "), std::string::npos);
    EXPECT_EQ(d.output.substr(d.output.size() - 8), kCliPrompt);
    ASSERT_FALSE(d.data_sizes.empty());
    for (size_t n : d.data_sizes) EXPECT_LE(n, 63u);
    EXPECT_GT(d.data_sizes.size(), 1u) << "the banner does not fit one message";
    EXPECT_TRUE(logged("[CliIntercom] \033[0mProtocolSpawn\r\n")) << log();
    EXPECT_TRUE(logged("[CliShell] \033[0mStarted\r\n")) << log();
    EXPECT_TRUE(d.has_thread("CliShell"));
    EXPECT_TRUE(d.has_thread("CliIntercomTx"));
    EXPECT_EQ(d.malformed, 0u);
}

TEST(CliScenario, HelpListsEveryCommandInRowsOfThree)
{
    Session s;
    std::string help = s.run("help");
    std::string names[] = {"log",         "free",   "netstat", "top",  "free_blocks", "crypto",
                           "device_info", "uptime", "echo",    "help", "?",           "exit"};
    std::string expected = "Available commands:\r\n\033[32m";
    for (size_t i = 0; i < std::size(names); i++) {
        char cell[32];
        snprintf(cell, sizeof(cell), "%-30s", names[i].c_str());
        expected += cell;
        if (i % 3 == 2) expected += "\r\n";
    }
    expected += "\033[0m\r\nFind out more: ";
    EXPECT_EQ(help.substr(0, expected.size()), expected) << help;
    EXPECT_EQ(s.run("?"), help);
}

TEST(CliScenario, EchoFreeUptimeAndUnknownNames)
{
    Session s;
    EXPECT_EQ(s.run("echo  a"), " a\r\n");
    EXPECT_EQ(s.run("echo"), "\r\n");
    std::string free = s.run("free");
    const char *lines[] = {"Free heap size: ",     "Total heap size: ", "Minimum heap size: ",
                           "Maximum heap block: ", "Pool free: 0\r\n",  "Maximum pool block: 0\r\n"};
    size_t at = 0;
    for (const char *l : lines) {
        at = free.find(l, at);
        ASSERT_NE(at, std::string::npos) << l << " in " << free;
    }
    std::string uptime = s.run("uptime");
    EXPECT_EQ(uptime.rfind("Uptime: 00d 00h 00m 0", 0), 0u) << uptime;
    EXPECT_EQ(uptime.size(), strlen("Uptime: 00d 00h 00m 00s")) << "no line end";
    EXPECT_EQ(s.run("nothing here"), "\033[31mcould not find command `nothing`, try `help`\033[0m");
    std::string blocks = s.run("free_blocks");
    EXPECT_EQ(blocks.rfind("A ", 0), 0u) << blocks;
    EXPECT_NE(blocks.find(" S "), std::string::npos) << blocks;
}

/* Days, hours, minutes and seconds from the tick count: started 20 s before
 * its wrap, the count stands at 49 days 17 h 2 min and some 27 to 47 s. */
TEST(CliScenario, UptimeSplitsTheTickCount)
{
    fwtest::set_ticks_before_wrap(20000);
    Session s;
    std::string uptime = s.run("uptime");
    ASSERT_EQ(uptime.size(), strlen("Uptime: 49d 17h 02m 47s")) << uptime;
    EXPECT_EQ(uptime.substr(0, 20), "Uptime: 49d 17h 02m ") << uptime;
    int seconds = std::stoi(uptime.substr(20, 2));
    EXPECT_GE(seconds, 27);
    EXPECT_LE(seconds, 47);
}

TEST(CliScenario, TopPrintsEveryThreadOnceWithZeroAndHomesWithMinusOne)
{
    Session s;
    std::string top = s.run("top 0");
    EXPECT_EQ(top.rfind("Threads: ", 0), 0u) << top;
    EXPECT_NE(top.find("Heap: total "), std::string::npos);
    EXPECT_NE(top.find("AppID             Name                 State       Prio  Stack start  Stack  Stack Min    "
                       "Heap  %CPU\033[0K\r\n"),
              std::string::npos)
        << top;
    for (const char *name : {"CliShell", "CliIntercomTx", "CliIntercomSrv", "IntercomSrv", "top ", "(-_-)"}) {
        EXPECT_NE(top.find(name), std::string::npos) << name << " in " << top;
    }
    EXPECT_NE(top.find("cli_intercom      top "), std::string::npos) << "the command thread inherits the app id";
    EXPECT_EQ(top.substr(top.size() - 4), "\033[0J");
    std::string home = s.run("top -1");
    EXPECT_EQ(home.rfind("\033[1;1HThreads: ", 0), 0u) << home;
    /* An interval: one table per interval until Ctrl-C. */
    size_t from = s.output.size();
    s.type("top 500\r");
    ASSERT_TRUE(s.wait_output("\033[0J", 3000, from));
    fwtest::run_ms(1600);
    std::string seen = s.output.substr(from);
    size_t tables = 0;
    for (size_t at = seen.find("Threads: "); at != std::string::npos; at = seen.find("Threads: ", at + 1)) tables++;
    EXPECT_GE(tables, 3u);
    EXPECT_LE(tables, 5u);
    s.type("\x03");
    EXPECT_TRUE(s.wait_output(kCliPrompt, 2000, from + seen.size()));
}

/* `device_info`: the registry's 27 facts, one "%-30s: %s" line each, in
 * the tree's order. */
TEST(CliScenario, DeviceInfoListsTheRegistrysFacts)
{
    Session s;
    std::string out = s.run("device_info");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 27u) << out;
    EXPECT_EQ(lines[0].substr(0, 32), "sl_firmware_commit            : ") << lines[0];
    EXPECT_EQ(lines[10], "sl_wifi_mac                   : 02:1a:2b:3c:4d:5e");
    EXPECT_EQ(lines[26].substr(0, 32), "sl_mbr_variant                : ") << lines[26];
}

/* `log debug` sets Debug, streams every thread's lines into the session
 * until Ctrl-C, then the level is back. */
TEST(CliScenario, LogStreamsOtherThreadsAndRestoresTheLevel)
{
    Session s;
    VetuLogLevel level = VetuLogLevelDefault;
    s.on_firmware([&] {
        vetu_log_set_level(VetuLogLevelInfo);
        level = vetu_log_get_level();
    });
    ASSERT_EQ(level, VetuLogLevelInfo);

    size_t from = s.output.size();
    s.type("log debug\r");
    ASSERT_TRUE(s.wait_output("Press CTRL+C to stop...\r\n", 3000, from)) << s.output.substr(from);
    std::string head = s.output.substr(from);
    EXPECT_EQ(head,
              "log debug\r\nCurrent log level: debug\r\nUse <log ?> to list available log levels\r\n"
              "Press CTRL+C to stop...\r\n");
    s.on_firmware([&] {
        level = vetu_log_get_level();
        VETU_LOG_D("Probe", "a line from another thread");
    });
    EXPECT_EQ(level, VetuLogLevelDebug);
    EXPECT_TRUE(s.wait_output("[D][Probe] \033[0ma line from another thread\r\n", 2000, from)) << s.output;

    s.type("\x03");
    ASSERT_TRUE(s.wait_output(kCliPrompt, 2000, from)) << s.output.substr(from);
    s.on_firmware([&] { level = vetu_log_get_level(); });
    EXPECT_EQ(level, VetuLogLevelInfo);

    std::string help = s.run("log ?");
    EXPECT_EQ(help.rfind("<log> \xE2\x80\x94 start logging using the current level from the system settings\r\n", 0),
              0u)
        << help;
    EXPECT_NE(help.find("<log trace> \xE2\x80\x94 system traces including <log debug> (may impact system "
                        "performance)\r\n"),
              std::string::npos);
}

/* The link stops taking frames while `log` streams: the sink drops what
 * does not fit, so the threads that log never wait for the link. */
TEST(CliScenario, LogNeverHoldsLoggingThreadsOnAStalledLink)
{
    Session s;
    size_t from = s.output.size();
    s.type("log\r");
    ASSERT_TRUE(s.wait_output("Press CTRL+C to stop...\r\n", 3000, from));
    s.wire->set_rx_paused(true);
    std::atomic<int> written {0};
    bool done = false;
    s.on_firmware([&] {
        fwtest::spawn("Chatty", 24, [&] {
            for (int i = 0; i < 400; i++) {
                VETU_LOG_I("Chatty", "line %d of a long story that fills the pipe", i);
                written++;
            }
            done = true;
        });
    });
    fwtest::run_ms(3000, [&] { return done; });
    EXPECT_TRUE(done) << "logging thread held after " << written.load() << " lines";
}

/* A crash while `log` streams into a session whose pipe is full (the link
 * stalled) still reaches the log UART. */
TEST(CliScenario, CrashReportWhileLogRunsReachesTheLogUart)
{
    Session s;
    size_t from = s.output.size();
    s.type("log\r");
    ASSERT_TRUE(s.wait_output("Press CTRL+C to stop...\r\n", 3000, from));
    s.wire->set_rx_paused(true);
    s.on_firmware([] {
        fwtest::spawn("Crasher", 24, [] {
            for (int i = 0; i < 100; i++) VETU_LOG_I("Crasher", "filling the session's pipe, line %d", i);
            vetu_crash("shell test crash");
        });
    });
    fwtest::expect_crash("shell test crash");
}

/* Sockets made with lwIP's own API show in the table. */
TEST(CliScenario, NetstatShowsSocketsAndPoolsAndItsUsage)
{
    Session s;
    bool made = false;
    s.on_firmware([&] {
        vetu_record_open(RECORD_NETWORK);
        LOCK_TCPIP_CORE();
        struct udp_pcb *u = udp_new();
        udp_bind(u, IP6_ADDR_ANY, 5353);
        struct tcp_pcb *t = tcp_new();
        tcp_bind(t, IP6_ADDR_ANY, 5540);
        made = tcp_listen(t) != nullptr;
        UNLOCK_TCPIP_CORE();
    });
    ASSERT_TRUE(made);
    std::string table = s.run("netstat");
    EXPECT_EQ(table.rfind("Proto  Recv-Q Send-Q Local Address          Foreign Address        State\033[0K\r\n", 0), 0u)
        << table;
    EXPECT_NE(table.find("TCP    0      0      *:5540                 *:*                    LISTEN\033[0K\r\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("UDP    0      0      *:5353                 *:*                   \033[0K\r\n"),
              std::string::npos)
        << table;

    std::string stats = s.run("netstat -s");
    EXPECT_EQ(stats.rfind("Pool                   Used  Total Watermark Errors  %Util\033[0K\r\n", 0), 0u) << stats;
    for (const char *pool : {"RAW_PCB", "UDP_PCB", "TCP_PCB", "TCP_PCB_LISTEN", "TCP_SEG", "PBUF_POOL"}) {
        EXPECT_NE(stats.find(std::string("\n") + pool + " "), std::string::npos) << pool << " in " << stats;
    }

    std::string usage = "Usage: netstat [options]\r\nPrint network stack state.\r\nOptions:\r\n"
                        "  -c, --continuous    Continuous output mode (refresh every 1s)\r\n"
                        "  -s, --stats         Show lwIP buffer statistics\r\n"
                        "  -h, --help          Show this help message\r\n";
    EXPECT_EQ(s.run("netstat -h"), usage);
    EXPECT_EQ(s.run("netstat -x"), "Unknown argument: -x\r\n" + usage);

    size_t from = s.output.size();
    s.type("netstat -s -c\r");
    fwtest::run_ms(2500);
    std::string seen = s.output.substr(from);
    size_t homes = 0;
    for (size_t at = seen.find("\033[1;1H"); at != std::string::npos; at = seen.find("\033[1;1H", at + 1)) homes++;
    EXPECT_GE(homes, 2u) << seen;
    s.type("\x03");
    EXPECT_TRUE(s.wait_output(kCliPrompt, 2500, from)) << seen;
}

/* ---- the end of a session ---- */

TEST(CliScenario, ExitAndCtrlDEndTheSessionWithOneDisconnect)
{
    Session s;
    size_t from = s.output.size();
    s.type("exit\r");
    ASSERT_TRUE(s.wait_disconnects(1)) << log();
    fwtest::run_ms(300);
    EXPECT_EQ(s.disconnects, 1u);
    EXPECT_EQ(s.output.find(kCliPrompt, from), std::string::npos) << "no prompt after exit";
    EXPECT_TRUE(logged("[CliShell] \033[0mStopped\r\n")) << log();
    fwtest::run_ms(300);
    EXPECT_FALSE(s.has_thread("CliShell"));
    EXPECT_FALSE(s.has_thread("CliIntercomTx"));

    ASSERT_TRUE(s.open_session()) << log();
    from = s.output.size();
    s.type("\x04");
    ASSERT_TRUE(s.wait_disconnects(2)) << log();
    EXPECT_EQ(s.output.substr(from), "^D");
}

/* A Disconnect from the other side ends the session, is answered, and a
 * new Spawn opens a new one with its own banner and no history. */
TEST(CliScenario, DisconnectFromTheOtherSideThenANewSession)
{
    Session s;
    EXPECT_EQ(s.run("echo first"), "first\r\n");
    s.disconnect();
    ASSERT_TRUE(s.wait_disconnects(1)) << log();
    EXPECT_TRUE(logged("[CliIntercom] \033[0mProtocolDisconnect\r\n")) << log();
    fwtest::run_ms(300);
    EXPECT_FALSE(s.has_thread("CliShell"));

    size_t from = s.output.size();
    ASSERT_TRUE(s.open_session()) << log();
    EXPECT_NE(s.output.find("Welcome to Velmo", from), std::string::npos);
    from = s.output.size();
    s.type("\033[A");
    fwtest::run_ms(200);
    EXPECT_EQ(s.output.substr(from), "") << "the new session has no history";
    EXPECT_EQ(s.run("echo second"), "second\r\n");
}

/* Keystrokes before the Spawn become the session's first input. */
TEST(CliScenario, DataBeforeSpawnIsTheFirstInput)
{
    CliDevice d;
    ASSERT_TRUE(d.ready()) << log();
    d.type("echo early\r");
    fwtest::run_ms(200);
    d.spawn();
    ASSERT_TRUE(d.wait_output("echo early\r\nearly\r\n" + std::string(kCliPrompt))) << d.output;
    /* Keys right behind a Spawn, before its banner, are the new session's. */
    d.type("exit\r");
    ASSERT_TRUE(d.wait_disconnects(1)) << log();
    size_t from = d.output.size();
    d.spawn();
    d.type("echo quick\r");
    EXPECT_TRUE(d.wait_output("echo quick\r\nquick\r\n", 3000, from)) << d.output.substr(from) << log();
}

/* More than the 4096-byte receive stream typed with no session: the rest
 * is dropped with a log line and the link's receive thread goes on. */
TEST(CliScenario, InputBeyondTheReceiveStreamWithNoSessionIsDropped)
{
    CliDevice d;
    ASSERT_TRUE(d.ready()) << log();
    d.type(std::string(5000, ' '));
    ASSERT_TRUE(logged("[CliIntercom] \033[0mDropped ", 5000)) << log();
    EXPECT_TRUE(logged("bytes of input: no session reads\r\n")) << log();
    ASSERT_TRUE(d.open_session(5000)) << log();
    /* What was kept is the first input: a line of spaces as long as the
     * editor takes, then a bell for each one past its limit. */
    ASSERT_TRUE(d.wait_output(std::string(4096 - CLI_SHELL_LINE_MAX_LENGTH, '\a'), 10000)) << log();
    fwtest::run_ms(1000);
    EXPECT_EQ(d.output.find(std::string(4096 - CLI_SHELL_LINE_MAX_LENGTH + 1, '\a')), std::string::npos) << "no more";
    size_t from = d.output.size();
    d.type("\x03"
           "echo after\r");
    EXPECT_TRUE(d.wait_output("after\r\n", 3000, from)) << testing::PrintToString(d.output.substr(from)) << log();
    EXPECT_EQ(d.wire->engine().status(), other_side::IntercomStatusOk);
}

/* A command that reads nothing while the other side types on: the link's
 * receive thread waits a little for room, then drops (the link stays up).
 * The shell ends while that thread waits in the full receive stream: the
 * teardown waits until it let go, and the next session starts without the
 * old keystrokes. */
TEST(CliScenario, NoStaleKeystrokesReachTheNextSession)
{
    Session s;
    s.on_firmware([] {
        CliRegistry *registry = (CliRegistry *)vetu_record_open("cli");
        cli_registry_add_command_ex(
            registry, "nap", CliCommandFlagDefault, [](PipeSide *, VetuString *, void *) { vetu_delay_ms(1500); },
            nullptr, 1024);
    });
    s.type("nap\r\x04");
    s.type(std::string(6000, 'z'));
    ASSERT_TRUE(s.wait_disconnects(1, 30000)) << log();
    EXPECT_TRUE(logged("[CliIntercom] \033[0mReceive stream busy, waiting for the receive thread\r\n")) << log();
    EXPECT_TRUE(logged("bytes of input: the session does not read\r\n")) << log();
    EXPECT_EQ(s.wire->engine().status(), other_side::IntercomStatusOk) << "the link lives";
    size_t from = s.output.size();
    ASSERT_TRUE(s.open_session(5000)) << log();
    EXPECT_EQ(s.run("echo fresh"), "fresh\r\n");
    EXPECT_EQ(s.output.find('z', from), std::string::npos) << s.output.substr(from);
}

/* Malformed messages neither start, duplicate nor end a session. */
TEST(CliScenario, MalformedMessagesAreDroppedWithALogLine)
{
    CliDevice d;
    ASSERT_TRUE(d.ready()) << log();
    struct Case {
        const char *name;
        std::vector<uint8_t> payload;
        const char *line;
    };
    const Case cases[] = {
        {"Spawn with a payload", {0x01, 'x'}, "Dropped a message with status 0x01"},
        {"Disconnect with a payload", {0x41, 'x'}, "Dropped a message with status 0x41"},
        {"type 3", {0xC0}, "Dropped a message with status 0xC0"},
        {"size not length + 1", {0x83, 'a'}, "Dropped a message of 2 bytes with status 0x83"},
        {"empty", {}, "Dropped an empty message"},
    };
    auto send = [&](const Case &c) {
        if (c.payload.empty()) {
            other_side::IntercomFrame f;
            other_side::intercom_build_frame(&f, other_side::IntercomChannelIdCli, nullptr, 0);
            d.wire->send_frame(f);
        } else {
            d.send_raw(c.payload);
        }
    };
    for (const Case &c : cases) {
        send(c);
        EXPECT_TRUE(logged(c.line)) << c.name << "\n" << log();
    }
    fwtest::run_ms(300);
    EXPECT_FALSE(d.has_thread("CliShell")) << "nothing started a session";
    EXPECT_EQ(d.output, "");

    ASSERT_TRUE(d.open_session()) << log();
    size_t before = d.output.size();
    for (const Case &c : cases) send(c);
    d.spawn();
    EXPECT_TRUE(logged("Dropped Spawn: a session is active")) << log();
    fwtest::run_ms(300);
    EXPECT_EQ(d.disconnects, 0u) << "nothing ended the session";
    EXPECT_EQ(d.output.find("Welcome", before), std::string::npos) << "no second session";
    size_t from = d.output.size();
    d.type("echo still\r");
    EXPECT_TRUE(d.wait_output("still\r\n", 2000, from));
    /* A Data message of length 0 is accepted and changes nothing. */
    d.send_raw({0x80});
    fwtest::run_ms(200);
    EXPECT_EQ(d.disconnects, 0u);
}

/* A line longer than the editor takes rings the bell for each further key
 * and the heap stays whole. */
TEST(CliScenario, AnEndlessLineRingsTheBell)
{
    Session s;
    size_t from = s.output.size();
    s.type(std::string(CLI_SHELL_LINE_MAX_LENGTH + 76, 'y'));
    ASSERT_TRUE(s.wait_output(std::string(76, '\a'), 10000, from)) << log();
    EXPECT_EQ(s.output.substr(from).find_first_not_of('y'), (size_t)CLI_SHELL_LINE_MAX_LENGTH);
    from = s.output.size();
    s.type("\x03");
    ASSERT_TRUE(s.wait_output(kCliPrompt, 2000, from));
    EXPECT_EQ(s.run("echo ok"), "ok\r\n");
}

/* The link failing during a session tears it down after the warning. */
TEST(CliScenario, LinkTimeoutTearsTheSessionDown)
{
    Session s;
    s.wire->set_rx_paused(true);
    s.type("top 100\r");
    ASSERT_TRUE(logged("[CliIntercom] \033[0mIntercom lost sync, signaling death\r\n", 10000)) << log();
    EXPECT_TRUE(logged("[CliShell] \033[0mStopped\r\n", 5000)) << log();
    fwtest::run_ms(200);
    EXPECT_FALSE(s.has_thread("CliShell")) << log();
    EXPECT_FALSE(fwtest::halted());
}
