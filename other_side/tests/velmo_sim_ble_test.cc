/*
 * velmo ble against velmo-sim with the firmware's BLE service and a BLE
 * world of the test's own (--ble): a central pairs in one run, and in the
 * next run of the same state folder (--state) it comes back with the keys
 * it kept and the device, which kept the bond, lets it in. The simulator is
 * paced to the wall clock (--rt) so that the centrals' timeline meets
 * velmo's commands; the waits run to what velmo prints, the wall clock only
 * bounds a hang.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "velmo_run.h"
#include "velmo_sim_process.h"

using namespace other_side;

namespace {

/* The phone connects and pairs a few seconds in. */
const char kPairing[] = R"({
  "centrals": [{"name": "phone", "address": "11:22:33:44:55:66"}],
  "script": [{"at_ms": 2500, "central": "phone", "action": "connect"},
             {"at_ms": 2600, "central": "phone", "action": "mtu", "value": 247},
             {"at_ms": 2700, "central": "phone", "action": "pair"}]
})";

/* After the reboot: a stranger tries first, then the phone comes back and
 * encrypts with its stored keys. */
const char kReconnect[] = R"({
  "centrals": [{"name": "phone", "address": "11:22:33:44:55:66", "bonded": true},
               {"name": "stranger", "address": "01:02:03:04:05:06"}],
  "script": [{"at_ms": 2300, "central": "stranger", "action": "connect"},
             {"at_ms": 2500, "central": "phone", "action": "connect"},
             {"at_ms": 2600, "central": "phone", "action": "encrypt"}]
})";

using VelmoRun = velmo_test::Result;

/* velmo with the words of `args`. */
VelmoRun velmo(const std::string &args)
{
    std::vector<std::string> words;
    for (size_t at = 0; at < args.size();) {
        size_t end = args.find(' ', at);
        if (end == std::string::npos) end = args.size();
        if (end > at) words.push_back(args.substr(at, end - at));
        at = end + 1;
    }
    return velmo_test::run_velmo(words);
}

struct Folder {
    Folder()
    {
        char tmpl[] = "/tmp/velmo-sim-ble-test-XXXXXX";
        path = mkdtemp(tmpl);
        pairing = path + "/pairing.json";
        reconnect = path + "/reconnect.json";
        std::ofstream(pairing) << kPairing;
        std::ofstream(reconnect) << kReconnect;
        state = path + "/state";
        mkdir(state.c_str(), 0700);
        socket = path + "/channels";
    }
    ~Folder()
    {
        for (const std::string &f : {pairing, reconnect, state + "/nvm_flash.bin", socket}) unlink(f.c_str());
        rmdir(state.c_str());
        rmdir(path.c_str());
    }
    std::string path, pairing, reconnect, state, socket;
};

/* Asks for the status until it reads `want`, for at most `seconds`. */
bool status_becomes(const std::string &device, const std::string &want, double seconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        VelmoRun r = velmo("ble status --device " + device + " --timeout 5");
        if (r.status == 0 && r.output.find(want) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

TEST(VelmoSimBle, PairThenRebootAndReconnectWithTheStoredKeys)
{
    Folder dir;
    {
        Sim sim(dir.socket, {"--rt", "--state", dir.state, "--ble", dir.pairing});
        ASSERT_TRUE(sim.wait_for("meta rx: ChannelReady Ble\n")) << sim.log;
        VelmoRun init = velmo("ble init --device " + dir.socket);
        ASSERT_EQ(init.status, 0) << init.output;
        EXPECT_EQ(init.output, "BLE initialised\n");
        VelmoRun enable = velmo("ble enable --device " + dir.socket);
        ASSERT_EQ(enable.status, 0) << enable.output;
        EXPECT_EQ(enable.output, "status: Advertising\n");
        EXPECT_TRUE(status_becomes(dir.socket, "status: Connected, peer 11:22:33:44:55:66", 15)) << sim.log;
        sim.stop();
    }
    {
        Sim sim(dir.socket, {"--rt", "--state", dir.state, "--ble", dir.reconnect});
        ASSERT_TRUE(sim.wait_for("meta rx: ChannelReady Ble\n")) << sim.log;
        ASSERT_EQ(velmo("ble init --device " + dir.socket).status, 0);
        VelmoRun enable = velmo("ble enable --device " + dir.socket);
        ASSERT_EQ(enable.status, 0) << enable.output;
        EXPECT_EQ(enable.output, "status: Connectable\n") << "the bond survived the reboot";
        EXPECT_TRUE(status_becomes(dir.socket, "status: Connected, peer 11:22:33:44:55:66", 15)) << sim.log;
        /* The bond removed, the device advertises to everybody again. */
        VelmoRun forget = velmo("ble forget --device " + dir.socket);
        ASSERT_EQ(forget.status, 0) << forget.output;
        EXPECT_NE(forget.output.find("pairing forgotten\n"), std::string::npos) << forget.output;
        EXPECT_NE(forget.output.find("status: Advertising\n"), std::string::npos) << forget.output;
        VelmoRun disable = velmo("ble disable --device " + dir.socket);
        EXPECT_EQ(disable.status, 0) << disable.output;
        sim.stop();
    }
}

TEST(VelmoSimBle, UsageAndUnreachableDevice)
{
    VelmoRun none = velmo("ble");
    EXPECT_EQ(none.status, 64);
    EXPECT_NE(none.output.find("velmo: ble needs a command"), std::string::npos) << none.output;
    VelmoRun bad = velmo("ble dance");
    EXPECT_EQ(bad.status, 64);
    EXPECT_NE(bad.output.find("unknown ble command \"dance\""), std::string::npos) << bad.output;
    VelmoRun watch = velmo("ble enable --watch");
    EXPECT_EQ(watch.status, 64);
    VelmoRun nobody = velmo("ble status --device /tmp/velmo-ble-test-nobody/channels");
    EXPECT_EQ(nobody.status, 2) << nobody.output;
}
