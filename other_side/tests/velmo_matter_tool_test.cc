/*
 * `velmo matter` against a stand-in for velmo-sim's channel service: each
 * case checks the exact frame velmo puts on channel Matter and what it
 * prints and returns for the frames the stand-in answers with. The script
 * waits for what velmo sends; the wall clock only bounds a hung run and the
 * short waits for a report that does not come (--timeout 1).
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "channels/matter.h"
#include "link/intercom_frame.h"
#include "local/local_channels.h"
#include "local_stand_in.h"
#include "velmo_run.h"

using namespace other_side;
using velmo_test::Result;
using velmo_test::run_velmo;

namespace {

using Bytes = std::vector<uint8_t>;

/* A frame of the device's: `value` at byte 2. */
Bytes device_frame(MatterFrameType type, uint8_t value = 0)
{
    // The frame is full length and zero-filled because requests are compared as whole vectors: a
    // stray non-zero byte from velmo in an unused position fails the case just as a wrong type or
    // value does.
    Bytes b(kMatterFrameSize, 0);
    b[0] = type;
    b[2] = value;
    return b;
}

// The QR text starts at byte 3 and the manual code at byte 259, which leaves 256 bytes for the QR
// text. Nothing checks the lengths here: a longer QR text would have its tail overwritten by the
// manual code. The zero fill ends both texts.
Bytes pairing_codes(bool success, const std::string &qr, const std::string &manual)
{
    Bytes b = device_frame(MatterFrameTypePairingCodes, success);
    std::copy(qr.begin(), qr.end(), b.begin() + 3);
    std::copy(manual.begin(), manual.end(), b.begin() + 259);
    return b;
}

// Builds the request expected from `matter init`. Byte 0 stays zero, so that is the type value the
// comparison demands. The text has bytes 3 to 23 and the declaration bytes 24 to 535; neither copy
// is bounded, so a case must keep within those sizes.
Bytes initialization(uint8_t version, const std::string &text, const Bytes &cd)
{
    Bytes b(kMatterFrameSize, 0);
    b[2] = version;
    std::copy(text.begin(), text.end(), b.begin() + 3);
    std::copy(cd.begin(), cd.end(), b.begin() + 24);
    // The declaration's length goes low byte first: the 5 bytes used below give 5 and 0, while 300
    // bytes would give 0x2C and 0x01.
    b[536] = (uint8_t)cd.size();
    b[537] = (uint8_t)(cd.size() >> 8);
    return b;
}

struct Case {
    const char *name;
    std::vector<std::string> args;
    // Empty means that the script waits for no frame before it answers, as in the watch case.
    Bytes request;              /* expected on channel Matter */
    // Sent back to back in this order. With none, velmo has to finish by itself, which is why
    // several such cases pass --timeout 1.
    std::vector<Bytes> answers; /* the device's frames after it */
    int status;
    // Matched as substrings, so an entry may be part of a line or span two lines; other output
    // between entries is allowed.
    std::vector<std::string> output; /* lines that must appear, in order */
};

// Each search starts where the previous match ended, so the same text cannot satisfy two entries.
// With "light: Off\n" found at 0, the search for "fabrics: 1\n" starts at 11. A missing entry
// leaves the position alone, so the entries after it are still checked and reported.
void expect_in_order(const std::string &output, const std::vector<std::string> &lines)
{
    size_t at = 0;
    for (const std::string &line : lines) {
        size_t found = output.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing \"" << line << "\" in:\n" << output;
        if (found != std::string::npos) at = found + line.size();
    }
}

} // namespace

TEST(VelmoMatter, FramesAndWhatVelmoMakesOfTheAnswers)
{
    std::string cd_template = testing::TempDir() + "velmo-matter-cd-XXXXXX";
    std::vector<char> cd_name(cd_template.begin(), cd_template.end());
    // mkstemp rewrites the X's in place and needs a writable, null-terminated buffer; the path is
    // therefore copied out only after the call.
    cd_name.push_back('\0');
    int fd = mkstemp(cd_name.data());
    const std::string cd_path = cd_name.data();
    ASSERT_GE(fd, 0);
    const Bytes cd = {0x30, 0x81, 0xE9, 0x06, 0x09};
    ASSERT_EQ(write(fd, cd.data(), cd.size()), (ssize_t)cd.size());
    close(fd);

    // The statuses tell the outcomes apart: 1 when the device reports failure, 3 when init gets no
    // ready report in time, 4 for a frame velmo cannot read. A missing report is no error for
    // `off`, which still returns 0.
    const std::vector<Case> cases = {
        {"init: the start-up reports, then ready",
         {"init", "--hw-version", "3", "--hw-string", "rev C", "--cd", cd_path},
         initialization(3, "rev C", cd),
         {device_frame(MatterFrameTypeSwitchState, MatterSwitchOff), device_frame(MatterFrameTypeFabricCountUpdate, 1),
          device_frame(MatterFrameTypeBackendReady)},
         0,
         {"light: Off\n", "fabrics: 1\n", "Matter stack ready\n"}},
        {"init that the device never answers",
         {"init", "--timeout", "1"},
         initialization(0, "", {}),
         {},
         3,
         {"velmo: the device did not report its Matter stack ready", "restart the device"}},
        {"commission: the codes as the device sent them",
         {"commission"},
         device_frame(MatterFrameTypeCommission),
         {device_frame(MatterFrameTypeCommissionStatus, MatterCommissioningFailed),
          pairing_codes(true, "MT:Y.K908...", "3497-011-2332")},
         0,
         {"commissioning: Failed\n", "QR code: MT:Y.K908...\nmanual code: 3497-011-2332\n"}},
        {"commission: codes not generated",
         {"commission"},
         device_frame(MatterFrameTypeCommission),
         {pairing_codes(false, "", "")},
         1,
         {"velmo: the device could not make its pairing codes"}},
        {"on, and the light reports it",
         {"on"},
         Bytes(matter_encode_switch_state(true)),
         {device_frame(MatterFrameTypeSwitchState, MatterSwitchOn)},
         0,
         {"light: On\n"}},
        {"off without a report",
         {"off", "--timeout", "1"},
         Bytes(matter_encode_switch_state(false)),
         {},
         0,
         {"off sent; the device reported no change"}},
        {"startup toggle",
         {"startup", "toggle"},
         device_frame(MatterFrameTypeSwitchStartupMode, MatterStartupToggle),
         {},
         0,
         {"start-up mode Toggle sent"}},
        {"startup last, by number",
         {"startup", "3"},
         device_frame(MatterFrameTypeSwitchStartupMode, MatterStartupLast),
         {},
         0,
         {"start-up mode Last sent"}},
        {"reset, and the removed fabric reported",
         {"reset", "--yes", "--timeout", "1"},
         device_frame(MatterFrameTypeReset),
         {device_frame(MatterFrameTypeFabricCountUpdate, 0)},
         0,
         {"factory reset sent\n", "fabrics: 0\n"}},
        {"watch: every report, up to --count",
         {"watch", "--count", "3"},
         {},
         {device_frame(MatterFrameTypeSwitchState, MatterSwitchOn),
          device_frame(MatterFrameTypeCommissionStatus, MatterCommissioningStarted),
          device_frame(MatterFrameTypeFabricCountUpdate, 2)},
         0,
         {"light: On\n", "commissioning: Started\n", "fabrics: 2\n"}},
        {"a frame the device does not send",
         {"on"},
         Bytes(matter_encode_switch_state(true)),
         {device_frame(MatterFrameTypeCommission)},
         4,
         {"velmo: the device's Matter frame cannot be read"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StandIn s;
        std::vector<std::string> args = {"matter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--device", s.path});
        Bytes got;
        // The script runs in the test's own process while velmo runs in a child, so it can fill
        // `got` by reference. An ASSERT that fails inside it leaves only the lambda: the checks
        // after the run still happen, with `got` possibly empty.
        Result r = run_velmo(args, [&] {
            ASSERT_TRUE(s.accept_client());
            auto m = s.next();
            ASSERT_TRUE(m && m->kind == LocalKind::Open && m->channel == IntercomChannelIdMatter);
            // Both messages go out before the script waits for a request: Opened answers the Open,
            // and Ready reports the channel as announced by the device.
            s.send(LocalKind::Opened, IntercomChannelIdMatter);
            s.send(LocalKind::Ready, IntercomChannelIdMatter);
            if (!c.request.empty()) {
                auto sent = s.next();
                ASSERT_TRUE(sent && sent->kind == LocalKind::Data && sent->channel == IntercomChannelIdMatter);
                got = sent->payload;
            }
            // Answers follow only after the request has arrived, so velmo cannot see a report
            // ahead of its own command.
            for (const Bytes &a : c.answers) s.send(LocalKind::Data, IntercomChannelIdMatter, a);
        });
        EXPECT_EQ(got, c.request);
        // A velmo that was killed, for instance by the guard after 20 seconds without output, has
        // status -1, which matches no case.
        EXPECT_EQ(r.status, c.status) << r.output;
        expect_in_order(r.output, c.output);
    }
    // Removed only after the loop, since velmo opens the declaration by its path during the init
    // case.
    unlink(cd_path.c_str());
}

/* Mistakes a person makes are told before anything is sent. */
TEST(VelmoMatter, UsageErrors)
{
    // Two entries sit just past a limit: 256 against a maximum of 255, and a text of 20 characters
    // against 19. The empty entry still gets --device appended, so options alone must not count as
    // a command.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "velmo: matter needs a command"},
        {{"reset"}, "add --yes"},
        {{"startup"}, "matter startup takes one mode"},
        {{"startup", "sometimes"}, "a start-up mode is off, on, toggle or last"},
        {{"on", "--hw-version", "2"}, "go with matter init"},
        {{"init", "--hw-version", "256"}, "--hw-version takes a number from 0 to 255"},
        {{"init", "--hw-string", "twenty characters!!!"}, "--hw-string takes at most 19 characters"},
        {{"init", "--cd", "/nonexistent/cd.der"}, "cannot read the certification declaration"},
        {{"on", "--count", "2"}, "--count goes with matter watch"},
        {{"dim"}, "unknown matter command \"dim\""},
    };
    for (const auto &[words, message] : cases) {
        StandIn s;
        std::vector<std::string> args = {"matter"};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--device", s.path});
        // No script is passed, so nobody accepts a connection or answers; velmo has to reject the
        // words by itself, with the usage status 64.
        Result r = run_velmo(args);
        EXPECT_EQ(r.status, 64) << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << message << " in:\n" << r.output;
    }
}
