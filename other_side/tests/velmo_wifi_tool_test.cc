/*
 * `velmo wifi` against a stand-in for velmo-sim's channel service: a Unix
 * socket speaking the local channel protocol, scripted here. Each case
 * checks the exact request velmo puts on WifiControl and what it prints and
 * returns for a canned answer. The script waits for what velmo sends, never
 * for time; the wall clock only bounds a hung run (and is the subject of
 * the one time-out case).
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channels/wifi_control.h"
#include "link/intercom_frame.h"
#include "local/local_channels.h"
#include "local_stand_in.h"
#include "velmo_run.h"

using namespace other_side;
using velmo_test::Result;
using velmo_test::run_velmo;

namespace {

constexpr int kGuardMs = 20000;

// Builds the device's side of the exchange: a full-size answer with the type in byte 0 and the
// status in byte 1. The rest is zero, so a case sets just the bytes its type gives meaning to.
std::vector<uint8_t> response(uint8_t type, uint8_t status)
{
    std::vector<uint8_t> r(kWifiResponseSize, 0);
    r[0] = type;
    r[1] = status;
    return r;
}

// A type 4 report placed at its wire offsets: state at 4, BSSID at 5 to 10, RSSI at 12 to 15,
// channel from 16. Byte 11 stays zero as padding, which puts the RSSI on a four-byte boundary. The
// loop over the cases also sends it as an unasked message, so it must stay a valid report.
std::vector<uint8_t> backend_info_connected()
{
    auto r = response(4, 0);
    r[4] = 1;
    const uint8_t bssid[6] = {0x0a, 0x00, 0x00, 0x00, 0x00, 0x01};
    memcpy(&r[5], bssid, 6);
    int32_t rssi = -52;
    // The RSSI is a signed 32-bit value and is copied in the host's byte order, so this matches
    // the wire on a little-endian host.
    memcpy(&r[12], &rssi, 4);
    r[16] = 6;
    return r;
}

// The expected request written out by hand, not through the encoder, so a wrong offset in the
// encoder shows as a difference. The name starts at 1, the passphrase at 35 and the mode sits at
// 99. Nothing checks lengths here: a name over 34 bytes would run into the passphrase, and a
// passphrase over 64 into the mode.
std::vector<uint8_t> request_bytes(uint8_t type, const std::string &ssid = "", const std::string &pass = "",
                                   uint8_t mode = 0)
{
    std::vector<uint8_t> b(kWifiRequestSize, 0);
    b[0] = type;
    memcpy(&b[1], ssid.data(), ssid.size());
    memcpy(&b[35], pass.data(), pass.size());
    b[99] = mode;
    return b;
}

// One scripted exchange: what is typed after "wifi", the bytes velmo must send for it, the bytes
// it gets back, and the exit status and text that must follow.
struct Case {
    const char *name;
    std::vector<std::string> args;
    std::vector<uint8_t> request; /* expected on WifiControl */
    std::vector<uint8_t> answer;  /* the stand-in's response */
    int status;
    std::vector<std::string> output; /* lines that must appear, in order */
};

// Four networks, deliberately not in order of signal, so the expected table shows that velmo sorts
// them. They also cover a name with an unprintable byte, which must come out escaped, and an empty
// name, which must come out as "(hidden)".
std::vector<uint8_t> scan_answer()
{
    auto r = response(1, 0);
    // Slots are 36 bytes from offset 4, with security at +34 and signal at +35. Slot 1 thus starts
    // at 40, with its security at 74 and its signal at 75. The signal is stored as a positive
    // number: 45 is printed as -45 dBm.
    auto put = [&r](unsigned i, const std::string &ssid, uint8_t sec, uint8_t rssi) {
        memcpy(&r[4 + 36 * i], ssid.data(), ssid.size());
        r[4 + 36 * i + 34] = sec;
        r[4 + 36 * i + 35] = rssi;
    };
    put(0, "Cafe", 0, 71);
    put(1, "HomeNet", 2, 45);
    put(2, std::string("odd\x01name"), 5, 60);
    put(3, "", 2, 88);
    // The count follows the 28 slots: 4 + 36 * 28 = 1012. Without it the slots filled above would
    // count for nothing.
    r[1012] = 4;
    return r;
}

// Runs one table of exchanges through the same script. A connect without --security is expected to
// send mode 2 when a passphrase is given and mode 0 when none is. A status other than 0 from the
// device must end in exit status 1, and an answer that cannot be decoded in 4.
TEST(VelmoWifi, RequestsAndWhatVelmoMakesOfTheAnswers)
{
    auto mac = response(0, 0);
    const uint8_t m[6] = {0x02, 0x5e, 0x10, 0x00, 0x00, 0x2a};
    memcpy(&mac[4], m, 6);
    const std::vector<Case> cases = {
        {"scan, sorted by signal",
         {"scan"},
         request_bytes(1),
         scan_answer(),
         0,
         {"SSID         SECURITY        RSSI\n"
          "HomeNet      Wpa2            -45 dBm\n"
          "odd\\x01name  Wpa3            -60 dBm\n"
          "Cafe         Open            -71 dBm\n"
          "(hidden)     Wpa2            -88 dBm\n"
          "4 networks\n"}},
        {"scan refused by the device",
         {"scan"},
         request_bytes(1),
         response(1, 5),
         1,
         {"velmo: the scan failed: scan not possible (ScanNotPossible)"}},
        {"connect with a passphrase: wpa2",
         {"connect", "HomeNet", "correct horse"},
         request_bytes(2, "HomeNet", "correct horse", 2),
         response(2, 0),
         0,
         {"connected to HomeNet (Wpa2)"}},
        {"connect with a chosen mode",
         {"connect", "--security", "wpa3-transition", "Lab", "pw"},
         request_bytes(2, "Lab", "pw", 6),
         response(2, 0),
         0,
         {"connected to Lab (Wpa3Transition)"}},
        {"connect to an open network sends no passphrase",
         {"connect", "Cafe"},
         request_bytes(2, "Cafe", "", 0),
         response(2, 0),
         0,
         {"connected to Cafe (Open)"}},
        {"wrong passphrase",
         {"connect", "HomeNet", "wrong"},
         request_bytes(2, "HomeNet", "wrong", 2),
         response(2, 7),
         1,
         {"velmo: connecting to HomeNet failed: authentication failed (AuthenticationFailed)"}},
        {"disconnect", {"disconnect"}, request_bytes(3), response(3, 0), 0, {"disconnected"}},
        {"init", {"init"}, request_bytes(0), mac, 0, {"MAC address: 02:5e:10:00:00:2a"}},
        {"an answer of the wrong size",
         {"scan"},
         request_bytes(1),
         std::vector<uint8_t>(1015, 1),
         4,
         {"velmo: the device's answer cannot be read: a Wi-Fi response has 1016 bytes, not 1015"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandIn s;
        std::vector<std::string> args = {"wifi"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The options go after the command's own arguments, so these runs also need velmo to
        // accept options behind positional arguments.
        args.insert(args.end(), {"--device", s.path, "--timeout", "15"});
        std::vector<uint8_t> got;
        // A failed ASSERT inside the lambda leaves just the lambda. The checks below still run,
        // and an empty "got" then fails the comparison with the expected request too.
        Result r = run_velmo(args, [&] {
            ASSERT_TRUE(s.grant_wifi_control());
            got = s.request();
            /* A report first: velmo must wait for the type it asked. */
            s.answer(backend_info_connected());
            s.answer(c.answer);
        });
        EXPECT_EQ(got, c.request);
        EXPECT_EQ(r.status, c.status) << r.output;
        // The search position moves past each match, so the expected pieces must appear in the
        // order of the table and cannot share text.
        size_t at = 0;
        for (const std::string &line : c.output) {
            size_t found = r.output.find(line, at);
            EXPECT_NE(found, std::string::npos) << "missing \"" << line << "\" in:\n" << r.output;
            // When a piece is missing the position stays where it was, so the pieces after it are
            // still looked for and one gap does not cause a row of failures.
            if (found != std::string::npos) at = found + line.size();
        }
    }
}

// Covers status both with and without a stored report. It sends no request of its own in the
// script: the answer comes from what is handed over while the channel opens, and both outcomes are
// successes with exit status 0.
TEST(VelmoWifi, StatusShowsTheLastReportOrSaysThereIsNone)
{
    {
        StandIn s;
        Result r = run_velmo({"wifi", "status", "--device", s.path}, [&] {
            ASSERT_TRUE(s.accept_client());
            auto m = s.next();
            ASSERT_TRUE(m && m->kind == LocalKind::Open && m->channel == IntercomChannelIdWifiControl);
            s.send(LocalKind::Opened, IntercomChannelIdWifiControl);
            // The age of the report in nanoseconds, eight bytes with the lowest first: 0x77359400
            // is 2,000,000,000, which velmo must print as 2.0 s. The report itself follows
            // directly behind these eight bytes.
            std::vector<uint8_t> remembered = {0x00, 0x94, 0x35, 0x77, 0, 0, 0, 0}; /* 2.0 s */
            auto info = backend_info_connected();
            remembered.insert(remembered.end(), info.begin(), info.end());
            s.send(LocalKind::Remembered, IntercomChannelIdWifiControl, remembered);
            // Ready comes after the stored report. Sent the other way round, velmo could take the
            // channel as open while it still has no report to show.
            s.send(LocalKind::Ready, IntercomChannelIdWifiControl);
        });
        EXPECT_EQ(r.status, 0) << r.output;
        // Here each piece is searched for from the start of the output, so their order is not part
        // of this check.
        for (const char *line : {"state:   Connected", "bssid:   0a:00:00:00:00:01", "channel: 6", "rssi:    -52 dBm",
                                 "(reported 2.0 s ago)"})
            EXPECT_NE(r.output.find(line), std::string::npos) << line << " in:\n" << r.output;
    }
    {
        StandIn s;
        // The script grants the channel and sends no report, so velmo must say that there is none
        // instead of failing or waiting for one.
        Result r = run_velmo({"wifi", "status", "--device", s.path}, [&] { ASSERT_TRUE(s.grant_wifi_control()); });
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("state:   Disconnected (no report from the device since it started)"),
                  std::string::npos)
            << r.output;
    }
}

// Goes through the ways a run can end without an answer. Exit status 2 stands for a device or
// channel that cannot be reached or a link that went down, 3 for a device that took the request
// and stayed silent.
TEST(VelmoWifi, UnreachableDevicesAndBrokenLinksEndClearly)
{
    /* Nobody serving at the path. */
    Result r = run_velmo({"wifi", "scan", "--device", "/tmp/velmo-wifi-test-nobody/channels"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("no velmo-sim is serving its device at /tmp/velmo-wifi-test-nobody/channels"),
              std::string::npos)
        << r.output;

    /* The channel is somebody else's. */
    {
        StandIn s;
        r = run_velmo({"wifi", "scan", "--device", s.path}, [&] {
            ASSERT_TRUE(s.accept_client());
            // Waits for velmo's first message before refusing, so the refusal answers an actual
            // request to open the channel.
            ASSERT_TRUE(s.next());
            s.send(LocalKind::Refused, IntercomChannelIdWifiControl, "channel Wifi is in use by another program");
        });
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.output.find("velmo: channel Wifi is in use by another program"), std::string::npos) << r.output;
    }
    /* The link fails while velmo waits for its answer. */
    {
        StandIn s;
        std::vector<uint8_t> got;
        r = run_velmo({"wifi", "connect", "HomeNet", "pw", "--device", s.path}, [&] {
            ASSERT_TRUE(s.grant_wifi_control());
            got = s.request();
            // For a Link message the second argument carries a link status, where the other
            // messages in these scripts carry a channel number.
            s.send(LocalKind::Link, IntercomStatusErrorTimeout, "no frame for 12000 ms");
        });
        // A full request was received before the link went down, which shows that velmo was
        // already waiting for its answer at that point.
        EXPECT_EQ(got.size(), kWifiRequestSize);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.output.find("velmo: the device's link went down: ErrorTimeout: no frame for 12000 ms"),
                  std::string::npos)
            << r.output;
    }
    /* The device never announces the channel (no Wi-Fi service running). */
    {
        StandIn s;
        r = run_velmo({"wifi", "scan", "--device", s.path, "--timeout", "0.5"}, [&] {
            ASSERT_TRUE(s.accept_client());
            ASSERT_TRUE(s.next());
            // Opened without a Ready after it: the channel is granted locally, but the device has
            // not announced it. velmo must hold its request back until the time-out of 0.5 s.
            s.send(LocalKind::Opened, IntercomChannelIdWifiControl);
            EXPECT_FALSE(s.next()); /* no request without the device's announcement */
        });
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.output.find("velmo: the device has not opened its Wifi channel (is its Wi-Fi service running? "
                                "link status Ok: first frame received)"),
                  std::string::npos)
            << r.output;
    }
    /* The device never answers: the time-out ends it. */
    {
        StandIn s;
        r = run_velmo({"wifi", "scan", "--device", s.path, "--timeout", "0.5"}, [&] {
            ASSERT_TRUE(s.grant_wifi_control());
            EXPECT_EQ(s.request(), request_bytes(1));
            EXPECT_FALSE(s.next()); /* velmo gives up and closes */
        });
        // The request arrived, so this is not a connection problem and has an exit status of its
        // own.
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.output.find("velmo: no Scan answer from the device in time"), std::string::npos) << r.output;
    }
}

// All of these must be refused from the command line alone. The path given has nobody serving it,
// so a velmo that tried to connect first would end with 2 and not with the 64 expected here. The
// two length cases sit one byte past their limits, 33 against 32 and 64 against 63.
TEST(VelmoWifi, UsageErrorsNeedNoDevice)
{
    struct Case {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"wifi", "connect", std::string(33, 'S'), "pw"}, "the network name has 33 bytes; at most 32"},
        {{"wifi", "connect", "net", std::string(64, 'p')}, "the passphrase has 64 bytes; at most 63"},
        {{"wifi", "connect", "net", "--security", "wpa9"}, "--security: unknown mode \"wpa9\""},
        {{"wifi", "connect", "net", "--security", "wpa2"}, "security Wpa2 needs a passphrase"},
        {{"wifi", "connect"}, "wrong number of arguments for wifi connect"},
        {{"wifi", "scan", "extra"}, "wrong number of arguments for wifi scan"},
        {{"wifi", "fly"}, "unknown wifi command \"fly\""},
        {{"wifi"}, "wifi needs a command"},
        {{"wifi", "scan", "--timeout", "soon"}, "--timeout needs a number of seconds"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        // Added to the bare "wifi" case as well, where "--device" then stands in the place of the
        // command. velmo must still report the missing command and not take the option for one.
        args.insert(args.end(), {"--device", "/tmp/velmo-wifi-test-nobody/channels"});
        Result r = run_velmo(args);
        EXPECT_EQ(r.status, 64) << c.says << "\n" << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

} // namespace
