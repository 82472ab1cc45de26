/*
 * The other side's TlsCrypto and CryptoBackup codecs and its key-store
 * images: sizes and offsets on the wire, what a decoder refuses, and the
 * slot layout the device reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "channels/crypto_backup.h"
#include "channels/tls_crypto.h"
#include "keys/keystore_image.h"

using namespace other_side;

namespace {

// Certificate and signature share the same bytes, so the order matters: the 0xC5 fill comes first
// and the signature length is written last, over part of it. A signature therefore reads as 0xC5
// bytes, and a certificate reads as 0xC5 up to byte 79.
std::vector<uint8_t> response(uint8_t type, uint8_t status, uint16_t id, uint32_t cert_len, uint32_t sig_len)
{
    TlsCryptoResponseRecord r {};
    r.type = type;
    r.status = status;
    r.id = id;
    memset(r.certificate.bytes, 0xC5, sizeof r.certificate.bytes);
    r.certificate.length = cert_len;
    r.signature.length = sig_len; /* over certificate bytes 80 to 83 */
    std::vector<uint8_t> b(sizeof r);
    memcpy(b.data(), &r, sizeof r);
    return b;
}

TEST(TlsCryptoCodec, RequestsAreTheirRecordsAndMessagesAreBounded)
{
    std::vector<uint8_t> cert = tls_crypto_encode_get_certificate(0x1234, TlsCryptoKeyIdIntermediate);
    // The request record is 812 bytes whatever it carries: an 8-byte head, 800 message bytes and a
    // 4-byte length at offset 808. The id 0x1234 lies low byte first at offsets 2 and 3.
    ASSERT_EQ(cert.size(), 812u);
    EXPECT_EQ(cert[0], 0);
    EXPECT_EQ(cert[2], 0x34);
    EXPECT_EQ(cert[3], 0x12);
    EXPECT_EQ(cert[4], 0);
    std::vector<uint8_t> msg(800, 0x5A);
    std::vector<uint8_t> sign = tls_crypto_encode_sign_message(9, TlsCryptoKeyIdDevice, msg);
    ASSERT_EQ(sign.size(), 812u);
    EXPECT_EQ(sign[0], 1);
    EXPECT_EQ(sign[4], 1);
    EXPECT_TRUE(std::equal(msg.begin(), msg.end(), sign.begin() + 8));
    // The shift binds tighter than the OR, so this reads 0x20 | 0x03 << 8, which is 0x320 or 800.
    EXPECT_EQ(sign[808] | sign[809] << 8, 800);
    msg.push_back(0);
    EXPECT_THROW(tls_crypto_encode_sign_message(9, TlsCryptoKeyIdDevice, msg), std::invalid_argument);

    TlsCryptoKeyId k;
    EXPECT_TRUE(tls_crypto_key_id_parse("Intermediate", &k));
    EXPECT_EQ(k, TlsCryptoKeyIdIntermediate);
    EXPECT_TRUE(tls_crypto_key_id_parse("1", &k));
    EXPECT_EQ(k, TlsCryptoKeyIdDevice);
    // A key can be given by name or by number, but the number must be that of a known key.
    EXPECT_FALSE(tls_crypto_key_id_parse("2", &k));
}

TEST(TlsCryptoCodec, ResponsesGiveTheNamedMemberOnlyAndRefuseWhatDoesNotFit)
{
    TlsCryptoResponseDecoded c = tls_crypto_decode_response(response(0, 0, 5, 3, 0));
    EXPECT_EQ(c.id, 5);
    EXPECT_EQ(c.data, std::vector<uint8_t>(3, 0xC5));
    TlsCryptoResponseDecoded s = tls_crypto_decode_response(response(1, 0, 6, 0, 70));
    EXPECT_EQ(s.data.size(), 70u);
    /* A failure's stale payload is not handed out. */
    EXPECT_TRUE(tls_crypto_decode_response(response(1, 2, 6, 0, 70)).data.empty());
    // A length of 5000 would not fit the certificate, yet the response is not refused: with a
    // failure status the length is not used.
    EXPECT_TRUE(tls_crypto_decode_response(response(0, 2, 6, 5000, 0)).data.empty());

    // 812 bytes is the length of a request, which must not pass as a response. The last two rows
    // exceed their member's capacity by one byte and report success, so their length does count.
    struct Bad {
        const char *what;
        std::vector<uint8_t> payload;
    } bad[] = {
        {"short", std::vector<uint8_t>(807)},
        {"long", std::vector<uint8_t>(812)},
        {"type 2", response(2, 0, 1, 0, 0)},
        {"status 3", response(0, 3, 1, 0, 0)},
        {"certificate 801", response(0, 0, 1, 801, 0)},
        {"signature 81", response(1, 0, 1, 0, 81)},
    };
    for (const Bad &b : bad) EXPECT_THROW(tls_crypto_decode_response(b.payload), TlsCryptoDecodeError) << b.what;
}

// The data block stays zero; the tests that use this look at the command, the size and the number
// of bytes handed out.
std::vector<uint8_t> event(uint32_t cmd, uint32_t data_size)
{
    CryptoBackupEventRecord r {};
    r.cmd = cmd;
    r.data_size = data_size;
    std::vector<uint8_t> b(sizeof r);
    memcpy(b.data(), &r, sizeof r);
    return b;
}

TEST(CryptoBackupCodec, CommandsAndWritesStayWithinTheRecordAndTheRegion)
{
    std::vector<uint8_t> read = crypto_backup_encode_command(CryptoBackupCmdRead);
    EXPECT_EQ(read, event(0, 0));
    // A Write needs an address and data, so it has its own encoder, crypto_backup_encode_write.
    EXPECT_THROW(crypto_backup_encode_command(CryptoBackupCmdWrite), std::invalid_argument);
    EXPECT_THROW(crypto_backup_encode_command(CryptoBackupCmdAsk), std::invalid_argument);

    std::vector<uint8_t> data(512, 0x3C);
    // 0x4E00 + 512 = 0x5000 is exactly the region's end, so this is the last address for a full
    // block; 0x4E01 would end one byte beyond it. The record is 4 bytes each of command, address
    // and size, then 512 of data: 524.
    std::vector<uint8_t> w = crypto_backup_encode_write(0x4E00, data);
    ASSERT_EQ(w.size(), 524u);
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[4] | w[5] << 8, 0x4E00);
    EXPECT_EQ(w[8] | w[9] << 8, 512);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), w.begin() + 12));
    EXPECT_THROW(crypto_backup_encode_write(0x4E01, data), std::invalid_argument);
    EXPECT_THROW(crypto_backup_encode_write(0, {}), std::invalid_argument);
    data.push_back(0);
    EXPECT_THROW(crypto_backup_encode_write(0, data), std::invalid_argument);

    EXPECT_EQ(crypto_backup_decode_event(event(5, 0)).cmd, CryptoBackupCmdAsk);
    EXPECT_EQ(crypto_backup_decode_event(event(0xFFFFFFFF, 0)).cmd, CryptoBackupCmdError);
    // A data event must carry the full 512 bytes, as the 511-byte row below shows, while an Ask
    // may carry none.
    EXPECT_EQ(crypto_backup_decode_event(event(0, 512)).data.size(), 512u);
    struct Bad {
        const char *what;
        std::vector<uint8_t> payload;
    } bad[] = {
        {"empty", {}},
        {"523", std::vector<uint8_t>(523)},
        {"a Write from the device", event(1, 0)},
        {"command 7", event(7, 0)},
        {"a short block", event(0, 511)},
        {"an Ask with 513 bytes", event(5, 513)},
    };
    for (const Bad &b : bad) EXPECT_THROW(crypto_backup_decode_event(b.payload), CryptoBackupDecodeError) << b.what;
}

TEST(KeystoreImage, SlotsAreLaidOutAsTheDeviceReadsThem)
{
    KeystoreItem one {KeystorePartitionMain, 2, 0, 5, {0xAB}};
    // 996 bytes is the largest key: with the 28-byte header it fills a slot of 1024.
    KeystoreItem big {KeystorePartitionMain, 12, 1, 0x11, std::vector<uint8_t>(996, 0x42)};
    // This has the same type, flags and id as the first item, which is allowed because it lies in
    // the other partition.
    KeystoreItem user {KeystorePartitionUser, 2, 0, 5, {1, 2}};
    std::vector<uint8_t> image = keystore_image_build({one, big, user});
    ASSERT_EQ(image.size(), 0x5000u);
    /* The header: "VROM" in flash, 0xFFFF, size, type, flags, id,
     * 0xFFFFFFFF, CRC-32 (here as an independent implementation gives it). */
    const uint8_t head[] = {'V', 'R', 'O', 'M', 0xFF, 0xFF, 1, 0, 2,    0,    0,    0,
                            0,   0,   0,   0,   5,    0,    0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(std::equal(head, head + 24, image.begin()));
    uint32_t crc;
    // Copied with memcpy, so that the read does not depend on the alignment of the image's bytes.
    memcpy(&crc, image.data() + 24, 4);
    EXPECT_EQ(crc, 0xA0E20895u);
    EXPECT_EQ(image[28], 0xAB);
    /* A 1-byte key takes 29 bytes, a 996-byte one 1024. */
    EXPECT_EQ(image[29 + 0], 'V');
    // 29 + 1024 = 1053 is the first free byte, 0x041D, and it holds 0xFF like the rest of the
    // unused space. Slots follow each other without padding.
    EXPECT_EQ(image[29 + 1024], 0xFF);
    EXPECT_EQ(image[29 + 1023], 0x42);
    EXPECT_EQ(image[0x4000], 'V');

    KeystoreListing l = keystore_image_list(image);
    ASSERT_EQ(l.items.size(), 3u);
    EXPECT_EQ(l.items[1].data, big.data);
    EXPECT_EQ(l.items[1].offset, 29u);
    EXPECT_EQ(l.next[0], 29u + 1024u);
    EXPECT_EQ(l.end[0], "free from 0x041D");

    /* A tampered byte ends the walk there. */
    image[29 + 28 + 500] ^= 1;
    l = keystore_image_list(image);
    // The damage hides the large slot in Main, at 29 or 0x1D, but User is walked on its own, so
    // the first Main item and the User item remain.
    EXPECT_EQ(l.items.size(), 2u);
    EXPECT_EQ(l.end[0], "damaged slot at 0x001D");
}

TEST(KeystoreImage, RefusesWhatTheDeviceCouldNotStore)
{
    KeystoreItem a {KeystorePartitionMain, 2, 0, 5, {1}};
    EXPECT_THROW(keystore_image_build({a, a}), KeystoreError);
    KeystoreItem empty {KeystorePartitionMain, 2, 0, 6, {}};
    EXPECT_THROW(keystore_image_build({empty}), KeystoreError);
    // 997 + 28 = 1025, one byte more than a slot may have.
    KeystoreItem over {KeystorePartitionMain, 12, 0, 7, std::vector<uint8_t>(997, 0)};
    EXPECT_THROW(keystore_image_build({over}), KeystoreError);
    /* A slot ends at the partition's last byte at the latest: User holds
     * three slots of 1024 bytes and one of 1023, not one of 1024. */
    std::vector<KeystoreItem> user;
    // Three slots take 3072 of User's 4096 bytes. The fourth takes 995 + 28 = 1023 and leaves one
    // byte free; one more data byte would fill the partition exactly, and that is refused.
    for (uint32_t i = 0; i < 3; i++) user.push_back({KeystorePartitionUser, 12, 0, i, std::vector<uint8_t>(996, 0)});
    user.push_back({KeystorePartitionUser, 12, 0, 9, std::vector<uint8_t>(995, 0)});
    EXPECT_NO_THROW(keystore_image_build(user));
    user.back().data.push_back(0);
    EXPECT_THROW(keystore_image_build(user), KeystoreError);
    EXPECT_THROW(keystore_image_list(std::vector<uint8_t>(100)), KeystoreError);
}

TEST(KeystoreImage, TheDevelopmentSetHoldsEveryExpectedItem)
{
    std::vector<KeystoreItem> items = keystore_items_load(VELMO_KEYSTORE_ITEMS);
    // The count has to change together with the item list. Listing the built image again shows
    // that no slot is lost or damaged on the way.
    EXPECT_EQ(items.size(), 41u);
    std::vector<uint8_t> image = keystore_image_build(items);
    EXPECT_EQ(keystore_image_list(image).items.size(), 41u);

    std::string path = testing::TempDir() + "items_bad.txt";
    // One fault per line, in order: a missing field, partition, type, id, an odd number of hex
    // digits, a file that does not exist, and a word too many.
    const char *const bad[] = {"main aes256 0x05\n",
                               "side aes256 1 hex:00\n",
                               "main nothing 1 hex:00\n",
                               "main aes256 x hex:00\n",
                               "main aes256 1 hex:0\n",
                               "main aes256 1 missing.bin\n",
                               "main aes256 1 hex:00 wrapped\n"};
    for (const char *text : bad) {
        std::ofstream(path) << "# a comment\n" << text;
        try {
            keystore_items_load(path);
            ADD_FAILURE() << text;
        } catch (const KeystoreError &e) {
            EXPECT_NE(std::string(e.what()).find(":2: "), std::string::npos) << e.what();
        }
    }
}

} // namespace
