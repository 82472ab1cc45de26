/*
 * velmo crypto and velmo tls against velmo-sim with the firmware's key
 * services, as a person uses them next to `make run`: provisioning a device
 * from the development key set, its certificate, a signature OpenSSL
 * accepts, a backup that survives a device reset through the state folder,
 * a wipe, and what the commands say when something is wrong. The simulator
 * runs unpaced; velmo's own time-outs only bound a hang.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velmo_run.h"
#include "velmo_sim_process.h"

using namespace other_side;
using velmo_test::run_velmo;

namespace {

// Checks the key commands from the outside: each step runs velmo as its own process and compares
// exit status, printed text and the files it writes. A Folder holds everything one test shares,
// namely the simulator's state, its socket and the images, certificates and signatures that pass
// from one step to the next. The first test is a single chain in which later steps depend on the
// key store and files left by earlier ones, so its order matters. The second starts no simulator
// and feeds velmo a table of bad command lines.
std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string fixture(const std::string &name)
{
    std::string items = VELMO_KEYSTORE_ITEMS;
    // Keeps the items file's folder, slash included, so "/k/items.txt" and "crt-11.der" give
    // "/k/crt-11.der". Without a slash rfind returns npos, npos + 1 wraps to 0, and the name stays
    // relative.
    return items.substr(0, items.rfind('/') + 1) + name;
}

// Scratch space of one test, removed with all its contents on destruction. Declare it before a Sim
// that uses it: locals are destroyed in reverse order, so the simulator is stopped before its
// folder goes.
struct Folder {
    Folder()
    {
        // Must be a writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/velmo-sim-keys-test-XXXXXX";
        path = mkdtemp(tmpl);
        // Only names are made here; neither the state folder nor the socket is created by this
        // constructor.
        state = path + "/state";
        socket = path + "/channels";
    }
    ~Folder() { system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string &name) const { return path + "/" + name; }
    std::string path, state, socket;
};

/* The services are up once the firmware announced both key channels. */
bool keys_ready(Sim &sim)
{
    // The order of the two waits counts: wait_for searches only after its previous match, so a
    // CryptoBackup line logged before the TlsCrypto one would not be found.
    return sim.wait_for("meta rx: ChannelReady TlsCrypto\n") && sim.wait_for("meta rx: ChannelReady CryptoBackup\n");
}

TEST(VelmoSimKeys, ProvisionSignBackUpAndSurviveAReset)
{
    Folder dir;
    const std::vector<std::string> dev = {"--device", dir.socket, "--timeout", "20"};
    // Takes its list by value and appends the device options, so they follow the command's own
    // words. Commands that work on files alone, such as crypto image, are run without it.
    auto args = [&](std::vector<std::string> a) {
        a.insert(a.end(), dev.begin(), dev.end());
        return a;
    };

    velmo_test::Result r = run_velmo({"crypto", "image", VELMO_KEYSTORE_ITEMS, dir.file("factory.bin")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "key-store image " + dir.file("factory.bin") + ": 41 items in Main, 0 in User\n");
    // The reference for the whole test: the backup after the reset and the one after wipe and
    // restore must both equal these bytes.
    std::vector<uint8_t> factory = read_bytes(dir.file("factory.bin"));
    ASSERT_EQ(factory.size(), 20480u);

    {
        Sim sim(dir.socket, {"--state", dir.state});
        ASSERT_TRUE(keys_ready(sim)) << sim.log;

        // The state folder is new, so no Device key is stored yet and the command has to fail with
        // status 1.
        r = run_velmo(args({"tls", "cert"}));
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.output,
                  "velmo: GetCertificate with the Device key failed on the device (ErrorInternal; is the "
                  "key store provisioned?)\n");

        r = run_velmo(args({"crypto", "restore", dir.file("factory.bin")}));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output,
                  "key store restored from " + dir.file("factory.bin") +
                      ": 15 blocks written, 41 items in Main, 0 in User\n");

        // cert.der stays in the folder, since the signature check after the reset takes its public
        // key from it.
        r = run_velmo(args({"tls", "cert", "--out", dir.file("cert.der")}));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(read_bytes(dir.file("cert.der")), read_bytes(fixture("crt-11.der")));
        /* PEM on standard output, as OpenSSL reads it. */
        r = run_velmo(args({"tls", "cert", "--key", "intermediate"}));
        ASSERT_EQ(r.status, 0) << r.output;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before openssl opens the file.
        std::ofstream(dir.file("intermediate.pem")) << r.output;
        // A pipeline's status is that of its last command, so 0 means grep found the name in the
        // subject.
        EXPECT_EQ(system(("openssl x509 -in '" + dir.file("intermediate.pem") +
                          "' -noout -subject 2>&1 | grep -q "
                          "'Velmo Test Intermediate'")
                             .c_str()),
                  0)
            << r.output;

        // Sim::stop returns -1 for a child killed by a signal, so 143 (128 + 15) shows that the
        // simulator caught SIGTERM and exited by itself. It must have ended before the next one
        // serves the same socket path.
        EXPECT_EQ(sim.stop(), 128 + SIGTERM);
    }

    /* A device reset: a new boot on the same state folder. */
    Sim sim(dir.socket, {"--state", dir.state});
    ASSERT_TRUE(keys_ready(sim)) << sim.log;

    r = run_velmo(args({"crypto", "backup", dir.file("backup.bin")}));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output,
              "key store saved to " + dir.file("backup.bin") + ": 20480 bytes, 41 items in Main, 0 in User\n");
    // Nothing was restored in this boot, so equal bytes can only have come through the state
    // folder.
    EXPECT_EQ(read_bytes(dir.file("backup.bin")), factory);

    std::ofstream(dir.file("message")) << "a TLS handshake's transcript, or anything up to 800 bytes";
    r = run_velmo(args({"tls", "sign", "--out", dir.file("sig.der"), dir.file("message")}));
    ASSERT_EQ(r.status, 0) << r.output;
    // The && chain makes any failing step fail the whole check. The certificate was read before
    // the reset and the signature made after it, so a match also shows that the private key
    // survived.
    std::string verify = "cd '" + dir.path + "' && openssl x509 -inform DER -in cert.der -noout -pubkey > pub.pem && " +
        "openssl dgst -sha256 -verify pub.pem -signature sig.der message";
    EXPECT_EQ(system((verify + " > /dev/null").c_str()), 0);
    // Only the certificate of the intermediate key can be had; signing with it must fail.
    r = run_velmo(args({"tls", "sign", "--key", "intermediate", dir.file("message")}));
    EXPECT_EQ(r.status, 1) << r.output;

    r = run_velmo(args({"crypto", "list"}));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("main  crtderecdsa256     0x00000011    329  -\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("main: free from 0x1D95\nuser: free from 0x4000\n"), std::string::npos) << r.output;

    // Status 64 marks a command line velmo rejects, as in the table of the next test, unlike the 1
    // of a request that failed.
    r = run_velmo(args({"crypto", "wipe"}));
    EXPECT_EQ(r.status, 64) << r.output;
    EXPECT_NE(r.output.find("add --yes"), std::string::npos) << r.output;
    r = run_velmo(args({"crypto", "wipe", "--yes"}));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "key store erased (both partitions)\n");
    r = run_velmo(args({"crypto", "backup", dir.file("erased.bin")}));
    ASSERT_EQ(r.status, 0) << r.output;
    // An erased store still backs up at full size, with every byte 0xFF.
    EXPECT_EQ(read_bytes(dir.file("erased.bin")), std::vector<uint8_t>(20480, 0xFF));

    /* And back from the backup. */
    r = run_velmo(args({"crypto", "restore", dir.file("backup.bin")}));
    ASSERT_EQ(r.status, 0) << r.output;
    r = run_velmo(args({"crypto", "backup", dir.file("again.bin")}));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_bytes(dir.file("again.bin")), factory);
    EXPECT_EQ(sim.stop(), 128 + SIGTERM);
}

TEST(VelmoSimKeys, MistakesAreNamedWithoutTouchingTheDevice)
{
    Folder dir;
    // Exactly 15 bytes with no newline, the size the messages below quote.
    std::ofstream(dir.file("short.bin")) << "not a key store";
    // One byte over the limit of 800, the smallest message that must be refused.
    std::ofstream(dir.file("long.txt")) << std::string(801, 'x');
    struct Case {
        std::vector<std::string> args;
        int status;
        // Looked for anywhere in the output, so a case can leave out the part that varies, such as
        // the temporary path.
        std::string says;
    } cases[] = {
        {{"crypto"}, 64, "velmo: crypto needs a command\n"},
        {{"crypto", "restore", dir.file("short.bin")}, 64, "has 15 bytes; a key-store image has 20480"},
        {{"crypto", "restore", dir.file("missing.bin")}, 64, "missing.bin: No such file or directory"},
        {{"crypto", "backup"}, 64, "unknown or malformed crypto command \"backup\""},
        {{"crypto", "list", dir.file("short.bin")}, 64, "a key-store image has 20480 bytes, not 15"},
        {{"tls", "sign", dir.file("long.txt")}, 64, "has 801 bytes; the device signs at most 800"},
        {{"tls", "cert", "--key", "root"}, 64, "--key: \"root\" is neither device nor intermediate"},
        {{"tls", "cert", "--timeout", "soon"}, 64, "--timeout needs a number of seconds"},
        /* No simulator at that socket. */
        {{"tls", "cert", "--device", dir.file("nothing"), "--timeout", "2"}, 2, "velmo: "},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after one has failed.
    for (const Case &c : cases) {
        velmo_test::Result r = run_velmo(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    velmo_test::Result help = run_velmo({"tls", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("velmo tls sign [--key KEY] [--out FILE] MESSAGE_FILE"), std::string::npos);
}

} // namespace
