/*
 * Device scenarios of the key services: the key backup server on
 * CryptoBackup, the TLS signing service on TlsCrypto and the key-store
 * verification, on the whole firmware with the other side's engine on its
 * link and the simulated network processor's engine and common flash
 * behind it. Stores are provisioned as a factory would, through the backup
 * server's Write path, from the development key set. Signatures are judged
 * by OpenSSL. One boot per process.
 */
#include <gtest/gtest.h>

#include "crypto_backup_verify.h"
#include "host_tools.h"
#include "keys_fixture.h"
#include "vetu_hal_crypto_storage.h"
#include "vnwp.h"
#include "vnwp_crypto.h"

namespace os = other_side;
using fwtest::log;
using fwtest::now_ms;
using keys_fixture::count_log;
using keys_fixture::Device;
using keys_fixture::log_line;

namespace {

// The full log line the server is expected to print, tag and level included, so a message of the
// right words at the wrong level does not match.
std::string backup_line(char level, const std::string &text) { return log_line(level, "CryptoBackupServer", text); }
std::string verify_line(const std::string &text) { return log_line('E', "CryptoBackupVerify", text); }

// A store with nothing in it: every byte reads 0xFF, as flash does after an erase. It has the full
// image size, so it compares equal to the whole common flash.
std::vector<uint8_t> erased() { return std::vector<uint8_t>(os::kKeystoreImageSize, 0xFF); }

// A raw 524-byte record: three 32-bit words (command, address, data size) and a 512-byte data area
// left at zero. It bypasses the encoder so that values and sizes the encoder may not produce can
// be sent.
std::vector<uint8_t> record(uint32_t cmd, uint32_t address = 0, uint32_t data_size = 0, size_t size = 524)
{
    std::vector<uint8_t> r(size, 0);
    uint32_t fields[3] = {cmd, address, data_size};
    // The copy is cut to the record size, so a size below 12 does not write past the vector.
    memcpy(r.data(), fields, std::min(size, sizeof(fields)));
    return r;
}

/* ---- the backup server ---- */

TEST(KeyBackup, ReadOfAnErasedStoreIsAskThenFortyErasedBlocksInOrder)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    // Taken before the command goes out. The last block arrives after 40 pauses, one behind the
    // Ask and one behind each of the first 39 blocks, which gives the lower bound of 400 ms below.
    double start = now_ms();
    // One Ask and 40 blocks of 512 bytes: 40 * 512 = 20480 = 0x5000, the whole store.
    std::vector<std::vector<uint8_t>> r = d.backup_send(os::crypto_backup_encode_command(os::CryptoBackupCmdRead), 41);
    ASSERT_EQ(r.size(), 41u) << log();
    for (const std::vector<uint8_t> &rec : r) ASSERT_EQ(rec.size(), 524u);
    os::CryptoBackupEventDecoded ask = os::crypto_backup_decode_event(r[0]);
    EXPECT_EQ(ask.cmd, os::CryptoBackupCmdAsk);
    EXPECT_TRUE(ask.data.empty());
    for (size_t i = 1; i < r.size(); i++) {
        os::CryptoBackupEventDecoded b = os::crypto_backup_decode_event(r[i]);
        EXPECT_EQ(b.cmd, os::CryptoBackupCmdRead);
        EXPECT_EQ(b.data, std::vector<uint8_t>(512, 0xFF)) << i;
        // Read from the raw record at offset 4, behind the command word. The address is 0 in each
        // block, not the block's offset, so the receiver can place a block only by its order of
        // arrival.
        uint32_t address;
        memcpy(&address, r[i].data() + 4, 4);
        EXPECT_EQ(address, 0u);
    }
    /* A pause of 10 ms after the Ask and after each block. */
    EXPECT_GE(d.times.back() - start, 400.0);
    // The worker still has its last pause to go when the final block is in, so the line is waited
    // for rather than looked up at once.
    EXPECT_TRUE(fwtest::run_until_log(backup_line('D', "Stop"), 500)) << log();
}

TEST(KeyBackup, BackupWipeAndRestoreGiveBackTheSameStoreByteForByte)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    std::vector<uint8_t> image = keys_fixture::development_image();
    ASSERT_TRUE(d.restore(image)) << log();
    // Compared in the simulated flash itself, so the restore is judged without relying on the
    // server's Read path, which is tested next.
    EXPECT_EQ(vnwp::common_flash_contents(), image);

    std::optional<std::vector<uint8_t>> saved = d.read_store();
    ASSERT_TRUE(saved) << log();
    EXPECT_EQ(*saved, image);

    // A successful wipe is acknowledged with Ask; the Nack of a failed one is covered further
    // down.
    ASSERT_EQ(d.backup_command(os::crypto_backup_encode_command(os::CryptoBackupCmdUserDataWipe)),
              os::CryptoBackupCmdAsk);
    EXPECT_EQ(vnwp::common_flash_contents(), erased());
    EXPECT_TRUE(fwtest::run_until_log(backup_line('D', "Wiped NWP flash"), 100));

    ASSERT_TRUE(d.restore(*saved)) << log();
    std::optional<std::vector<uint8_t>> again = d.read_store();
    ASSERT_TRUE(again) << log();
    EXPECT_EQ(*again, *saved);
    /* No key of the store in the log, raw or in hex. */
    for (const os::KeystoreItem &i : keys_fixture::development_items()) {
        // Only these two types are searched for. Certificates and public keys are no secrets, and
        // the search needs at least 8 bytes of data in the item.
        if (i.type != keys_fixture::kAes256 && i.type != keys_fixture::kEcdsaPriv256) continue;
        // The first 8 bytes are enough to recognise a key and also catch a truncated dump. The
        // string is built from a range, so zero bytes in the key do not cut it short.
        std::string raw(i.data.begin(), i.data.begin() + 8), lower, upper;
        char b[3];
        for (size_t k = 0; k < 8; k++) {
            // Both cases of hex are tried because the search is case-sensitive; the buffer holds
            // two digits and the terminator.
            snprintf(b, sizeof b, "%02x", i.data[k]);
            lower += b;
            snprintf(b, sizeof b, "%02X", i.data[k]);
            upper += b;
        }
        EXPECT_EQ(log().find(raw), std::string::npos) << i.id;
        EXPECT_EQ(log().find(lower), std::string::npos) << i.id;
        EXPECT_EQ(log().find(upper), std::string::npos) << i.id;
    }
}

// One record the server must turn away, with the reply and the log line it must give. An empty
// `answer` means silence on the link, which is different from an Error or Nack reply.
struct RefusedCase {
    const char *name;
    std::vector<uint8_t> record;
    std::optional<uint32_t> answer; /* none: dropped */
    std::string line;
};
// Names the case in failure messages; without it GoogleTest would dump the bytes of the struct.
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class KeyBackupRefuses : public testing::TestWithParam<RefusedCase> { };

/* What is no command this side carries out is dropped or answered on the
 * spot: no buffer, no worker, the flash untouched; and the server goes on
 * serving. */
TEST_P(KeyBackupRefuses, BeforeAnyWorkerAndLeavesTheFlashAlone)
{
    const RefusedCase &c = GetParam();
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    std::vector<uint8_t> image = keys_fixture::development_image();
    ASSERT_TRUE(d.restore(image)) << log();
    // Lets the work of the restore run out before its workers are counted, so that a late "Start"
    // line is not taken for one caused by the refused record.
    fwtest::run_ms(100);
    size_t workers = count_log(backup_line('D', "Start"));

    size_t before = d.backup.size();
    // An empty record is put on the wire as a hand-built frame with a null payload and length 0;
    // the other records go through `send`, which reports the bytes it took.
    if (c.record.empty()) {
        os::IntercomFrame frame;
        os::intercom_build_frame(&frame, os::IntercomChannelIdCryptoBackup, nullptr, 0);
        d.wire->send_frame(frame);
    } else {
        ASSERT_EQ(d.wire->send(os::IntercomChannelIdCryptoBackup, c.record.data(), c.record.size()), c.record.size());
    }
    // A fixed time, not a wait for the reply: that no reply comes, or no second one, shows only
    // after the server has had time to send it.
    fwtest::run_ms(300);
    ASSERT_FALSE(fwtest::halted()) << log();
    if (c.answer) {
        ASSERT_EQ(d.backup.size(), before + 1) << log();
        ASSERT_EQ(d.backup.back().size(), 524u);
        EXPECT_EQ(os::crypto_backup_decode_event(d.backup.back()).cmd, *c.answer);
        EXPECT_EQ(d.backup.back(), record(*c.answer)) << "a refusal carries nothing but its command";
    } else {
        EXPECT_EQ(d.backup.size(), before) << log();
    }
    EXPECT_NE(log().find(c.line), std::string::npos) << log();
    // The restore has started workers of its own, so the count must stay the same rather than be
    // zero.
    EXPECT_EQ(count_log(backup_line('D', "Start")), workers) << "a worker was started";
    EXPECT_EQ(vnwp::common_flash_contents(), image);

    // A complete backup after the refusal shows that the refused record left no state behind that
    // blocks the next command.
    std::optional<std::vector<uint8_t>> saved = d.read_store();
    ASSERT_TRUE(saved) << log();
    EXPECT_EQ(*saved, image);
}

// Three kinds of refusal. A record that is not exactly 524 bytes is dropped before its command is
// looked at: 523 bytes with command 0 gets no reply. A full record with an unknown command gets
// Error; the number is logged as signed, so 0xFFFFFFFF appears as -1. A Write outside the
// 0x5000-byte store, or of 0 or more than 512 bytes, gets Nack. 0x4F00 + 512 = 0x5100 is past the
// end, while 0xFFFFFF00 + 512 wraps in 32 bits to 0x100, so a check of the sum alone would let it
// through.
INSTANTIATE_TEST_SUITE_P(
    Records, KeyBackupRefuses,
    testing::Values(
        RefusedCase {"Empty", {}, std::nullopt, backup_line('E', "Dropped CryptoBackup record of 0 bytes")},
        RefusedCase {"OneByte", {0}, std::nullopt, backup_line('E', "Dropped CryptoBackup record of 1 bytes")},
        RefusedCase {"OneShort", record(0, 0, 0, 523), std::nullopt,
                     backup_line('E', "Dropped CryptoBackup record of 523 bytes")},
        RefusedCase {"OneLong", record(4, 0, 0, 525), std::nullopt,
                     backup_line('E', "Dropped CryptoBackup record of 525 bytes")},
        RefusedCase {"Ask", record(5), os::CryptoBackupCmdError, backup_line('E', "Unknown command: 5")},
        RefusedCase {"Nack", record(6), os::CryptoBackupCmdError, backup_line('E', "Unknown command: 6")},
        RefusedCase {"Max", record(7), os::CryptoBackupCmdError, backup_line('E', "Unknown command: 7")},
        RefusedCase {"Error", record(0xFFFFFFFF), os::CryptoBackupCmdError, backup_line('E', "Unknown command: -1")},
        RefusedCase {"WriteOfNothing", record(1, 0, 0), os::CryptoBackupCmdNack,
                     backup_line('E', "Refused write of 0 bytes at 0x00000000: outside the key store")},
        RefusedCase {"WriteOf513", record(1, 0, 513), os::CryptoBackupCmdNack,
                     backup_line('E', "Refused write of 513 bytes at 0x00000000: outside the key store")},
        RefusedCase {"WritePastTheEnd", record(1, 0x4F00, 512), os::CryptoBackupCmdNack,
                     backup_line('E', "Refused write of 512 bytes at 0x00004f00: outside the key store")},
        RefusedCase {"WriteWrappingAround", record(1, 0xFFFFFF00, 512), os::CryptoBackupCmdNack,
                     backup_line('E', "Refused write of 512 bytes at 0xffffff00: outside the key store")}),
    fwtest::CaseName());

TEST(KeyBackup, NwpInitAndDeinitAreAcknowledgedAndBackToBackCommandsEachGetAWorker)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    std::vector<uint8_t> init = os::crypto_backup_encode_command(os::CryptoBackupCmdNwpInit);
    std::vector<uint8_t> deinit = os::crypto_backup_encode_command(os::CryptoBackupCmdNwpDeinit);
    size_t before = d.backup.size();
    ASSERT_EQ(d.wire->send(os::IntercomChannelIdCryptoBackup, init.data(), init.size()), init.size());
    // Sent without waiting for the first reply, so the second command can arrive while the first
    // worker is still running.
    ASSERT_EQ(d.wire->send(os::IntercomChannelIdCryptoBackup, deinit.data(), deinit.size()), deinit.size());
    fwtest::run_ms(2000, [&] { return d.backup.size() >= before + 2; });
    ASSERT_EQ(d.backup.size(), before + 2) << log();
    EXPECT_EQ(d.backup[before], record(os::CryptoBackupCmdAsk));
    EXPECT_EQ(d.backup[before + 1], record(os::CryptoBackupCmdAsk));
    size_t first = log().find(backup_line('D', "NWP Init command received"));
    // Searched from the first command's line onwards, so an earlier "Stop" does not count. If
    // there is none, `stop` is npos, the largest value, and the comparison below fails as it
    // should.
    size_t stop = log().find(backup_line('D', "Stop"), first);
    size_t second = log().find(backup_line('D', "NWP Deinit command received"));
    ASSERT_NE(first, std::string::npos) << log();
    ASSERT_NE(second, std::string::npos) << log();
    EXPECT_LT(stop, second) << "the second command ran before the first worker had stopped";
    // The store was erased at the start of this boot and neither command may write to it.
    EXPECT_EQ(vnwp::common_flash_contents(), erased());
}

TEST(KeyBackup, AFailedBlockReadEndsTheBackupWithANack)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    // Armed before the command, so the very first block read fails. The Ask has gone out by then,
    // which is why the reply is Ask and Nack rather than Nack alone.
    vnwp::fail_next(NWP_CMD_FLASH_READ, 0x1234);
    std::vector<std::vector<uint8_t>> r = d.backup_send(os::crypto_backup_encode_command(os::CryptoBackupCmdRead), 2);
    // Keeps running after the two records to show that no block follows the Nack.
    fwtest::run_ms(300);
    ASSERT_EQ(d.backup.size(), 2u) << log();
    EXPECT_EQ(d.backup[0], record(os::CryptoBackupCmdAsk));
    EXPECT_EQ(d.backup[1], record(os::CryptoBackupCmdNack));
    EXPECT_NE(log().find(backup_line('E', "Failed to read from NWP flash: 0x00001234")), std::string::npos) << log();
}

TEST(KeyBackup, AFailedWriteIsNackedAndAReadOnlyStoreIsStillRestored)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    /* The store's own writes are refused in ReadOnly mode; the backup
     * server works below it, on purpose. */
    ASSERT_TRUE(keys_fixture::call_on_firmware([] {
        // The mode is set through the firmware's own call, and must be in place before the restore
        // for the test to mean anything.
        EXPECT_EQ(vetu_hal_crypto_storage_set_access_mode(VetuHalCryptoStorageAccessModeReadOnly),
                  VetuHalCryptoStatusOk);
    }));
    std::vector<uint8_t> image = keys_fixture::development_image();
    ASSERT_TRUE(d.restore(image)) << log();
    EXPECT_EQ(vnwp::common_flash_contents(), image);

    vnwp::fail_next(NWP_CMD_FLASH_PROGRAM, 0x55);
    std::vector<uint8_t> block(512, 0x00);
    // 0x4800 + 512 = 0x4A00 lies inside the store, so this Nack comes from the failed programming
    // and not from the range check.
    EXPECT_EQ(d.backup_command(os::crypto_backup_encode_write(0x4800, block)), os::CryptoBackupCmdNack);
    EXPECT_NE(log().find(backup_line('E', "Failed to write to NWP flash: 0x00000055")), std::string::npos) << log();
    vnwp::fail_next(NWP_CMD_FLASH_ERASE, 0x66);
    EXPECT_EQ(d.backup_command(os::crypto_backup_encode_command(os::CryptoBackupCmdUserDataWipe)),
              os::CryptoBackupCmdNack);
    EXPECT_NE(log().find(backup_line('E', "Failed to wipe NWP flash: 0x00000066")), std::string::npos) << log();
    // Neither the failed write nor the failed wipe may leave a trace: the flash still holds the
    // restored image.
    EXPECT_EQ(vnwp::common_flash_contents(), image);
}

/* ---- the TLS signing service ---- */

/* OpenSSL's verdict on `signature` over `message` with the certificate's
 * public key. */
bool openssl_verifies(const std::vector<uint8_t> &certificate, const std::vector<uint8_t> &message,
                      const std::vector<uint8_t> &signature)
{
    fwtest::TempDir dir("velmo_tls");
    dir.write("cert.der", certificate);
    dir.write("msg", message);
    dir.write("sig", signature);
    // The commands are chained with &&, so a certificate that cannot be parsed also gives false. A
    // false result therefore proves a bad signature only where the same certificate has just
    // verified a good one. `dgst -sha256` hashes the message itself, so the service has to sign
    // the SHA-256 of the plain message.
    return fwtest::shell("cd '" + dir.path() +
                         "' && openssl x509 -inform DER -in cert.der -noout -pubkey > pub.pem && " +
                         "openssl dgst -sha256 -verify pub.pem -signature sig msg")
               .status == 0;
}

TEST(TlsCrypto, SignaturesVerifyWithOpenSslAgainstTheCertificateFromGetCertificate)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.restore(keys_fixture::development_image())) << log();

    std::optional<os::TlsCryptoResponseDecoded> cert =
        d.tls_ask(os::tls_crypto_encode_get_certificate(7, os::TlsCryptoKeyIdDevice));
    ASSERT_TRUE(cert) << log();
    ASSERT_EQ(cert->status, os::TlsCryptoStatusOk) << log();
    EXPECT_EQ(cert->type, os::TlsCryptoRequestTypeGetCertificate);
    EXPECT_EQ(cert->id, 7);
    // Key id n stands for store item 0x10 + n: the device's id 1 gives item 0x11 and the
    // intermediate's id 0 gives item 0x10, hence the two fixture files.
    EXPECT_EQ(cert->data, keys_fixture::fixture_file("crt-11.der"));
    std::optional<os::TlsCryptoResponseDecoded> intermediate =
        d.tls_ask(os::tls_crypto_encode_get_certificate(8, os::TlsCryptoKeyIdIntermediate));
    ASSERT_TRUE(intermediate);
    EXPECT_EQ(intermediate->data, keys_fixture::fixture_file("crt-10.der"));

    /* Right after a certificate, whose bytes lie where a stale signature
     * length would be read, and then back to back. */
    std::vector<std::vector<uint8_t>> messages = {{}, {'x'}, std::vector<uint8_t>(800, 0xA7)};
    // The 800-byte message is the longest one accepted. Its first 256 bytes run through all byte
    // values, zero included, so handling it as text would break the signature.
    for (int i = 0; i < 256; i++) messages[2][i] = (uint8_t)i;
    uint16_t id = 100;
    // Each message gets its own id, 101 to 103, so a reply left over from the previous request
    // would be noticed.
    for (const std::vector<uint8_t> &m : messages) {
        SCOPED_TRACE(m.size());
        std::optional<os::TlsCryptoResponseDecoded> s =
            d.tls_ask(os::tls_crypto_encode_sign_message(++id, os::TlsCryptoKeyIdDevice, m));
        ASSERT_TRUE(s) << log();
        ASSERT_EQ(s->status, os::TlsCryptoStatusOk) << log();
        EXPECT_EQ(s->id, id);
        // The bounds of a DER-encoded P-256 signature. Two one-byte integers give 2 + 2 * (2 + 1)
        // = 8 bytes; two 32-byte integers with a leading zero give 2 + 2 * (2 + 33) = 72.
        EXPECT_GE(s->data.size(), 8u);
        EXPECT_LE(s->data.size(), 72u);
        EXPECT_TRUE(openssl_verifies(cert->data, m, s->data));
        /* And not for another message. */
        std::vector<uint8_t> other = m;
        // One byte longer than the signed message, and only shown to OpenSSL. The check above has
        // accepted the same certificate and signature, so the refusal here is about the message.
        other.push_back(0);
        EXPECT_FALSE(openssl_verifies(cert->data, other, s->data));
    }
    // The restored store holds the signing key unwrapped, so there is one warning for each
    // signature.
    EXPECT_EQ(count_log(log_line('W', "TlsCrypto", "Using unwrapped private key")), messages.size());
    EXPECT_EQ(count_log(log_line('D', "TlsCrypto", "SignMessage OK")), messages.size());
}

/* A key wrapped by this device's network processor signs as well, and
 * without the warning; the store holds it wrapped only. */
TEST(TlsCrypto, AWrappedSigningKeySignsForItsCertificate)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    std::vector<os::KeystoreItem> items = keys_fixture::development_items();
    // The unwrapped key must be gone first. Otherwise the store would hold two private keys of id
    // 0x11 and the signature could come from the wrong one.
    std::erase_if(items,
                  [](const os::KeystoreItem &i) { return i.type == keys_fixture::kEcdsaPriv256 && i.id == 0x11; });
    ASSERT_TRUE(d.restore(os::keystore_image_build(items))) << log();
    std::vector<uint8_t> scalar = keys_fixture::fixture_file("priv-11.bin");
    ASSERT_EQ(scalar.size(), 32u);
    ASSERT_TRUE(keys_fixture::call_on_firmware([&] {
        // A failed ASSERT in here leaves only the lambda, not the test. The raw key is freed as
        // soon as the wrapped one exists, and the wrapped one once it is stored.
        VetuHalCryptoKey *key = nullptr, *wrapped = nullptr;
        ASSERT_EQ(vetu_hal_crypto_key_init_raw(&key, VetuHalCryptoKeyTypeEcdsaPriv256, scalar.data(), scalar.size()),
                  VetuHalCryptoStatusOk);
        ASSERT_EQ(vetu_hal_crypto_wrap_key(key, &wrapped), VetuHalCryptoStatusOk);
        vetu_hal_crypto_key_free(key);
        EXPECT_EQ(vetu_hal_crypto_storage_write_ex(wrapped, VetuHalCryptoPartitionMain, 0x11, nullptr),
                  VetuHalCryptoStatusOk);
        vetu_hal_crypto_key_free(wrapped);
    }));
    os::KeystoreItem stored = keys_fixture::slot_of(*d.read_store(), keys_fixture::kEcdsaPriv256, 0x11);
    EXPECT_EQ(stored.flags, os::kKeystoreFlagWrap);
    // `std::search` returns end() when the first 8 bytes of the scalar occur nowhere in the slot.
    EXPECT_EQ(std::search(stored.data.begin(), stored.data.end(), scalar.begin(), scalar.begin() + 8),
              stored.data.end())
        << "the key is stored in clear";

    std::vector<uint8_t> message = {'w', 'r', 'a', 'p', 'p', 'e', 'd'};
    std::optional<os::TlsCryptoResponseDecoded> s =
        d.tls_ask(os::tls_crypto_encode_sign_message(3, os::TlsCryptoKeyIdDevice, message));
    ASSERT_TRUE(s) << log();
    ASSERT_EQ(s->status, os::TlsCryptoStatusOk) << log();
    EXPECT_TRUE(openssl_verifies(keys_fixture::fixture_file("crt-11.der"), message, s->data));
    // Searched without level and tag, so the warning would be found in whatever form it is logged.
    EXPECT_EQ(count_log("Using unwrapped private key"), 0u);
}

// A request that must fail, the request type expected back in the reply, and the line that names
// the reason.
struct TlsFailure {
    const char *name;
    std::vector<uint8_t> request;
    uint8_t type;
    std::string line;
    /* The store of the case, from the development set. */
    void (*edit)(std::vector<os::KeystoreItem> &items) = nullptr;
};
void PrintTo(const TlsFailure &c, std::ostream *os) { *os << c.name; }

// Patches one byte of an encoded request, taken by value so the argument stays as it was. Offset 0
// is the request type and offset 4 the key id; `at` must lie inside the request.
std::vector<uint8_t> with_byte(std::vector<uint8_t> r, size_t at, uint8_t value)
{
    r[at] = value;
    return r;
}

std::vector<uint8_t> with_length(std::vector<uint8_t> r, uint32_t length)
{
    // Bytes 808 to 811 hold the message length, behind the message area. Only the claimed length
    // changes; the request keeps its size and so passes the size check.
    memcpy(r.data() + 808, &length, 4);
    return r;
}

class TlsCryptoFails : public testing::TestWithParam<TlsFailure> { };

/* A request the service cannot serve is answered ErrorInternal with its
 * type and id, in 808 bytes; a key id other than 0 or 1 never reaches the
 * store, even where an item of id 0x10 + key id exists. */
TEST_P(TlsCryptoFails, WithErrorInternalAndTypeAndIdEchoed)
{
    const TlsFailure &c = GetParam();
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    std::vector<os::KeystoreItem> items = keys_fixture::development_items();
    // Stores a private key and a certificate under id 0x12, the item key id 2 would lead to.
    // Without them a request for key id 2 would fail for want of an item, and the test could not
    // tell that from a check of the id.
    os::KeystoreItem extra =
        keys_fixture::slot_of(keys_fixture::development_image(), keys_fixture::kEcdsaPriv256, 0x11);
    extra.id = 0x12;
    items.push_back(extra);
    extra.type = keys_fixture::kCrt;
    extra.data = keys_fixture::fixture_file("crt-11.der");
    items.push_back(extra);
    if (c.edit) c.edit(items);
    ASSERT_TRUE(d.restore(os::keystore_image_build(items))) << log();

    size_t before = d.tls.size();
    ASSERT_EQ(d.wire->send(os::IntercomChannelIdTlsCrypto, c.request.data(), c.request.size()), c.request.size());
    fwtest::run_ms(1000, [&] { return d.tls.size() > before; });
    ASSERT_EQ(d.tls.size(), before + 1) << log();
    const std::vector<uint8_t> &r = d.tls.back();
    ASSERT_EQ(r.size(), 808u);
    EXPECT_EQ(r[0], c.type);
    EXPECT_EQ(r[1], os::TlsCryptoStatusErrorInternal);
    // The id is little-endian: 0x21 | 0x43 << 8 = 0x4321, which is the 17185 in the log line
    // below.
    EXPECT_EQ(r[2] | r[3] << 8, 0x4321);
    EXPECT_NE(log().find(c.line), std::string::npos) << log();
    char failed[80];
    snprintf(failed, sizeof failed, "%s (17185) failed with error: 2",
             c.type == 0       ? "GetCertificate"
                 : c.type == 1 ? "SignMessage"
                               : "Unknown");
    EXPECT_NE(log().find(log_line('E', "TlsCrypto", failed)), std::string::npos) << log();
}

std::vector<uint8_t> sign_request(uint8_t key_id)
{
    // The cast lets key ids outside the enumeration be encoded. The id 0x4321 is the one the test
    // looks for in the reply, so the two must change together.
    return os::tls_crypto_encode_sign_message(0x4321, (os::TlsCryptoKeyId)key_id, std::vector<uint8_t> {1, 2, 3});
}

// Key id 0 is valid but its item 0x10 has no private key, so that case gets as far as the store.
// The length cases carry a 3-byte message and lie about it: 801 is one above the limit, and
// 0xFFFFFFFF must be treated as unsigned, since as a signed number it would be -1 and pass a "not
// above 800" check.
INSTANTIATE_TEST_SUITE_P(
    Requests, TlsCryptoFails,
    testing::Values(
        TlsFailure {"SignWithoutAPrivateKey", sign_request(0), 1,
                    log_line('E', "TlsCrypto", "Private key 0x10 not readable: 5")},
        TlsFailure {"SignWithKeyIdTwo", sign_request(2), 1, log_line('E', "TlsCrypto", "Unknown key id: 2")},
        TlsFailure {"SignWithKeyId255", sign_request(255), 1, log_line('E', "TlsCrypto", "Unknown key id: 255")},
        TlsFailure {"CertificateOfKeyIdTwo",
                    with_byte(os::tls_crypto_encode_get_certificate(0x4321, os::TlsCryptoKeyIdDevice), 4, 2), 0,
                    log_line('E', "TlsCrypto", "Unknown key id: 2")},
        TlsFailure {"MessageOf801Bytes", with_length(sign_request(1), 801), 1,
                    log_line('E', "TlsCrypto", "Message of 801 bytes is longer than 800")},
        TlsFailure {"MessageOfFourGigabytes", with_length(sign_request(1), 0xFFFFFFFF), 1,
                    log_line('E', "TlsCrypto", "Message of 4294967295 bytes is longer than 800")},
        TlsFailure {"TypeTwo", with_byte(sign_request(1), 0, 2), 2,
                    log_line('E', "TlsCrypto", "Unknown request type: 2")}),
    fwtest::CaseName());

TEST(TlsCrypto, WithoutAStoreEveryRequestFailsAndWrongSizesAreDropped)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    // Nothing was restored in this boot, so the certificate and the key are both absent. The
    // service must still reply, or the other side would wait in vain.
    std::optional<os::TlsCryptoResponseDecoded> cert =
        d.tls_ask(os::tls_crypto_encode_get_certificate(1, os::TlsCryptoKeyIdDevice));
    ASSERT_TRUE(cert) << log();
    EXPECT_EQ(cert->status, os::TlsCryptoStatusErrorInternal);
    std::optional<os::TlsCryptoResponseDecoded> sig = d.tls_ask(sign_request(1));
    ASSERT_TRUE(sig) << log();
    EXPECT_EQ(sig->status, os::TlsCryptoStatusErrorInternal);

    // 811 and 813 sit on either side of the one accepted size, 812. A wrong size gets no reply at
    // all, unlike a bad field in a request of the right size.
    for (size_t size : {1u, 100u, 811u, 813u, 1019u}) {
        std::vector<uint8_t> r(size, 0);
        size_t before = d.tls.size();
        ASSERT_EQ(d.wire->send(os::IntercomChannelIdTlsCrypto, r.data(), r.size()), r.size());
        fwtest::run_ms(300);
        EXPECT_EQ(d.tls.size(), before) << size;
        EXPECT_NE(
            log().find(log_line('W', "TlsCrypto", "Dropped TlsCrypto payload of " + std::to_string(size) + " bytes")),
            std::string::npos)
            << log();
    }
    ASSERT_FALSE(fwtest::halted()) << log();
}

/* ---- the verification ---- */

struct VerifyCase {
    const char *name;
    // A function, so the image is built when the test calls it and not when the case is listed.
    std::function<std::vector<uint8_t>()> image;
    bool valid;
    std::vector<std::string> lines; /* each logged */
    // Compared with the number of lines actually logged, so a report beyond those in `lines` fails
    // the case too.
    size_t error_lines;             /* lines under "CryptoBackupVerify" in all */
};
void PrintTo(const VerifyCase &c, std::ostream *os) { *os << c.name; }

// Rebuilds the image from the remaining items rather than damaging the slot, so the walk still
// reaches the items that came after it.
std::vector<uint8_t> without(uint32_t type, uint32_t id)
{
    std::vector<os::KeystoreItem> items = keys_fixture::development_items();
    std::erase_if(items, [&](const os::KeystoreItem &i) { return i.type == type && i.id == id; });
    return os::keystore_image_build(items);
}

std::vector<uint8_t> with_duplicate(uint32_t type, uint32_t id, int copies = 1)
{
    std::vector<uint8_t> image = keys_fixture::development_image();
    os::KeystoreItem item = keys_fixture::slot_of(image, type, id);
    // The offset where the next item of the partition would go. Each `put_slot` returns the offset
    // behind the slot it wrote, so copies line up without a gap, and the walk would end at one.
    size_t at = os::keystore_image_list(image).next[0];
    for (int i = 0; i < copies; i++) at = os::keystore_image_put_slot(image, at, item);
    return image;
}

/* An AES key 0 to 4 with other bytes under a checksum that holds. */
std::vector<uint8_t> with_other_aes_key(uint32_t id)
{
    std::vector<os::KeystoreItem> items = keys_fixture::development_items();
    for (os::KeystoreItem &i : items)
        if (i.type == keys_fixture::kAes256 && i.id == id) i.data[5] ^= 0x40;
    // Building the image anew gives the changed key a matching checksum. The key then reads well
    // and only its ciphertext is wrong, unlike a tampered slot, where the read itself fails.
    return os::keystore_image_build(items);
}

// Takes the id first and the type second, the other way round from `without` and `with_duplicate`.
// Both are plain integers, so swapped arguments would compile.
std::string missing(uint32_t id, uint32_t type)
{
    char t[64];
    snprintf(t, sizeof t, "Key 0x%02X of type 0x%02X is missing.", id, type);
    return verify_line(t);
}

// Follows the firmware's own table of expected items. The count of 36 in the "Erased" case is
// written out and has to be adjusted when that table changes.
std::vector<std::string> all_missing()
{
    std::vector<std::string> lines;
    for (const CryptoBackupVerifyKeySetup &s : crypto_backup_verify_key_setups)
        lines.push_back(missing(s.key_id, s.type));
    return lines;
}

class Verification : public testing::TestWithParam<VerifyCase> { };

TEST_P(Verification, ReportsEachProblemAndChangesNothing)
{
    const VerifyCase &c = GetParam();
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    std::vector<uint8_t> image = c.image();
    // Put straight into the flash, so damaged images get there as they are and no backup command
    // adds to the log.
    vnwp::common_flash_set_contents(image);
    // Starts as the wrong answer, so the test fails if the verification does not deliver a result.
    bool valid = !c.valid;
    // Lines logged under this tag before the call are subtracted, leaving only those of this
    // verification.
    size_t before = count_log("[CryptoBackupVerify]");
    ASSERT_TRUE(keys_fixture::call_on_firmware([&] { valid = crypto_backup_verify_enclave(); }));
    fwtest::run_ms(200);
    EXPECT_EQ(valid, c.valid) << log();
    for (const std::string &line : c.lines) EXPECT_NE(log().find(line), std::string::npos) << line << log();
    EXPECT_EQ(count_log("[CryptoBackupVerify]") - before, c.error_lines) << log();
    EXPECT_EQ(vnwp::common_flash_contents(), image);
}

// Duplicates are counted beyond the first item, so a third copy reads "2 duplicates". The AES keys
// are checked by use instead of by presence: a missing key 0x03 is reported once as a failed read,
// without a "missing" line, and a key with other bytes as a ciphertext mismatch.
INSTANTIATE_TEST_SUITE_P(
    Stores, Verification,
    testing::Values(
        VerifyCase {"Provisioned", keys_fixture::development_image, true, {}, 0},
        /* The AES test does not run when items are missing. */
        VerifyCase {"Erased", erased, false, all_missing(), 36},
        VerifyCase {
            "OneItemMissing", [] { return without(keys_fixture::kCrt, 0x14); }, false, {missing(0x14, 0x0C)}, 1},
        VerifyCase {"OneItemTwice",
                    [] { return with_duplicate(keys_fixture::kEcdsaPub256, 0x11); },
                    false,
                    {verify_line("Key 0x11 of type 0x0A has 1 duplicates.")},
                    1},
        VerifyCase {"OneItemThreeTimes",
                    [] { return with_duplicate(keys_fixture::kCsr, 0x11, 2); },
                    false,
                    {verify_line("Key 0x11 of type 0x0B has 2 duplicates.")},
                    1},
        /* The walk ends at a damaged slot: it and everything behind it are
         * missing (the Matter items come last in the set). */
        VerifyCase {"DamagedSlot",
                    [] { return keys_fixture::tampered(keys_fixture::development_image(), 15, 0x07); },
                    false,
                    {missing(0x07, 0x0F), missing(0x08, 0x0F)},
                    2},
        VerifyCase {"ExtraItemsDoNotCount",
                    [] {
                        std::vector<uint8_t> image = keys_fixture::development_image();
                        os::KeystoreItem extra {os::KeystorePartitionMain, 4, 0, 0x77, {1, 2, 3}};
                        // Written behind the existing items, so the walk passes all the expected
                        // ones and then meets one it does not look for.
                        os::keystore_image_put_slot(image, os::keystore_image_list(image).next[0], extra);
                        return image;
                    },
                    true,
                    {},
                    0},
        VerifyCase {"AesKeyMissing",
                    [] { return without(keys_fixture::kAes256, 0x03); },
                    false,
                    {verify_line("AES key 0x03 read failed.")},
                    1},
        VerifyCase {"AesKeyOfAnotherStore",
                    [] { return with_other_aes_key(0x02); },
                    false,
                    {verify_line("AES key 0x02 ciphertext mismatch.")},
                    1},
        VerifyCase {
            "AesKeyDamaged",
            [] { return keys_fixture::tampered(keys_fixture::development_image(), keys_fixture::kAes256, 0x04); },
            false,
            {verify_line("AES key 0x04 read failed.")},
            1}),
    fwtest::CaseName());

} // namespace
