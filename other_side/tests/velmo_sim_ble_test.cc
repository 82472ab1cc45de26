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

/* The phone subscribes to Battery Level and, later, writes "hi" to the
 * Nordic UART's Rx (handles as the firmware registers the six services in
 * index order). */
const char kGatt[] = R"({
  "centrals": [{"name": "phone", "address": "11:22:33:44:55:66"}],
  "script": [{"at_ms": 4000, "central": "phone", "action": "connect"},
             {"at_ms": 4100, "central": "phone", "action": "mtu", "value": 247},
             {"at_ms": 4200, "central": "phone", "action": "pair"},
             {"at_ms": 6000, "central": "phone", "action": "subscribe", "handle": 20, "value": 1},
             {"at_ms": 9000, "central": "phone", "action": "write", "handle": 26, "data": "6869"}]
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

/* The services listed and set up, a value given to a characteristic, and
 * the phone's write seen (and acknowledged) by velmo ble watch. */
TEST(VelmoSimBle, ServicesSetAndWatch)
{
    Folder dir;
    std::string world = dir.path + "/gatt.json";
    std::ofstream(world) << kGatt;
    Sim sim(dir.socket, {"--rt", "--ble", world});
    ASSERT_TRUE(sim.wait_for("meta rx: ChannelReady Ble\n")) << sim.log;
    ASSERT_EQ(velmo("ble init --device " + dir.socket).status, 0);
    VelmoRun services = velmo("ble services --device " + dir.socket);
    ASSERT_EQ(services.status, 0) << services.output;
    EXPECT_NE(services.output.find("3 Battery Service (180F)\n  0 Battery Level (2A19) read,notify, up to 1 bytes\n"),
              std::string::npos)
        << services.output;
    EXPECT_NE(services.output.find("4 Nordic UART (6E400001-B5A3-F393-E0A9-E50E24DCCA9E)"), std::string::npos);
    ASSERT_EQ(velmo("ble enable --device " + dir.socket).status, 0);
    VelmoRun set = velmo("ble set battery 0 50 --hex --device " + dir.socket);
    EXPECT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(set.output, "Battery Service / Battery Level set\n");
    VelmoRun too_long = velmo("ble set 3 0 5051 --hex --device " + dir.socket);
    EXPECT_EQ(too_long.status, 1) << too_long.output;
    EXPECT_NE(too_long.output.find("did not take the value"), std::string::npos) << too_long.output;
    VelmoRun watch = velmo("ble watch --count 1 --device " + dir.socket);
    EXPECT_EQ(watch.status, 0) << watch.output << sim.log;
    EXPECT_NE(watch.output.find("Nordic UART / Uart Rx: 68 69 (\"hi\")\n"), std::string::npos) << watch.output;
    unlink(world.c_str());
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
