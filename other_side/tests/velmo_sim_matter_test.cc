/*
 * velmo matter against velmo-sim and the firmware's Matter service, as a
 * person uses them: `init` started together with the simulator (the device
 * takes its Initialization within 5 s of its start), the commissioning
 * data put into the key store with velmo crypto, the pairing codes checked
 * against the oracle script, the light switched, and its start-up mode
 * carried across a reboot on the same state folder. The simulator is paced
 * to the wall clock (--rt) so that the 5 s are those velmo sees; the waits
 * run to what velmo prints, the wall clock only bounds a hang.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "velmo_run.h"
#include "velmo_sim_process.h"

using namespace other_side;
using velmo_test::Result;
using velmo_test::run_velmo;

namespace {

constexpr unsigned kVendorId = 0xFFF1, kProductId = 0x8004, kDiscriminator = 0x3C1;
constexpr unsigned kPasscode = 13572468;

struct Folder {
    Folder()
    {
        std::string pattern = testing::TempDir() + "velmo-sim-matter-test-XXXXXX";
        std::vector<char> tmpl(pattern.begin(), pattern.end());
        tmpl.push_back('\0');
        path = mkdtemp(tmpl.data());
        state = path + "/state";
        socket = path + "/channels";
    }
    ~Folder() { system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string &name) const { return path + "/" + name; }
    std::string path, state, socket;
};

std::string le_hex(unsigned v, int bytes)
{
    std::string s;
    char b[3];
    for (int i = 0; i < bytes; i++) {
        snprintf(b, sizeof b, "%02x", (v >> (8 * i)) & 0xFF);
        s += b;
    }
    return s;
}

std::string oracle(const std::string &args)
{
    FILE *p = popen(("python3 '" VELMO_MATTER_ORACLE "' " + args).c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    if (p) pclose(p);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

/* `text` ends with the whole lines `end` (a line about waiting for the
 * simulator may come first). */
bool ends_with(const std::string &text, const std::string &end)
{
    if (text.size() < end.size() || text.compare(text.size() - end.size(), end.size(), end) != 0) return false;
    return text.size() == end.size() || text[text.size() - end.size() - 1] == '\n';
}

Result velmo(const std::vector<std::string> &words, const Folder &dir)
{
    std::vector<std::string> args = {"matter"};
    args.insert(args.end(), words.begin(), words.end());
    args.insert(args.end(), {"--device", dir.socket});
    return run_velmo(args);
}

} // namespace

TEST(VelmoSimMatter, InitCommissionSwitchAndStartUpModeAcrossAReboot)
{
    Folder dir;
    /* The commissioning items a factory would store. */
    {
        std::ofstream list(dir.file("matter.txt"));
        list << "main mattersetup 0x03 hex:" << le_hex(kDiscriminator, 2) << "\n"
             << "main mattersetup 0x04 hex:" << le_hex(kPasscode, 4) << "\n"
             << "main matterdeviceinfo 0x00 hex:" << le_hex(kVendorId, 2) << "\n"
             << "main matterdeviceinfo 0x01 hex:" << le_hex(kProductId, 2) << "\n";
    }
    Result image = run_velmo({"crypto", "image", dir.file("matter.txt"), dir.file("matter.bin")});
    ASSERT_EQ(image.status, 0) << image.output;
    {
        Sim sim(dir.socket, {"--rt", "--state", dir.state});
        Result init = velmo({"init", "--hw-version", "2", "--hw-string", "EVT"}, dir);
        ASSERT_EQ(init.status, 0) << init.output << sim.log;
        EXPECT_TRUE(ends_with(init.output, "light: Off\nfabrics: 0\nMatter stack ready\n")) << init.output;

        Result restore = run_velmo({"crypto", "restore", dir.file("matter.bin"), "--device", dir.socket});
        ASSERT_EQ(restore.status, 0) << restore.output;
        Result codes = velmo({"commission"}, dir);
        ASSERT_EQ(codes.status, 0) << codes.output;
        const std::string ids = std::to_string(kVendorId) + " " + std::to_string(kProductId) + " 0 ";
        std::string manual = oracle("manual " + ids + std::to_string(kDiscriminator) + " " + std::to_string(kPasscode));
        ASSERT_EQ(manual.size(), 11u) << manual;
        EXPECT_EQ(codes.output,
                  "QR code: " +
                      oracle("qr " + ids + "4 " + std::to_string(kDiscriminator) + " " + std::to_string(kPasscode)) +
                      "\nmanual code: " + manual.substr(0, 4) + "-" + manual.substr(4, 3) + "-" + manual.substr(7) +
                      "\n");

        Result on = velmo({"on"}, dir);
        EXPECT_EQ(on.status, 0) << on.output;
        EXPECT_EQ(on.output, "light: On\n");
        Result startup = velmo({"startup", "on"}, dir);
        EXPECT_EQ(startup.status, 0) << startup.output;
        Result off = velmo({"off"}, dir);
        EXPECT_EQ(off.output, "light: Off\n");
        /* A second Initialization in the same boot is refused: no answer. */
        Result again = velmo({"init", "--timeout", "2"}, dir);
        EXPECT_EQ(again.status, 3) << again.output;
        EXPECT_NE(again.output.find("did not report its Matter stack ready"), std::string::npos) << again.output;
        sim.stop();
    }
    {
        Sim sim(dir.socket, {"--rt", "--state", dir.state});
        Result init = velmo({"init"}, dir);
        ASSERT_EQ(init.status, 0) << init.output << sim.log;
        /* The light comes on as the server starts (reported as it happens),
         * then the start-up reports. */
        EXPECT_TRUE(ends_with(init.output, "light: On\nfabrics: 0\nMatter stack ready\n")) << init.output;
        EXPECT_EQ(init.output.find("light: Off"), std::string::npos) << init.output;
        sim.stop();
    }
}
