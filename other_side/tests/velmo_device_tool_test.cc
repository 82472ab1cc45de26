/*
 * velmo's device commands against a running velmo-sim, as a person would
 * use them from a second terminal: the chip information, the status light
 * and its colour read back from the board, the input events of buttons
 * pressed on the board, and deep sleep ended by the mode switch. The
 * simulator runs unpaced; every wait runs to a condition (a line on its
 * stderr, velmo's exit); the wall clock only bounds a hang.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "velmo_run.h"
#include "velmo_sim_process.h"

using namespace other_side;
using velmo_test::Result;
using velmo_test::run_velmo;

namespace {

struct TempDir {
    TempDir()
    {
        char tmpl[] = "/tmp/velmo-device-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir()
    {
        unlink((path + "/world.json").c_str());
        rmdir(path.c_str());
    }
    std::string path;
};

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

} // namespace

TEST(VelmoDeviceTool, InfoLightBoardAndInputAgainstTheSimulator)
{
    TempDir dir;
    std::string path = dir.path + "/channels";
    Sim sim(path);
    ASSERT_TRUE(sim.wait_for("other side: link Ok")) << sim.log;
    std::vector<std::string> dev = {"--device", path};
    auto velmo = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 1, dev.begin(), dev.end());
        return run_velmo(args);
    };

    /* The chip information, twice: the device sends it once per boot. */
    for (int round = 0; round < 2; round++) {
        Result r = velmo({"info"});
        ASSERT_EQ(r.status, 0) << r.output;
        std::vector<std::string> l = lines(r.output);
        ASSERT_EQ(l.size(), 27u) << r.output;
        EXPECT_EQ(l[0].rfind("sl_firmware_commit ", 0), 0u) << l[0];
        EXPECT_EQ(l[12].rfind("sl_nwp_firmware", 0), 0u) << l[12];
        EXPECT_NE(l[12].find("be.2.14.0.5.0.3"), std::string::npos) << l[12];
        EXPECT_EQ(l[26].rfind("sl_mbr_variant", 0), 0u) << l[26];
    }

    /* A static red light, read back from the board. */
    Result r = velmo({"light", "static", "red"});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(sim.wait_for("light")) << sim.log;
    r = velmo({"board", "light"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find("light #FF0000"), std::string::npos) << r.output;
    r = velmo({"light", "brightness", "101"});
    EXPECT_EQ(r.status, 64) << r.output;
    r = velmo({"light", "sparkle"});
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.output.find("unknown preset \"sparkle\""), std::string::npos) << r.output;

    /* Buttons clicked on the board while velmo input watches. */
    r = run_velmo({"input", "--device", path, "--for", "3"}, [&] {
        ASSERT_TRUE(sim.wait_for("holds channel Input")) << sim.log;
        Result click = velmo({"board", "click", "start"});
        EXPECT_EQ(click.status, 0) << click.output;
        Result turn = velmo({"board", "turn", "-3"});
        EXPECT_EQ(turn.status, 0) << turn.output;
    });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Button Start Press"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Button Start Release"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Encoder -"), std::string::npos) << r.output;

    r = velmo({"board", "press", "elbow"});
    EXPECT_EQ(r.status, 64);
    EXPECT_NE(r.output.find("press needs a button"), std::string::npos) << r.output;
    EXPECT_EQ(sim.stop(), 128 + SIGTERM);
}

TEST(VelmoDeviceTool, PowerOffSleepsUntilTheSwitchLeavesOff)
{
    TempDir dir;
    std::string path = dir.path + "/channels";
    std::ofstream(dir.path + "/world.json") << R"({"board": {"switch": "off"}})";
    Sim sim(path, {"--world", dir.path + "/world.json"});
    ASSERT_TRUE(sim.wait_for("other side: link Ok")) << sim.log;
    Result r = run_velmo({"power", "--device", path, "off"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("going to deep sleep"), std::string::npos) << r.output;
    ASSERT_TRUE(sim.wait_for("the device is in deep sleep")) << sim.log;
    r = run_velmo({"board", "--device", path, "switch", "status"});
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(sim.wait_for("woken from deep sleep: reset")) << sim.log;
    /* The boot after the wake-up resets at once; the next one brings the
     * link up again. */
    ASSERT_TRUE(sim.wait_for("other side: link Ok")) << sim.log;
    EXPECT_EQ(sim.stop(), 128 + SIGTERM);
}
