/*
 * `velmo shell` against a stand-in for velmo-sim's channel service: what it
 * puts on channel Cli (Spawn first, keystrokes as Data of at most 63 bytes,
 * Disconnect when it ends the session, none when the device did) and what
 * it prints and returns. Its input here is a pipe, not a terminal: what the
 * input typed runs, and the session ends when the device ends it or after
 * the time-out. The script waits for what velmo sends, never for time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "channels/cli.h"
#include "link/intercom_frame.h"
#include "local_stand_in.h"
#include "velmo_run.h"

using namespace other_side;
using velmo_test::Result;
using velmo_test::run_velmo;

namespace {

/* Runs velmo with `input` as its standard input. */
Result run_with_input(const std::vector<std::string> &args, const std::string &input,
                      const std::function<void()> &script)
{
    char path[] = "/tmp/velmo-shell-input-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_EQ(write(fd, input.data(), input.size()), (ssize_t)input.size());
    lseek(fd, 0, SEEK_SET);
    int saved = dup(0);
    dup2(fd, 0);
    Result r = run_velmo(args, script);
    dup2(saved, 0);
    close(saved);
    close(fd);
    unlink(path);
    return r;
}

std::string text_of(const std::vector<uint8_t> &b) { return std::string(b.begin(), b.end()); }

} // namespace

TEST(VelmoShell, SpawnsBridgesTheBytesAndLeavesWhenTheDeviceEndsTheSession)
{
    StandIn s;
    std::string typed(100, 'k');
    typed += "\r";
    std::vector<std::vector<uint8_t>> got;
    bool extra = false;
    Result r = run_with_input({"shell", "--device", s.path}, typed, [&] {
        ASSERT_TRUE(s.accept_client());
        auto open = s.next();
        ASSERT_TRUE(open && open->kind == LocalKind::Open && open->channel == IntercomChannelIdCli);
        s.send(LocalKind::Opened, IntercomChannelIdCli);
        s.send(LocalKind::Ready, IntercomChannelIdCli);
        for (size_t bytes = 0; bytes < typed.size() || got.empty();) {
            auto m = s.next();
            ASSERT_TRUE(m && m->kind == LocalKind::Data && m->channel == IntercomChannelIdCli);
            got.push_back(m->payload);
            if (got.size() > 1) bytes += m->payload.size() - 1;
        }
        for (const auto &d : cli_data("\r\n917>: kkk\r\n")) s.send(LocalKind::Data, IntercomChannelIdCli, d);
        s.send(LocalKind::Data, IntercomChannelIdCli, cli_control(CliMessageType::Disconnect));
        /* Nothing more: the device ended it. */
        auto more = s.next();
        extra = more.has_value();
    });
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], cli_control(CliMessageType::Spawn));
    std::string keys;
    for (size_t i = 1; i < got.size(); i++) {
        std::optional<CliMessage> m = cli_decode(got[i]);
        ASSERT_TRUE(m && m->type == CliMessageType::Data) << i;
        EXPECT_LE(m->payload.size(), 63u);
        keys += text_of(m->payload);
    }
    EXPECT_EQ(keys, typed);
    EXPECT_FALSE(extra) << "no Disconnect back to a device that ended the session";
    EXPECT_NE(r.output.find("917>: kkk"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("the shell session ended"), std::string::npos) << r.output;
}

/* The leave key ends the session from here: Disconnect, and the bytes
 * before the key still go. */
TEST(VelmoShell, TheLeaveKeySendsDisconnect)
{
    StandIn s;
    std::vector<std::vector<uint8_t>> got;
    Result r = run_with_input({"shell", "--device", s.path},
                              "ab\x1D"
                              "cd",
                              [&] {
                                  ASSERT_TRUE(s.accept_client());
                                  ASSERT_TRUE(s.next());
                                  s.send(LocalKind::Opened, IntercomChannelIdCli);
                                  s.send(LocalKind::Ready, IntercomChannelIdCli);
                                  while (auto m = s.next()) got.push_back(m->payload);
                              });
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::vector<uint8_t>> want = {cli_control(CliMessageType::Spawn), cli_data("ab").at(0),
                                              cli_control(CliMessageType::Disconnect)};
    EXPECT_EQ(got, want);
}

TEST(VelmoShell, SaysWhyItCannotReachTheShell)
{
    {
        Result r = run_velmo({"shell", "--device", "/nonexistent/channels", "--timeout", "1"});
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("velmo: "), std::string::npos) << r.output;
    }
    {
        /* The device never announces Cli. */
        StandIn s;
        Result r = run_velmo({"shell", "--device", s.path, "--timeout", "1"}, [&] {
            ASSERT_TRUE(s.accept_client());
            ASSERT_TRUE(s.next());
            s.send(LocalKind::Opened, IntercomChannelIdCli);
        });
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find("the device has not opened its Cli channel (is its shell service running?"),
                  std::string::npos)
            << r.output;
    }
    {
        /* Announced, but no banner comes. */
        StandIn s;
        Result r = run_with_input({"shell", "--device", s.path, "--timeout", "1"}, "", [&] {
            ASSERT_TRUE(s.accept_client());
            ASSERT_TRUE(s.next());
            s.send(LocalKind::Opened, IntercomChannelIdCli);
            s.send(LocalKind::Ready, IntercomChannelIdCli);
        });
        EXPECT_EQ(r.status, 3) << r.output;
        EXPECT_NE(r.output.find("did not answer in time"), std::string::npos) << r.output;
    }
    EXPECT_EQ(run_velmo({"shell", "extra"}).status, 64);
}
