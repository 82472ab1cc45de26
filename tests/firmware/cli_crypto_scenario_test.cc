/*
 * Device scenarios of the shell's key-management command `crypto`: the
 * whole firmware on the virtual chip, a shell session over the link, and a
 * key store provisioned from the development key set in the simulated
 * network processor's common flash. What is checked is the session's
 * output, the store's contents afterwards and the log UART, which must
 * never carry a key byte. Requests are judged by OpenSSL. One boot per
 * process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli_device.h"
#include "host_tools.h"
#include "keys_fixture.h"
#include "vnwp.h"
#include "vnwp_crypto.h"

namespace os = other_side;
using fwtest::log;

namespace {

// The tests compare this text with the whole output of a command, so a changed word, tab or line
// end fails them. Unlike the usage texts of the subcommands, it is followed by no "RET:" line.
constexpr const char *kGeneralUsage =
    "Usage:\r\n"
    "crypto <cmd> <args>\r\n"
    "Cmd list:\r\n"
    "\tcrypto protect <readonly: 0 or 1> Set or clear crypto storage read-only mode.\r\n"
    "\tcrypto wipe <partition> Clear crypto storage.\r\n"
    "\tcrypto dump Dump crypto storage.\r\n"
    "\tcrypto read <partition> <type> <id: in HEX> Read key from NWP flash.\r\n"
    "\tcrypto write <partition> <type> <id: in HEX> <wrap: 0 or 1> <size> <data: in Byte> Write key to NWP flash\r\n"
    "\tcrypto gen <partition> <type> <id: in HEX> <wrap: 0 or 1> Generate key from NWP flash\r\n"
    "\tcrypto gen_csr <partition> <id: in HEX> <reserved: in HEX> <subject_name> Generate CSR from NWP flash\r\n"
    "\tcrypto list <partition> List keys from NWP flash\r\n"
    "\t\t<partition> 0-partition_main, 1-partition_user.\r\n";

// Carries its own "RET: 1". When the store itself refuses a write, the output therefore holds two
// result lines: one after the "Key ... write ERROR" line and one at the end of this usage.
constexpr const char *kWriteUsage =
    "usage: crypto write <partition> <type> <id: in HEX> <wrap: 0 or 1> <size> <data: in byte>\r\nRET: 1\r\n";

/* A booted device with the development store and an open session. */
struct CryptoSession : fwtest::CliDevice {
    // The image goes in after the device is up and before the session opens, so the first command
    // already works on it. The checks are EXPECT because the fatal ASSERT macros cannot be used in
    // a constructor; after a failed boot the test body still runs, and the log printed here tells
    // why.
    explicit CryptoSession(const std::vector<uint8_t> &image = keys_fixture::development_image())
    {
        EXPECT_TRUE(ready()) << log();
        vnwp::common_flash_set_contents(image);
        EXPECT_TRUE(open_session()) << log();
    }
};

/* The items of a partition as `crypto list` shows them. */
std::string listing(const std::vector<os::KeystoreItem> &items, uint32_t partition)
{
    // The column header is part of the output even when no item matches, so an empty partition
    // gives the header followed directly by "RET: 0".
    std::string out = "\t<part>\t<type>\t<id>\r\n";
    for (const os::KeystoreItem &i : items) {
        // Filtering keeps the order of the vector, which has to be the order of the items in
        // flash, as the result is compared as one string.
        if (i.partition != partition) continue;
        char line[64];
        // The type is printed in decimal and the id as eight hexadecimal digits, so type 12 with
        // id 0x11 becomes "12" and "0x00000011".
        snprintf(line, sizeof(line), "key:\t%u\t%u\t0x%08X\r\n", partition, i.type, i.id);
        out += line;
    }
    return out + "RET: 0\r\n";
}

/* The bytes of `crypto read` output's key_data rows. */
fwtest::Bytes key_data(const std::string &out)
{
    // Stays empty when the output has no "key_data:" line, as after a refused read. Callers that
    // index the result have to check its size first.
    fwtest::Bytes bytes;
    size_t at = out.find("key_data:\r\n");
    if (at == std::string::npos) return bytes;
    at += strlen("key_data:\r\n");
    // The rows end where the closing "Key p:t:id read ..." line begins. Without that line,
    // everything up to the end of the output is taken as rows.
    size_t end = out.find("\r\nKey ", at);
    std::string rows = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t pos = 0;
    while (pos < rows.size()) {
        size_t eol = rows.find("\r\n", pos);
        std::string row = rows.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? rows.size() : eol + 2;
        // A row starts with an eight-digit offset, a colon and a space, ten characters in all.
        // Anything shorter carries no data.
        if (row.size() < 10) continue;
        // Each byte takes three characters, two digits and a space. A full row of 10 + 32 * 3 =
        // 106 characters gives 32 bytes, and the bound i + 2 also accepts a last byte whose
        // trailing space is missing.
        for (size_t i = 10; i + 2 <= row.size(); i += 3)
            bytes.push_back((uint8_t)std::stoul(row.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

/* Every spelling of the bytes a log line could carry them in. */
std::vector<std::string> spellings(const fwtest::Bytes &key)
{
    // The key must have at least 8 bytes, because the raw form below copies that many through its
    // iterators. The order of the results matters too: the dump test takes index 1, the spaced
    // form, as the way the session prints bytes.
    std::string plain = fwtest::hex(key);
    std::string spaced, upper;
    for (size_t i = 0; i < plain.size(); i += 2) spaced += plain.substr(i, 2) + " ";
    for (char c : plain) upper += (char)toupper((unsigned char)c);
    /* A run of 8 bytes is enough to give a key away. */
    return {plain.substr(0, 16), spaced.substr(0, 24), upper.substr(0, 16), std::string(key.begin(), key.begin() + 8)};
}

} // namespace

TEST(CliCryptoScenario, NoOrUnknownSubcommandPrintsTheGeneralUsageWithoutResult)
{
    CryptoSession s;
    EXPECT_EQ(s.run("crypto"), kGeneralUsage);
    // Subcommand names are case-sensitive: "LIST" is as unknown as a made-up word, although its
    // argument would be valid.
    EXPECT_EQ(s.run("crypto LIST 0"), kGeneralUsage);
    EXPECT_EQ(s.run("crypto frobnicate"), kGeneralUsage);
}

TEST(CliCryptoScenario, ListShowsTheProvisionedItemsInFlashOrder)
{
    CryptoSession s;
    std::vector<os::KeystoreItem> items = keys_fixture::development_items();
    EXPECT_EQ(s.run("crypto list 0"), listing(items, os::KeystorePartitionMain));
    // The development set puts nothing in the user partition, and listing an empty partition is a
    // success, not an error.
    EXPECT_EQ(s.run("crypto list 1"), "\t<part>\t<type>\t<id>\r\nRET: 0\r\n");
    EXPECT_EQ(s.run("crypto list"), "usage: crypto list <partition> List keys from NWP flash.\r\nRET: 1\r\n");
    // An argument that is present but out of range is echoed as an illegal option, while a missing
    // one gives only the usage. The two usage texts differ as well.
    EXPECT_EQ(s.run("crypto list 2"),
              "crypto list: illegal option -- 2\r\nusage: crypto list <partition> 0-partition_main, "
              "1-partition_user\r\nRET: 1\r\n");
}

/* A damaged slot ends the walk with its header's numbers and the reason. */
TEST(CliCryptoScenario, ListStopsAtADamagedSlotWithItsHeader)
{
    // The damage is to the item of type 8 with id 1. The item of type 8 with id 0 lies before it
    // and must still be listed; ends_with then shows that nothing is listed after the error line.
    CryptoSession s(keys_fixture::tampered(keys_fixture::development_image(), keys_fixture::kEcdsaPriv256, 0x01));
    std::string out = s.run("crypto list 0");
    EXPECT_NE(out.find("key:\t0\t8\t0x00000000\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("key:\t0\t8\t0x00000001"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("Key 0:8:1 read ERROR: CRC error\r\nRET: 1\r\n")) << out;
}

TEST(CliCryptoScenario, ReadShowsTheHeaderAndTheDataInRowsOf32)
{
    CryptoSession s;
    fwtest::Bytes der = keys_fixture::fixture_file("crt-11.der");
    std::string out = s.run("crypto read 0 12 11");
    // The expected text stops right after "key_crc32: 0x", so every header field before the
    // checksum is fixed while its value is left open.
    char head[320];
    snprintf(head, sizeof(head),
             "partition: 0\r\nmagic_number: 0x4d4f5256\r\nkey_reserved: 0xFFFF\r\nkey_size: %zu\r\nkey_type: "
             "12\r\nkey_type_name: VetuHalCryptoKeyTypeCrtDerEcdsa256\r\nkey_flags: 0x00000000\r\nkey_id: "
             "0x00000011\r\nkey_reserved1: 0xFFFFFFFF\r\nkey_crc32: 0x",
             der.size());
    EXPECT_TRUE(out.starts_with(head)) << out;
    EXPECT_EQ(key_data(out), der);
    // The second row carries offset 0x20, which shows that the first one held 32 bytes.
    EXPECT_NE(out.find("\r\n00000020: "), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("\r\nKey 0:12:11 read SUCCESS\r\nRET: 0\r\n")) << out;

    // Ids are read and echoed in hexadecimal without a prefix. The second request uses a type and
    // id that exist in partition 0, so its failure shows that the partition is part of the lookup.
    EXPECT_EQ(s.run("crypto read 0 12 99"), "Key 0:12:99 read ERROR: Key not found\r\nRET: 1\r\n");
    EXPECT_EQ(s.run("crypto read 1 12 11"), "Key 1:12:11 read ERROR: Key not found\r\nRET: 1\r\n");
}

/* Refused arguments: the subcommand's usage with what was left unread, and
 * "RET: 1"; nothing reaches the store. */
TEST(CliCryptoScenario, BadArgumentsGiveTheUsageAndAFailedResult)
{
    CryptoSession s;
    // These tails are shared by the cases below. A bad partition gets this short usage, whereas a
    // bad later argument gets the full usage of its subcommand.
    const std::string partition = "<partition> 0-partition_main, 1-partition_user\r\nRET: 1\r\n";
    const std::string read = "<partition> <type> <id: in HEX> Read key from NWP flash.\r\nRET: 1\r\n";
    const std::string gen = "<partition> <type> <id: in HEX> <wrap: 0 or 1> Generate key from NWP flash.\r\nRET: 1\r\n";
    const std::string csr =
        "<partition> <id: in HEX> <reserved: in HEX> <subject_name> Generate CSR from NWP flash.\r\nRET: 1\r\n";
    // The echoed remainder shows how far parsing got. In "crypto read 0 12x 11" the partition was
    // taken and "12x 11" is left; in "crypto read 0 12 1g" only "1g" is. The id 100000000 is 2^32
    // in hexadecimal and does not fit 32 bits. Type 4000000000 does fit, so it passes as a number
    // and is refused later as an unsupported type.
    struct Case {
        const char *line;
        std::string out;
    } cases[] = {
        {"crypto read", "usage: crypto read " + read},
        {"crypto read 2 12 11", "crypto read: illegal option -- 2 12 11\r\nusage: crypto read " + partition},
        {"crypto read x 12 11", "crypto read: illegal option -- x 12 11\r\nusage: crypto read " + partition},
        {"crypto read 0 12", "usage: crypto read " + read},
        {"crypto read 0 12x 11", "crypto read: illegal option -- 12x 11\r\nusage: crypto read " + read},
        {"crypto read 0 12 1g", "crypto read: illegal option -- 1g\r\nusage: crypto read " + read},
        {"crypto read 0 -1 11", "crypto read: illegal option -- -1 11\r\nusage: crypto read " + read},
        /* A decimal field is not read as hexadecimal digits taken for decimal. */
        {"crypto read 0 0x12 11", "crypto read: illegal option -- 0x12 11\r\nusage: crypto read " + read},
        {"crypto read 0 12 100000000", "crypto read: illegal option -- 100000000\r\nusage: crypto read " + read},
        {"crypto wipe", "usage: crypto wipe " + partition},
        {"crypto wipe 2", "crypto wipe: illegal option -- 2\r\nusage: crypto wipe " + partition},
        {"crypto wipe main", "crypto wipe: illegal option -- main\r\nusage: crypto wipe " + partition},
        {"crypto gen",
         "usage: crypto gen <partition> <type> <id: in HEX> <flags: in HEX> Generate key from NWP flash.\r\nRET: "
         "1\r\n"},
        {"crypto gen 5 8 1 0", "crypto gen: illegal option -- 5 8 1 0\r\nusage: crypto gen " + partition},
        {"crypto gen 0 8 1", "usage: crypto gen " + gen},
        {"crypto gen 0 8 1 z", "crypto gen: illegal option -- z\r\nusage: crypto gen " + gen},
        {"crypto gen 0 9 40 0", "Error: Unsupported key type: 9\r\nRET: 1\r\n"},
        {"crypto gen 0 4000000000 40 0", "Error: Unsupported key type: 4000000000\r\nRET: 1\r\n"},
        {"crypto gen_csr", "usage: crypto gen_csr " + csr},
        {"crypto gen_csr 9 1 0", "crypto gen_csr: illegal option -- 9 1 0\r\nusage: crypto gen_csr " + partition},
        {"crypto gen_csr 0 q 0", "crypto gen_csr: illegal option -- q 0\r\nusage: crypto gen_csr " + csr},
        {"crypto protect 2",
         "crypto protect: illegal option -- 2\r\nusage: crypto protect <readonly: 0 or 1>\r\nRET: 1\r\n"},
        {"crypto protect yes",
         "crypto protect: illegal option -- yes\r\nusage: crypto protect <readonly: 0 or 1>\r\nRET: 1\r\n"},
    };
    // The whole flash is compared before and after, so a refused command that changed even one
    // byte in either partition would fail the test.
    std::vector<uint8_t> before = vnwp::common_flash_contents();
    for (const Case &c : cases) EXPECT_EQ(s.run(c.line), c.out) << c.line;
    EXPECT_EQ(vnwp::common_flash_contents(), before);
}

TEST(CliCryptoScenario, WriteStoresAnItemAndRefusesADuplicate)
{
    CryptoSession s;
    std::string key = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    // The size counts bytes while the data is hexadecimal digits: 32 bytes are 64 digits. The id
    // 55 means 0x55.
    std::string line = "crypto write 0 2 55 0 32 " + key;
    EXPECT_EQ(s.run(line), "Key 0:2:55 write SUCCESS\r\nRET: 0\r\n");
    std::string out = s.run("crypto read 0 2 55");
    EXPECT_EQ(key_data(out), fwtest::unhex(key)) << out;
    EXPECT_NE(out.find("key_size: 32\r\n"), std::string::npos) << out;
    // The same line again finds partition, type and id already taken.
    EXPECT_EQ(s.run(line), std::string("Key 0:2:55 write ERROR: Duplicate key\r\nRET: 1\r\n") + kWriteUsage);
    /* "0b" in a hexadecimal id is digits, not a binary prefix. */
    EXPECT_EQ(s.run("crypto write 1 2 0b12 0 32 " + key), "Key 1:2:B12 write SUCCESS\r\nRET: 0\r\n");
    // The listing confirms that the id was stored as 0xB12, and not only echoed that way.
    EXPECT_EQ(s.run("crypto list 1"), "\t<part>\t<type>\t<id>\r\nkey:\t1\t2\t0x00000B12\r\nRET: 0\r\n");
}

/* Everything from the line reaches a buffer only after its length was
 * checked: a wrong count of digits, a size beyond the key object, a type
 * the front end does not know. */
TEST(CliCryptoScenario, WriteRefusesBadSizesAndDataBeforeCopyingThem)
{
    CryptoSession s;
    std::string key32(64, 'a');
    // The messages show which check refuses a line. A size of 997 with only 64 digits reports the
    // length, so the size limit is tested before the digits are counted. A size of 65536 gives the
    // bare usage. Four bytes need exactly 8 digits, so 7, 9 and 64 are refused, as is a "g" among
    // 8. Type 4294967295 is the largest 32-bit number: it parses and then fails as a type.
    struct Case {
        std::string line;
        std::string out;
    } cases[] = {
        {"crypto write", kWriteUsage},
        {"crypto write 2 2 55 0 32 " + key32, kWriteUsage},
        {"crypto write 0 2 55 0 16 " + key32.substr(0, 32),
         std::string("Invalid data length for selected key type\r\n") + kWriteUsage},
        {"crypto write 0 2 55 0 997 " + key32, std::string("Invalid data length\r\n") + kWriteUsage},
        {"crypto write 0 12 55 0 0 ", std::string("Invalid data length\r\n") + kWriteUsage},
        {"crypto write 0 12 55 0 65536 " + key32, kWriteUsage},
        {"crypto write 0 12 55 0 4 1234567", kWriteUsage},
        {"crypto write 0 12 55 0 4 123456789", kWriteUsage},
        {"crypto write 0 12 55 0 4 " + key32, kWriteUsage},
        {"crypto write 0 12 55 0 4 1234567g", kWriteUsage},
        {"crypto write 0 12 55 0 4", kWriteUsage},
        {"crypto write 0 16 55 0 4 12345678", std::string("Invalid key type\r\n") + kWriteUsage},
        {"crypto write 0 4294967295 55 0 4 12345678", std::string("Invalid key type\r\n") + kWriteUsage},
        /* One digit more than the largest key object, in a line the
         * editor still takes. */
        {"crypto write 0 15 55 0 996 " + std::string(1993, 'b'), kWriteUsage},
        {"crypto write 0 15 55 0 997 " + std::string(1994, 'b'), std::string("Invalid data length\r\n") + kWriteUsage},
    };
    std::vector<uint8_t> before = vnwp::common_flash_contents();
    // The message is cut to 60 characters because some of the lines hold almost 2000 digits.
    for (const Case &c : cases) EXPECT_EQ(s.run(c.line), c.out) << c.line.substr(0, 60);
    EXPECT_EQ(vnwp::common_flash_contents(), before);
    /* The largest key object fits the line and the store. */
    std::string largest;
    // Byte i has the value i modulo 256, running 00 to ff and starting over, up to e3 for i = 995.
    // Data that was shifted or cut short on the way would not compare equal, as a single repeated
    // digit might. The 996 bytes make 1992 digits.
    for (int i = 0; i < 996; i++) largest += fwtest::hex({(uint8_t)i});
    EXPECT_EQ(s.run("crypto write 0 15 55 0 996 " + largest), "Key 0:15:55 write SUCCESS\r\nRET: 0\r\n");
    std::string out = s.run("crypto read 0 15 55");
    EXPECT_NE(out.find("key_size: 996\r\n"), std::string::npos) << out.substr(0, 300);
    EXPECT_EQ(fwtest::hex(key_data(out)), largest);
}

TEST(CliCryptoScenario, WriteWrapsOnRequestAndSaysWhenItCannot)
{
    CryptoSession s;
    std::string key(64, '5');
    EXPECT_EQ(s.run("crypto write 0 2 56 1 32 " + key), "Wrapping the key\r\nKey 0:2:56 write SUCCESS\r\nRET: 0\r\n");
    std::string out = s.run("crypto read 0 2 56");
    EXPECT_NE(out.find("key_flags: 0x00000001\r\n"), std::string::npos) << out;
    // Together with the flag this shows that the bytes in the store are not the ones typed in. The
    // command gives no error if they were, so the store has to be read back.
    EXPECT_NE(key_data(out), fwtest::unhex(key));

    // With wrapping requested but unavailable, the write is refused instead of falling back to a
    // clear key, and the read below confirms that no item was left. The command gen_csr behaves
    // differently in this case.
    vnwp::crypto_set_wrap_available(false);
    EXPECT_EQ(s.run("crypto write 0 2 57 1 32 " + key),
              std::string("Wrapping the key\r\nKey wrapping is unavailable on this device\r\n") + kWriteUsage);
    EXPECT_EQ(s.run("crypto read 0 2 57"), "Key 0:2:57 read ERROR: Key not found\r\nRET: 1\r\n");
}

TEST(CliCryptoScenario, ProtectMakesWritesAndWipesFailWithAccessDenied)
{
    CryptoSession s;
    // Without an argument the command only reports the mode. With one it sets the mode and reports
    // the new one, so each change is checked by its own output and the first also by a separate
    // query.
    EXPECT_EQ(s.run("crypto protect"), "Storage access mode is: read-write\r\nRET: 0\r\n");
    EXPECT_EQ(s.run("crypto protect 1"), "Storage access mode is: read-only\r\nRET: 0\r\n");
    EXPECT_EQ(s.run("crypto protect"), "Storage access mode is: read-only\r\nRET: 0\r\n");
    std::vector<uint8_t> before = vnwp::common_flash_contents();
    // Partition 1 is empty here, so the refusal can come only from the access mode and not from a
    // duplicate.
    EXPECT_EQ(s.run("crypto write 1 2 55 0 32 " + std::string(64, '1')),
              std::string("Key 1:2:55 write ERROR: Access denied\r\nRET: 1\r\n") + kWriteUsage);
    EXPECT_EQ(s.run("crypto wipe 0"), "Error: Failed to wipe NWP flash partition_main: Access denied\r\nRET: 1\r\n");
    // The key is generated first and the failure appears only when it is stored, hence two error
    // lines. Type 2 has no public key, so no public key message comes before them.
    EXPECT_EQ(s.run("crypto gen 1 2 55 0"),
              "Error: Failed to write private key\r\nKey 1:2:55 write ERROR: Access denied\r\nRET: 1\r\n");
    EXPECT_EQ(vnwp::common_flash_contents(), before);
    /* Reading still works. */
    EXPECT_TRUE(s.run("crypto read 0 12 11").ends_with("read SUCCESS\r\nRET: 0\r\n"));

    // Write access has to come back before the wipe, which was refused above. The extra word in
    // the next command is ignored.
    EXPECT_EQ(s.run("crypto protect 0"), "Storage access mode is: read-write\r\nRET: 0\r\n");
    EXPECT_EQ(s.run("crypto wipe 0 trailing"), "Wipe NWP flash partition_main\r\nRET: 0\r\n");
    std::vector<uint8_t> after = vnwp::common_flash_contents();
    // The main partition is the first 0x4000 bytes, and erased flash reads as 0xFF. The bytes
    // behind it belong to no check here.
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 0x4000), std::vector<uint8_t>(0x4000, 0xFF));
    EXPECT_EQ(s.run("crypto list 0"), "\t<part>\t<type>\t<id>\r\nRET: 0\r\n");
}

TEST(CliCryptoScenario, GenStoresARandomKeyAndForEcdsaItsPublicKey)
{
    CryptoSession s;
    // For type 8 the public key goes under type 10 with the same id, so one command creates two
    // items. The wrap flag is checked on the private one.
    EXPECT_EQ(s.run("crypto gen 0 8 22 1"),
              "Generated public key successfully\r\nGenerated private key successfully\r\nKey 0:8:22 write "
              "SUCCESS\r\nRET: 0\r\n");
    std::string priv = s.run("crypto read 0 8 22");
    EXPECT_NE(priv.find("key_flags: 0x00000001\r\n"), std::string::npos) << priv;
    std::string pub = s.run("crypto read 0 10 22");
    EXPECT_NE(pub.find("key_size: 65\r\nkey_type: 10\r\n"), std::string::npos) << pub;
    // Has to be fatal, since the next line indexes the first byte. An uncompressed P-256 point is
    // 0x04 followed by two coordinates of 32 bytes, 1 + 64 = 65.
    ASSERT_EQ(key_data(pub).size(), 65u);
    EXPECT_EQ(key_data(pub)[0], 0x04);

    EXPECT_EQ(s.run("crypto gen 1 0 30 0"),
              "Generated private key successfully\r\nKey 1:0:30 write SUCCESS\r\nRET: 0\r\n");
    fwtest::Bytes a = key_data(s.run("crypto read 1 0 30"));
    EXPECT_EQ(a.size(), 16u);
    // A second key of the same type under another id must differ from the first; a generator that
    // returned constant bytes would pass every check but this one.
    EXPECT_EQ(s.run("crypto gen 1 0 31 0"),
              "Generated private key successfully\r\nKey 1:0:31 write SUCCESS\r\nRET: 0\r\n");
    EXPECT_NE(key_data(s.run("crypto read 1 0 31")), a);

    vnwp::crypto_set_wrap_available(false);
    // The public key is stored before wrapping is tried, so it remains although the command fails.
    // The list below shows type 9 with id 0x32 and no item of type 7.
    EXPECT_EQ(s.run("crypto gen 1 7 32 1"),
              "Generated public key successfully\r\nError: Key wrapping is unsupported\r\nRET: 1\r\n");
    EXPECT_EQ(s.run("crypto list 1"),
              "\t<part>\t<type>\t<id>\r\nkey:\t1\t0\t0x00000030\r\nkey:\t1\t0\t0x00000031\r\nkey:\t1\t9\t0x00000032\r\n"
              "RET: 0\r\n");
}

/* The request the device makes is one OpenSSL accepts, for the subject
 * given or the default one, and its three items share partition and id. */
TEST(CliCryptoScenario, GenCsrStoresAKeyPairAndARequestOpenSslVerifies)
{
    if (!fwtest::have_openssl()) GTEST_SKIP() << "needs openssl";
    CryptoSession s;
    fwtest::TempDir dir("crypto_csr");
    // The partition_id is a format string in which %d stands for the key type, so one entry
    // describes all three items. The subject has spaces around "=" because it is compared with
    // what openssl prints, not with the command line.
    struct Case {
        std::string line;
        std::string subject;
        std::string partition_id;
    } cases[] = {
        {"crypto gen_csr 0 33 0 CN=Velmo Test, O=Velmo, C=DE", "CN = Velmo Test, O = Velmo, C = DE", "0:%d:33"},
        {"crypto gen_csr 1 1 ff", "CN = Default Subject, O = Default Org, C = Default Country", "1:%d:1"},
    };
    for (const Case &c : cases) {
        std::string out = s.run(c.line, 10000);
        // For the first case, line(10, "write pub key") gives "Key 0:10:33 write pub key SUCCESS"
        // and its own "RET: 0". One gen_csr therefore prints three result lines.
        auto line = [&](int type, const char *op) {
            char numbers[32];
            snprintf(numbers, sizeof(numbers), c.partition_id.c_str(), type);
            return std::string("Key ") + numbers + " " + op + " SUCCESS\r\nRET: 0\r\n";
        };
        // The order is fixed: public key, request, private key. The failure test further down
        // relies on it, as whatever was stored before an error stays.
        std::string expected = line(10, "write pub key") + "Generated public key successfully\r\n" +
            line(11, "write CSR") + "Generated CSR successfully\r\nGenerated private key successfully\r\n" +
            line(8, "write private key");
        if (c.subject.starts_with("CN = Default"))
            expected = "Warning: Subject name is required for CSR generation\r\nUsing default subject name: CN=Default "
                       "Subject, O=Default Org, C=Default Country\r\n" +
                expected;
        EXPECT_EQ(out, expected);

        std::string pid = c.partition_id;
        // Turns "0:%d:33" into "0 %d 33". The placeholder survives, so each later snprintf can
        // fill in 11, 10 or 8 and read another item of the set. Taking one character for the
        // partition is enough for 0 and 1.
        std::string where = pid.substr(0, 1) + " %d " + pid.substr(pid.rfind(':') + 1);
        char cmd[64];
        snprintf(cmd, sizeof(cmd), ("crypto read " + where).c_str(), 11);
        std::string path = dir.write("req.der", key_data(s.run(cmd)));
        // With -verify, openssl checks the signature of the request against the public key inside
        // it, which proves that the device signed with the matching private key.
        fwtest::Shell v = fwtest::shell("openssl req -inform DER -in " + path + " -verify -noout -subject");
        EXPECT_EQ(v.status, 0) << v.output;
        EXPECT_NE(v.output.find("subject=" + c.subject), std::string::npos) << v.output;

        /* The request carries the stored public key. */
        snprintf(cmd, sizeof(cmd), ("crypto read " + where).c_str(), 10);
        fwtest::Bytes pub = key_data(s.run(cmd));
        // The DER form of the public key ends with the 65-byte point, so its last 65 bytes are
        // what the store holds under type 10. The od and tr steps turn them into plain hexadecimal
        // digits without spaces for the comparison.
        fwtest::Shell p = fwtest::shell("openssl req -inform DER -in " + path +
                                        " -noout -pubkey | openssl pkey "
                                        "-pubin -outform DER | tail -c 65 | od -An -v -tx1 | tr -d ' \\n'");
        EXPECT_EQ(p.output, fwtest::hex(pub));
        snprintf(cmd, sizeof(cmd), ("crypto read " + where).c_str(), 8);
        // The command line has no wrap argument, yet the private key must be stored wrapped.
        EXPECT_NE(s.run(cmd).find("key_flags: 0x00000001\r\n"), std::string::npos);
    }
}

TEST(CliCryptoScenario, GenCsrFailuresLeaveWhatWasStoredAndNoClearKeyAfterAWrapError)
{
    CryptoSession s;
    /* A subject the request cannot hold in a key object. */
    std::string subject = "CN=" + std::string(900, 'n');
    EXPECT_EQ(s.run("crypto gen_csr 1 40 0 " + subject, 10000),
              "Key 1:10:40 write pub key SUCCESS\r\nRET: 0\r\nGenerated public key successfully\r\nError: Failed to "
              "generate CSR\r\nRET: 1\r\n");

    /* A processor that cannot wrap keeps the key in the clear. */
    vnwp::crypto_set_wrap_available(false);
    std::string out = s.run("crypto gen_csr 1 41 0 CN=a", 10000);
    EXPECT_TRUE(out.ends_with("Generated CSR successfully\r\nKey wrapping is unsupported\r\nGenerated private key "
                              "successfully\r\nKey 1:8:41 write private key SUCCESS\r\nRET: 0\r\n"))
        << out;
    // The next case needs wrapping to be available again; otherwise the device would take the
    // fallback just tested instead of reporting a failed wrap.
    vnwp::clear_failures();

    /* One that can but failed stores no private key at all. */
    vnwp::fail_next(NWP_CMD_WRAP, 0x21);
    out = s.run("crypto gen_csr 1 42 0 CN=b", 10000);
    EXPECT_TRUE(out.ends_with("Generated CSR successfully\r\nError wrapping key: 9\r\nKey 1:8:42 write private key "
                              "ERROR: Unknown error\r\nRET: 1\r\n"))
        << out;
    // The list sums up the three runs in the order of writing: id 0x40 has only its public key,
    // 0x41 has all three items, and 0x42 has public key and request but nothing of type 8.
    EXPECT_EQ(s.run("crypto list 1"),
              "\t<part>\t<type>\t<id>\r\nkey:\t1\t10\t0x00000040\r\nkey:\t1\t10\t0x00000041\r\nkey:\t1\t11\t"
              "0x00000041\r\nkey:\t1\t8\t0x00000041\r\nkey:\t1\t10\t0x00000042\r\nkey:\t1\t11\t0x00000042\r\nRET: "
              "0\r\n");
}

/* The raw store goes to the session, and no key byte of it, or of a key
 * read, reaches the log UART. */
TEST(CliCryptoScenario, DumpShowsTheWholeStoreToTheSessionAndNothingToTheLog)
{
    CryptoSession s;
    std::string out = s.run("crypto dump", 60000);
    std::vector<uint8_t> image = vnwp::common_flash_contents();
    fwtest::Bytes seen;
    size_t blocks = 0;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t eol = out.find("\r\n", pos);
        std::string row = out.substr(pos, eol - pos);
        pos = eol + 2;
        if (row.starts_with("Read data from NWP flash address:: 0x")) {
            char expect[64];
            // A heading comes before every 1024 bytes, that is, before every 32 rows, and its
            // address must follow from the number of headings seen so far.
            snprintf(expect, sizeof(expect), "Read data from NWP flash address:: 0x%08zx", blocks * 1024);
            EXPECT_EQ(row, expect);
            blocks++;
            continue;
        }
        if (row == "RET: 0") break;
        char address[16];
        // The row's offset has to equal the number of bytes collected, so a missing or repeated
        // row is caught at once. These checks are fatal because the loop below relies on the exact
        // width of 106 characters.
        snprintf(address, sizeof(address), "%08zx: ", seen.size());
        ASSERT_EQ(row.substr(0, 10), address);
        ASSERT_EQ(row.size(), 10u + 32 * 3);
        for (size_t i = 10; i < row.size(); i += 3) seen.push_back((uint8_t)std::stoul(row.substr(i, 2), nullptr, 16));
    }
    // 20 blocks of 1024 bytes are 20480 bytes, the size of the whole store with both partitions.
    EXPECT_EQ(blocks, 20u);
    EXPECT_EQ(seen, image);
    EXPECT_TRUE(out.ends_with("RET: 0\r\n"));
    // These reads print the same two keys whose bytes are looked for in the log below, so the log
    // is checked after a dump and after single reads.
    EXPECT_NE(s.run("crypto read 0 8 0").find("read SUCCESS"), std::string::npos);
    EXPECT_NE(s.run("crypto read 0 2 5").find("read SUCCESS"), std::string::npos);

    for (const char *name : {"priv-00.bin", "aes-05.bin"}) {
        fwtest::Bytes key = keys_fixture::fixture_file(name);
        ASSERT_GE(key.size(), 16u);
        // Shows that the key really passed through the dump. Without this and the next check, a
        // log free of key bytes would prove nothing. The size check before them also covers the 8
        // bytes that spellings() needs.
        ASSERT_NE(std::search(seen.begin(), seen.end(), key.begin(), key.end()), seen.end()) << name;
        ASSERT_NE(s.output.find(spellings(key)[1]), std::string::npos) << name << " was not read";
        for (const std::string &form : spellings(key)) EXPECT_EQ(log().find(form), std::string::npos) << name;
    }
}

TEST(CliCryptoScenario, CtrlCStopsADump)
{
    CryptoSession s;
    // Marks where the output of this command starts, so the waits and searches below cannot match
    // anything earlier.
    size_t from = s.output.size();
    s.type("crypto dump\r");
    // The first heading proves that the dump is running before the interrupt is sent. Sent
    // earlier, it could reach the shell while no command is active.
    ASSERT_TRUE(s.wait_output("Read data from NWP flash address:: 0x00000000\r\n", 3000, from));
    s.type("\x03");
    ASSERT_TRUE(s.wait_output("Interrupted\r\nRET: 1\r\n" + std::string(fwtest::kCliPrompt), 10000, from))
        << s.output.substr(from, 200);
    // 0x4c00 is 19 * 1024, the address of the last of the 20 blocks. Without its heading the dump
    // cannot have run to the end.
    EXPECT_EQ(s.output.find("address:: 0x00004c00", from), std::string::npos) << "stopped early";
    // The output must be exactly that of the new command: no late dump rows, and no interrupt
    // still pending that would stop it.
    EXPECT_EQ(s.run("echo next"), "next\r\n");
}

TEST(CliCryptoScenario, DumpReportsAFlashReadFailure)
{
    CryptoSession s;
    // The failure hits the first read, so the output holds the error alone, with neither a block
    // heading nor a data row, and the injected code appears in it as eight digits.
    vnwp::fail_next(NWP_CMD_FLASH_READ, 0x21);
    EXPECT_EQ(s.run("crypto dump"), "Error: Failed to read from NWP flash:: 0x00000021\r\nRET: 1\r\n");
}
