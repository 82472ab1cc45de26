/*
 * velmo wifi against velmo-sim with the firmware's Wi-Fi service and a
 * radio world of the test's own: what a person gets in a second terminal
 * next to `make run`. The simulator runs unpaced; velmo's own time-outs only
 * bound a hang.
 *
 * Skipped, with the reason, by a velmo-sim without a radio world or an
 * image without its Wi-Fi service.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "velmo_sim_process.h"

using namespace other_side;

namespace {

const char kWorld[] = R"({
  "station_mac": "02:5e:10:aa:bb:cc",
  "access_points": [
    {"ssid": "Attic", "bssid": "02:11:22:33:44:0a", "security": "wpa2", "passphrase": "up-the-stairs",
     "channel": 1, "rssi": -71},
    {"ssid": "Kitchen", "bssid": "02:11:22:33:44:0b", "security": "open", "channel": 11, "rssi": -38},
    {"ssid": "A-name-of-exactly-33-characters!!", "bssid": "02:11:22:33:44:0c", "security": "wpa3",
     "passphrase": "whatever-it-is", "channel": 6, "rssi": -55}
  ]
})";

struct VelmoRun {
    int status;
    std::string output;
};

VelmoRun velmo(const std::string &args)
{
    std::string cmd = std::string(VELMO_TOOL) + " " + args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    VelmoRun r {-1, ""};
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.output += buf;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct Folder {
    Folder()
    {
        char tmpl[] = "/tmp/velmo-sim-wifi-test-XXXXXX";
        path = mkdtemp(tmpl);
        world = path + "/world.json";
        std::ofstream(world) << kWorld;
        socket = path + "/channels";
    }
    ~Folder()
    {
        unlink(world.c_str());
        rmdir(path.c_str());
    }
    std::string path, world, socket;
};

TEST(VelmoSimWifi, ScanConnectStatusDisconnectAgainstTheFirmware)
{
    Folder dir;
    {
        /* What this build's simulator and image can do. */
        Sim probe("none", {"--world", dir.world, "--for", "1"});
        bool wifi = probe.wait_for("meta rx: ChannelReady Wifi\n");
        int rc = probe.stop();
        if (!wifi)
            GTEST_SKIP() << "this velmo-sim has no radio world, or its image no Wi-Fi service (exit " << rc << "):\n"
                         << probe.log;
    }
    Sim sim(dir.socket, {"--world", dir.world});
    ASSERT_TRUE(sim.wait_for("meta rx: ChannelReady WifiData\n")) << sim.log;
    const std::string dev = " --device " + dir.socket + " --timeout 20";

    VelmoRun r = velmo("wifi init" + dev);
    EXPECT_EQ(r.status, 0) << r.output;
    /* The world file's station MAC, not the built-in world's. */
    EXPECT_EQ(r.output, "MAC address: 02:5e:10:aa:bb:cc\n") << r.output;

    r = velmo("wifi scan" + dev);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              "SSID                               SECURITY        RSSI\n"
              "Kitchen                            Open            -38 dBm\n"
              "A-name-of-exactly-33-characters!!  Wpa3            -55 dBm\n"
              "Attic                              Wpa2            -71 dBm\n"
              "3 networks\n");

    r = velmo("wifi status" + dev);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "state:   Disconnected (no report from the device since it started)\n");

    r = velmo("wifi connect Attic wrong-stairs" + dev);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_EQ(r.output, "velmo: connecting to Attic failed: authentication failed (AuthenticationFailed)\n");

    r = velmo("wifi connect Nowhere secret12" + dev);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("velmo: connecting to Nowhere failed: "), std::string::npos) << r.output;

    r = velmo("wifi connect Attic up-the-stairs" + dev);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "connected to Attic (Wpa2)\n");
    /* The device reports the association on its own. */
    ASSERT_TRUE(sim.wait_for("client")) << sim.log;
    r = velmo("wifi status --timeout 20 --device " + dir.socket);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("state:   Connected\nbssid:   02:11:22:33:44:0a\nchannel: 1\nrssi:    -71 dBm\n"),
              std::string::npos)
        << r.output;

    r = velmo("wifi disconnect" + dev);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "disconnected\n");
    r = velmo("wifi status" + dev);
    EXPECT_NE(r.output.find("state:   Disconnected\n"), std::string::npos) << r.output;

    EXPECT_EQ(sim.stop(), 128 + SIGTERM);
}

} // namespace
