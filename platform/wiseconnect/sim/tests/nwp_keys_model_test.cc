/* The network processor model's crypto engine and common flash on their
 * own, driven through the host interface by the small host of
 * nwp_test_host.h: AES against the published known answers, wrapping per
 * hardware key, signatures, random draws and their injected repeats, and
 * the common flash's rules, its life across power-ons and its image file. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nwp_test_host.h"
#include "si91x_nwp_crypto.h"
#include "vnwp.h"
#include "vnwp_crypto.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes unhex(const std::string &s)
{
    Bytes out;
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back((uint8_t)std::stoul(s.substr(i, 2), nullptr, 16));
    return out;
}

/* Boots the processor, then `body`. */
void run_booted(std::function<void(Host &)> body)
{
    run(vnwp::default_world(), [&](Host &h) {
        ASSERT_EQ(h.boot(), NWP_STATUS_OK);
        body(h);
    });
}

uint32_t aes(Host &h, uint8_t mode, uint32_t key_type, const Bytes &key, uint32_t key_size, const Bytes &iv,
             const Bytes &msg, Bytes *out)
{
    NWP_AesRecord r = {};
    r.mode = mode;
    r.encrypt = 1;
    r.msg_length = (uint16_t)msg.size();
    r.msg_addr = (uint32_t)(uintptr_t)msg.data();
    if (!iv.empty()) memcpy(r.iv, iv.data(), 16);
    r.key.key_type = key_type;
    r.key.key_size = key_size;
    r.key.wrap_iv_mode = 1;
    memcpy(r.key.wrap_iv, "model-test-iv-16", 16);
    memcpy(r.key_bytes, key.data(), key.size());
    return h.command(NWP_CMD_AES, &r, sizeof r, out);
}

uint32_t wrap(Host &h, const Bytes &key, uint32_t padding, Bytes *out)
{
    NWP_WrapRecord r = {};
    r.key_size = (uint32_t)key.size();
    r.padding = padding;
    r.key_addr = (uint32_t)(uintptr_t)key.data();
    r.wrap_iv_mode = 1;
    memcpy(r.wrap_iv, "model-test-iv-16", 16);
    return h.command(NWP_CMD_WRAP, &r, sizeof r, out);
}

uint32_t program(Host &h, uint32_t address, const Bytes &data)
{
    NWP_FlashWriteRecord r = {address, (uint32_t)data.size(), (uint32_t)(uintptr_t)data.data()};
    return h.command(NWP_CMD_FLASH_PROGRAM, &r, sizeof r);
}

uint32_t erase(Host &h, uint32_t address, uint32_t length)
{
    NWP_FlashWriteRecord r = {address, length, 0};
    return h.command(NWP_CMD_FLASH_ERASE, &r, sizeof r);
}

uint32_t read(Host &h, uint32_t address, uint32_t length, Bytes *out)
{
    NWP_FlashReadRecord r = {address, length};
    return h.command(NWP_CMD_FLASH_READ, &r, sizeof r, out);
}

} // namespace

/* The FIPS-197 examples for AES-128 and AES-256 in ECB; CTR carries its
 * counter across 32-bit words; what the engine refuses. */
TEST(NwpCrypto, AesKnownAnswersAndRefusals)
{
    run_booted([](Host &h) {
        const Bytes pt = unhex("00112233445566778899aabbccddeeff");
        Bytes out;
        ASSERT_EQ(aes(h, 2, 0, unhex("000102030405060708090a0b0c0d0e0f"), 16, {}, pt, &out), NWP_STATUS_OK);
        EXPECT_EQ(out, unhex("69c4e0d86a7b0430d8cdb78070b4c55a"));
        const Bytes k256 = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        ASSERT_EQ(aes(h, 2, 0, k256, 32, {}, pt, &out), NWP_STATUS_OK);
        EXPECT_EQ(out, unhex("8ea2b7ca516745bfeafc49904b496089"));
        /* CTR over two blocks from a counter ending in ff..ff equals ECB of
         * the two counter values, XORed with zeros. */
        Bytes ctr = unhex("000000000000000000000000ffffffff"), zeros(32, 0), stream, b0, b1;
        ASSERT_EQ(aes(h, 3, 0, k256, 32, ctr, zeros, &stream), NWP_STATUS_OK);
        ASSERT_EQ(aes(h, 2, 0, k256, 32, {}, ctr, &b0), NWP_STATUS_OK);
        ASSERT_EQ(aes(h, 2, 0, k256, 32, {}, unhex("00000000000000000000000100000000"), &b1), NWP_STATUS_OK);
        b0.insert(b0.end(), b1.begin(), b1.end());
        EXPECT_EQ(stream, b0);

        EXPECT_EQ(aes(h, 2, 0, k256, 32, {}, Bytes(24, 0), &out), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(aes(h, 2, 0, k256, 20, {}, pt, &out), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(aes(h, 9, 0, k256, 32, {}, pt, &out), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(aes(h, 2, 0, k256, 32, {}, Bytes(1408, 0), &out), NWP_STATUS_INVALID_PARAMETER);
    });
}

/* One hardware key wraps one key one way, and its engine unwraps it; with
 * another hardware key (another device) the wrapped form differs and the
 * old one no longer yields the clear key's results. Padding and the
 * processor without wrapping. */
TEST(NwpCrypto, WrapIsPerHardwareKey)
{
    run_booted([](Host &h) {
        const Bytes key = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
        const Bytes pt = unhex("00112233445566778899aabbccddeeff");
        Bytes w1, w2, w3, out;
        ASSERT_EQ(wrap(h, key, 0, &w1), NWP_STATUS_OK);
        ASSERT_EQ(wrap(h, key, 0, &w2), NWP_STATUS_OK);
        EXPECT_EQ(w1.size(), 32u);
        EXPECT_EQ(w1, w2);
        EXPECT_NE(w1, key);
        ASSERT_EQ(aes(h, 2, 1, w1, 32, {}, pt, &out), NWP_STATUS_OK);
        EXPECT_EQ(out, unhex("8ea2b7ca516745bfeafc49904b496089"));

        vnwp::HardwareKey other = vnwp::crypto_hardware_key();
        other[31] ^= 1;
        vnwp::crypto_set_hardware_key(other);
        ASSERT_EQ(wrap(h, key, 0, &w3), NWP_STATUS_OK);
        EXPECT_NE(w3, w1);
        ASSERT_EQ(aes(h, 2, 1, w1, 32, {}, pt, &out), NWP_STATUS_OK);
        EXPECT_NE(out, unhex("8ea2b7ca516745bfeafc49904b496089"));
        vnwp::crypto_reset_hardware_key();

        /* The default hardware key is the device's: another built-in
         * address, another key. */
        vnwp::HardwareKey mine = vnwp::crypto_hardware_key();
        vnwp::WorldConfig w = vnwp::default_world();
        w.station_mac[5] ^= 1;
        vnwp::set_world(w);
        EXPECT_NE(vnwp::crypto_hardware_key(), mine);
        vnwp::set_world(vnwp::default_world());

        Bytes padded;
        ASSERT_EQ(wrap(h, Bytes(20, 7), 1, &padded), NWP_STATUS_OK);
        EXPECT_EQ(padded.size(), 32u);
        ASSERT_EQ(wrap(h, Bytes(33, 7), 1, &padded), NWP_STATUS_OK);
        EXPECT_EQ(padded.size(), 48u);
        EXPECT_EQ(wrap(h, Bytes(33, 7), 0, &padded), NWP_STATUS_INVALID_PARAMETER);
        vnwp::crypto_set_wrap_available(false);
        EXPECT_EQ(wrap(h, key, 0, &padded), NWP_STATUS_WRAP_NOT_AVAILABLE);
        vnwp::crypto_set_wrap_available(true);
    });
}

/* Signatures are deterministic DER; too little room, a scalar that is no
 * key and an unknown curve are refused. */
TEST(NwpCrypto, Signatures)
{
    run_booted([](Host &h) {
        const Bytes d = unhex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
        const std::string msg = "sample";
        auto sign = [&](const Bytes &key, uint8_t curve, uint8_t room, Bytes *out) {
            NWP_EcdsaRecord r = {};
            r.operation = 2;
            r.sha_mode = 1;
            r.curve_id = curve;
            r.private_key_length = (uint8_t)key.size();
            r.signature_capacity = room;
            r.message_length = (uint16_t)msg.size();
            r.message_addr = (uint32_t)(uintptr_t)msg.data();
            memcpy(r.private_key, key.data(), key.size());
            return h.command(NWP_CMD_ECDSA_SIGN, &r, sizeof r, out);
        };
        Bytes a, b;
        ASSERT_EQ(sign(d, 7, 80, &a), NWP_STATUS_OK);
        ASSERT_EQ(sign(d, 7, 80, &b), NWP_STATUS_OK);
        EXPECT_EQ(a, b);
        ASSERT_GE(a.size(), 8u);
        EXPECT_EQ(a[0], 0x30);
        EXPECT_EQ(a[1] + 2u, a.size()) << "one DER SEQUENCE";
        /* RFC 6979's P-256 example for "sample" with SHA-256: r. */
        const Bytes r = unhex("efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716");
        EXPECT_NE(std::search(a.begin(), a.end(), r.begin(), r.end()), a.end()) << "deterministic nonce";
        EXPECT_EQ(sign(d, 7, 8, &b), NWP_STATUS_WOULD_OVERFLOW);
        EXPECT_EQ(sign(Bytes(32, 0), 7, 80, &b), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(sign(d, 9, 80, &b), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(sign(Bytes(28, 1), 7, 80, &b), NWP_STATUS_INVALID_PARAMETER) << "a P-224 length on P-256";
    });
}

/* Random draws of the asked length that differ from draw to draw; an
 * injected repeat puts a word right after itself; the programmed key is
 * kept. */
TEST(NwpCrypto, RandomDraws)
{
    run_booted([](Host &h) {
        uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        ASSERT_EQ(h.command(NWP_CMD_TRNG_KEY, key, sizeof key), NWP_STATUS_OK);
        EXPECT_EQ(memcmp(vnwp::crypto_trng_key().data(), key, 16), 0);
        EXPECT_EQ(h.command(NWP_CMD_TRNG_ENTROPY, nullptr, 0), NWP_STATUS_OK);
        uint32_t n = 100;
        Bytes a, b;
        ASSERT_EQ(h.command(NWP_CMD_TRNG_RANDOM, &n, sizeof n, &a), NWP_STATUS_OK);
        ASSERT_EQ(h.command(NWP_CMD_TRNG_RANDOM, &n, sizeof n, &b), NWP_STATUS_OK);
        EXPECT_EQ(a.size(), 100u);
        EXPECT_NE(a, b);
        vnwp::crypto_repeat_random_words(1);
        ASSERT_EQ(h.command(NWP_CMD_TRNG_RANDOM, &n, sizeof n, &a), NWP_STATUS_OK);
        EXPECT_EQ(memcmp(a.data(), a.data() + 4, 4), 0);
        n = NWP_TRNG_MAX + 1;
        EXPECT_EQ(h.command(NWP_CMD_TRNG_RANDOM, &n, sizeof n, &a), NWP_STATUS_INVALID_PARAMETER);
        n = 0;
        EXPECT_EQ(h.command(NWP_CMD_TRNG_RANDOM, &n, sizeof n, &a), NWP_STATUS_INVALID_PARAMETER);
    });
}

/* Programming ANDs, an erase covers whole sectors, what is refused changes
 * nothing; the contents outlive a power-on and go to and come from an
 * image file of exactly the region's size. */
TEST(NwpCommonFlash, RulesPowerOnsAndImage)
{
    vnwp::common_flash_erase_all();
    run_booted([](Host &h) {
        Bytes out;
        ASSERT_EQ(read(h, 0, 16, &out), NWP_STATUS_OK);
        EXPECT_EQ(out, Bytes(16, 0xFF)) << "erased reads 0xFF";
        ASSERT_EQ(program(h, 0x0FFE, {0xF0, 0x0F, 0x55, 0xAA}), NWP_STATUS_OK);
        ASSERT_EQ(program(h, 0x0FFE, {0xFF, 0x00, 0x0F, 0xFF}), NWP_STATUS_OK);
        ASSERT_EQ(read(h, 0x0FFE, 4, &out), NWP_STATUS_OK);
        EXPECT_EQ(out, (Bytes {0xF0, 0x00, 0x05, 0xAA})) << "programming only clears bits";
        ASSERT_EQ(erase(h, 0x1000, 1), NWP_STATUS_OK);
        ASSERT_EQ(read(h, 0x0FFE, 4, &out), NWP_STATUS_OK);
        EXPECT_EQ(out, (Bytes {0xF0, 0x00, 0xFF, 0xFF})) << "the sector 0x1000 only";
        Bytes before = vnwp::common_flash_contents();
        EXPECT_EQ(program(h, 0x100, {}), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(program(h, 0x4FFF, {1, 2}), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(erase(h, 0x5000, 1), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(erase(h, 0, 0), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(read(h, 0, NWP_FLASH_READ_MAX + 1, &out), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(read(h, 0x4FFF, 2, &out), NWP_STATUS_INVALID_PARAMETER);
        EXPECT_EQ(vnwp::common_flash_contents(), before) << "refused commands change nothing";
        ASSERT_EQ(program(h, 0x4FFF, {0x42}), NWP_STATUS_OK);
    });
    Bytes kept = vnwp::common_flash_contents();
    EXPECT_EQ(kept[0x4FFF], 0x42);
    /* A power-on keeps the contents. */
    run_booted([&](Host &h) {
        Bytes out;
        ASSERT_EQ(read(h, 0x0FFE, 2, &out), NWP_STATUS_OK);
        EXPECT_EQ(out, (Bytes {0xF0, 0x00}));
    });
    EXPECT_EQ(vnwp::common_flash_contents(), kept);

    std::string file = ::testing::TempDir() + "nwp_common_flash_test.bin";
    ASSERT_TRUE(vnwp::common_flash_save(file));
    vnwp::common_flash_erase_all();
    ASSERT_TRUE(vnwp::common_flash_load(file));
    EXPECT_EQ(vnwp::common_flash_contents(), kept);
    FILE *f = fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("short", f);
    fclose(f);
    EXPECT_FALSE(vnwp::common_flash_load(file));
    EXPECT_EQ(vnwp::common_flash_contents(), kept) << "a wrong-sized image is not taken";
    remove(file.c_str());
    vnwp::common_flash_erase_all();
}
