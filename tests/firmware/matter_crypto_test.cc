/* The Matter stack's crypto layer against public test vectors (SHA-256,
 * HMAC, HKDF, AES-CCM, ECDSA, ECDH, the SPAKE2+ points) and against
 * independent reckonings: PBKDF2 and the SPAKE2+ arithmetic against
 * Python's standard library on plain integers (the oracle script beside the test support), signatures
 * and certificate signing requests against OpenSSL. The argument rules
 * (tag lengths, salt sizes, empty HKDF info, short buffers) and the wiping
 * of key material are checked with them. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "crypto/CHIPCryptoPAL.h"
#include "firmware_test.h"
#include "matter_js_oracle.h"
#include "host_tools.h"
#include "sl_mbedtls.h"
#include "uECC.h"
#include "vetu_hal_random.h"

using namespace chip;
using namespace chip::Crypto;
using fwtest::Bytes;
using fwtest::hex;
using fwtest::log;
using fwtest::unhex;

namespace {

// Adapts the board's random fill to the callback signature uECC expects. uECC reads the result as
// a success flag, 1 for filled and 0 for failed, so the constant 1 reports success after each
// fill.
int board_rng(uint8_t *dest, unsigned size)
{
    vetu_hal_random_fill_buf(dest, size);
    return 1;
}

/* Runs `body` on an "Init" with room for the library's deepest calls, the
 * random source and the small P-256 library's RNG set up. */
void run_crypto(std::function<void()> body)
{
    // run_body receives a boot function that takes just the body, so this lambda fixes boot_core's
    // second argument. The test bodies capture locals by reference, and the tests read those
    // locals once run_crypto has returned.
    fwtest::run_body([](std::function<void()> b) { fwtest::boot_core(std::move(b), 16384); },
                     [&] {
                         sl_mbedtls_init();
                         // The random source has to be up before a body makes a key, because
                         // board_rng draws from it as soon as uECC asks for bytes.
                         vetu_hal_random_init();
                         uECC_set_rng(board_rng);
                         // An ASSERT that fails in here returns from the body lambda alone. The
                         // test function goes on after run_crypto, so code there that needs the
                         // body's results has to check for them itself.
                         body();
                     },
                     600000);
}

// Copies the characters without a terminating zero, so bytes("abc") has size 3 and the lengths
// match those in the published vectors.
Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes repeat(uint8_t b, size_t n) { return Bytes(n, b); }
// Half open: `from` is included and `to` is not, so range(0xc0, 0xd0) gives 16 bytes. With `to` a
// byte as well, 0xff cannot be reached. The wider loop counter avoids wrapping at 256.
Bytes range(uint8_t from, uint8_t to)
{
    Bytes b;
    for (unsigned v = from; v < to; v++) b.push_back((uint8_t)v);
    return b;
}

/* The Python oracle's answer to `args`, one line. */
std::string oracle(const std::string &args) { return mattertest::matter_oracle(args); }

// Splits on spaces and drops empty pieces, so a double space yields no empty word: "a  b" finds an
// empty piece at index 2, skips it and returns "a" and "b". A newline is not a separator and would
// stay in its word.
std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        // The last word has no space after it, so it ends at the end of the line. `at` then
        // becomes size + 1, which ends the loop.
        if (end == std::string::npos) end = line.size();
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// One-shot digest used as the reference for the streaming checks. It returns a value, so it uses
// EXPECT: gtest's ASSERT macros work just in functions returning void.
Bytes sha256(const Bytes &data)
{
    Bytes out(32);
    EXPECT_EQ(Hash_SHA256(data.data(), data.size(), out.data()), CHIP_NO_ERROR);
    return out;
}

TEST(MatterCrypto, Sha256OneShotAndStreamWithDigestMidway)
{
    // 56 characters long. SHA-256 padding adds at least 9 bytes, and 56 + 9 = 65 exceeds one
    // 64-byte block, so this input runs into a second block. Its first three letters are "abc",
    // which the midway digest below relies on.
    const std::string kLong = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    run_crypto([&] {
        EXPECT_EQ(hex(sha256(bytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        EXPECT_EQ(hex(sha256(bytes(kLong))), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        uint8_t out[32];
        // A null pointer is refused even with length 0, so a caller cannot hash "nothing" this
        // way.
        EXPECT_EQ(Hash_SHA256(nullptr, 0, out), CHIP_ERROR_INVALID_ARGUMENT);

        Hash_SHA256_stream stream;
        ASSERT_EQ(stream.Begin(), CHIP_NO_ERROR);
        Bytes all = bytes(kLong);
        ASSERT_EQ(stream.AddData(ByteSpan(all.data(), 3)), CHIP_NO_ERROR);
        // Larger than a digest, so the size check after GetDigest shows that the span is cut down
        // from 40 to the 32 bytes written.
        uint8_t digest[40];
        MutableByteSpan span(digest);
        ASSERT_EQ(stream.GetDigest(span), CHIP_NO_ERROR);
        EXPECT_EQ(span.size(), 32u);
        // Three bytes are in the stream so far, so the midway digest has to equal that of "abc" on
        // its own.
        EXPECT_EQ(hex(Bytes(digest, digest + 32)), hex(sha256(bytes("abc"))));
        uint8_t small[31];
        MutableByteSpan short_span(small);
        // One byte short is refused by both GetDigest and Finish. Neither refusal may disturb the
        // running hash: the remaining 53 bytes are added afterwards, and the final digest still
        // has to match the one-shot result over all 56.
        EXPECT_EQ(stream.GetDigest(short_span), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(stream.Finish(short_span), CHIP_ERROR_BUFFER_TOO_SMALL);
        ASSERT_EQ(stream.AddData(ByteSpan(all.data() + 3, all.size() - 3)), CHIP_NO_ERROR);
        MutableByteSpan end(digest);
        ASSERT_EQ(stream.Finish(end), CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(digest, digest + 32)), hex(sha256(all)));
    });
}

TEST(MatterCrypto, HmacAgainstRfc4231AndItsArgumentRules)
{
    struct Case {
        Bytes key, data;
        const char *mac;
    };
    // The key lengths are 20, 4, 20 and 131 bytes. HMAC-SHA256 pads a key up to its 64-byte block
    // and first hashes a longer one, so the 131-byte key takes the other path.
    const std::vector<Case> cases = {
        {repeat(0x0b, 20), bytes("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {bytes("Jefe"), bytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {repeat(0xaa, 20), repeat(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {repeat(0xaa, 131), bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    run_crypto([&] {
        for (const Case &c : cases) {
            uint8_t out[32];
            ASSERT_EQ(HMAC_SHA256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out, sizeof(out)),
                      CHIP_NO_ERROR);
            EXPECT_EQ(hex(Bytes(out, out + 32)), c.mac);
        }
        uint8_t out[32];
        const Bytes &k = cases[0].key, &m = cases[0].data;
        // The plain HMAC reports a 31-byte output as an invalid argument, while the SPAKE2+ hook
        // below reports the same shortage as a buffer too small. Empty keys, empty messages and a
        // null key are argument errors too.
        EXPECT_EQ(HMAC_SHA256(k.data(), k.size(), m.data(), m.size(), out, 31), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(HMAC_SHA256(k.data(), 0, m.data(), m.size(), out, 32), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(HMAC_SHA256(k.data(), k.size(), m.data(), 0, out, 32), CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(HMAC_SHA256(nullptr, k.size(), m.data(), m.size(), out, 32), CHIP_ERROR_INVALID_ARGUMENT);

        /* The SPAKE2+ MAC hooks: the span rule, and a one-bit change refused. */
        Spake2p_P256_SHA256_HKDF_HMAC spake;
        // One byte more than a MAC. A span over 31 of these bytes has to fail, and one over all 33
        // has to come back as 32.
        uint8_t mac[33];
        MutableByteSpan short_span(mac, 31);
        EXPECT_EQ(spake.Mac(k.data(), k.size(), m.data(), m.size(), short_span), CHIP_ERROR_BUFFER_TOO_SMALL);
        MutableByteSpan span(mac);
        ASSERT_EQ(spake.Mac(k.data(), k.size(), m.data(), m.size(), span), CHIP_NO_ERROR);
        EXPECT_EQ(span.size(), 32u);
        EXPECT_EQ(hex(Bytes(mac, mac + 32)), cases[0].mac);
        // Two kinds of refusal are told apart from here on: a MAC of the wrong length is an
        // argument error, while one of the right length with wrong content is an internal error.
        EXPECT_EQ(spake.MacVerify(k.data(), k.size(), mac, 32, m.data(), m.size()), CHIP_NO_ERROR);
        EXPECT_EQ(spake.MacVerify(k.data(), k.size(), mac, 31, m.data(), m.size()), CHIP_ERROR_INVALID_ARGUMENT);
        // Flips the lowest bit of the last byte, so a comparison that stopped before byte 31 would
        // still accept the MAC.
        mac[31] ^= 1;
        EXPECT_EQ(spake.MacVerify(k.data(), k.size(), mac, 32, m.data(), m.size()), CHIP_ERROR_INTERNAL);
    });
}

TEST(MatterCrypto, HkdfAgainstRfc5869EmptySaltAllowedEmptyInfoRefused)
{
    run_crypto([] {
        // RFC 5869's first case: 22 bytes of key material, a 13-byte salt (0x00 to 0x0c) and 10
        // bytes of info (0xf0 to 0xf9).
        Bytes ikm = repeat(0x0b, 22), salt = range(0, 13), info = range(0xf0, 0xfa);
        uint8_t okm[42];
        // 42 bytes need two rounds of the expand step: 32 from the first block and 10 from the
        // second, so the chaining between blocks is covered as well.
        ASSERT_EQ(HKDF_SHA256(ikm.data(), ikm.size(), salt.data(), salt.size(), info.data(), info.size(), okm, 42),
                  CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(okm, okm + 42)),
                  "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
        /* No salt (null or not): HMAC with a zero key of hash length. */
        const char *kNoSalt = "abbafb13f5c1bc489d4203135817956dd521b39e3bd61d1cc85cef884d1f8e2e2ca9c19f23df620dd394";
        // Both rounds pass a salt length of 0, once with a null pointer and once with a real one.
        // The length decides, so the two outputs must be equal.
        for (const uint8_t *s : {(const uint8_t *)nullptr, (const uint8_t *)salt.data()}) {
            // Cleared so that the second round cannot pass on the bytes the first one left behind.
            memset(okm, 0, sizeof(okm));
            ASSERT_EQ(HKDF_SHA256(ikm.data(), ikm.size(), s, 0, info.data(), info.size(), okm, 42), CHIP_NO_ERROR);
            EXPECT_EQ(hex(Bytes(okm, okm + 42)), kNoSalt);
        }
        /* RFC 5869 case 3 has an empty info, which this layer refuses. */
        EXPECT_EQ(HKDF_SHA256(ikm.data(), ikm.size(), nullptr, 0, info.data(), 0, okm, 42),
                  CHIP_ERROR_INVALID_ARGUMENT);
        // A null salt is accepted with length 0, as above, but not with length 5, where it would
        // promise bytes that are not there. Empty key material and an empty output are refused
        // next.
        EXPECT_EQ(HKDF_SHA256(ikm.data(), ikm.size(), nullptr, 5, info.data(), info.size(), okm, 42),
                  CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(HKDF_SHA256(ikm.data(), 0, nullptr, 0, info.data(), info.size(), okm, 42),
                  CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(HKDF_SHA256(ikm.data(), ikm.size(), nullptr, 0, info.data(), info.size(), okm, 0),
                  CHIP_ERROR_INVALID_ARGUMENT);
    });
}

TEST(MatterCrypto, Pbkdf2EqualsTheOracleAndKeepsTheSaltSizeRule)
{
    // The salt goes to the oracle in hex because its command line is split on spaces and the salt
    // contains two. This line is later checked just for being non-empty.
    const std::string line = oracle("verifier 20202021 " + hex(bytes("SPAKE2P Key Salt")) + " 1000");
    /* The oracle derives w0 and w1; PBKDF2's raw output is checked through
     * them in the SPAKE2+ test, and here directly against Python. */
    fwtest::Shell raw = fwtest::shell("python3 -c \"import hashlib;print(hashlib.pbkdf2_hmac('sha256',"
                                      "(20202021).to_bytes(4,'little'),b'SPAKE2P Key Salt',1000,80).hex())\"");
    // Without a working Python there is no expected value, so the test ends here before anything
    // is compared.
    ASSERT_EQ(raw.status, 0);
    // 80 bytes make 160 hex digits. The cut drops the newline that Python's print adds.
    const std::string expected = raw.output.substr(0, 160);
    ASSERT_FALSE(line.empty());
    run_crypto([&] {
        // Passed to PBKDF2 as its four bytes in memory. 20202021 is 0x01344225, so a little-endian
        // machine supplies 25 42 34 01, the same order as to_bytes(4, 'little') in the Python
        // call.
        uint32_t passcode = 20202021;
        Bytes salt = bytes("SPAKE2P Key Salt"), out(80);
        ASSERT_EQ(PBKDF2_SHA256((const uint8_t *)&passcode, 4, salt.data(), salt.size(), 1000, 80, out.data()),
                  CHIP_NO_ERROR);
        EXPECT_EQ(hex(out), expected);
        struct SizeCase {
            size_t salt;
            CHIP_ERROR result;
        };
        // One buffer serves the four cases, each taking a prefix of it. The limits are 16 and 32
        // with both ends included: 15 and 33 fail. The vector's own salt, at 16 characters, sits
        // on the lower limit.
        Bytes long_salt(33, 0x5a);
        for (SizeCase c : {SizeCase {15, CHIP_ERROR_INVALID_ARGUMENT}, SizeCase {16, CHIP_NO_ERROR},
                           SizeCase {32, CHIP_NO_ERROR}, SizeCase {33, CHIP_ERROR_INVALID_ARGUMENT}})
            EXPECT_EQ(PBKDF2_SHA256((const uint8_t *)&passcode, 4, long_salt.data(), c.salt, 2, 32, out.data()),
                      c.result)
                << c.salt;
        // An empty password is refused, and so is a request for zero output bytes below it. The
        // salt length stays at a valid 16 in both calls, so the salt rule cannot be the cause.
        EXPECT_EQ(PBKDF2_SHA256((const uint8_t *)&passcode, 0, salt.data(), 16, 2, 32, out.data()),
                  CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(PBKDF2_SHA256((const uint8_t *)&passcode, 4, salt.data(), 16, 2, 0, out.data()),
                  CHIP_ERROR_INVALID_ARGUMENT);
    });
}

TEST(MatterCrypto, AesCcmAgainstRfc3610WithTheTagLengthRule)
{
    run_crypto([] {
        /* RFC 3610 packet vector #1: 8-byte tag, 13-byte nonce, 8 bytes of
         * header. */
        Bytes key = range(0xc0, 0xd0), nonce = unhex("00000003020100a0a1a2a3a4a5"), aad = range(0, 8),
              plain = range(8, 0x1f);
        // CCM leaves the ciphertext as long as the plaintext, 23 bytes here. The tag is stored
        // apart, and its buffer has room for the longest tag used below, 16 bytes.
        Bytes cipher(plain.size()), tag(16), back(plain.size());
        ASSERT_EQ(AES_CCM_encrypt(plain.data(), plain.size(), aad.data(), aad.size(), key.data(), 16, nonce.data(),
                                  nonce.size(), cipher.data(), tag.data(), 8),
                  CHIP_NO_ERROR);
        // The published packet ends with the ciphertext followed by the tag, so the two are
        // joined: 23 + 8 = 31 bytes, or 62 hex digits. The rest of the 16-byte tag buffer is left
        // out.
        EXPECT_EQ(hex(cipher) + hex(Bytes(tag.begin(), tag.begin() + 8)),
                  "588c979a61c663d2f066d0c2c0f989806d5f6b61dac38417e8d12cfdf926e0");
        ASSERT_EQ(AES_CCM_decrypt(cipher.data(), cipher.size(), aad.data(), aad.size(), tag.data(), 8, key.data(), 16,
                                  nonce.data(), nonce.size(), back.data()),
                  CHIP_NO_ERROR);
        EXPECT_EQ(back, plain);
        // Index 0 changes the first ciphertext byte. Index 23 + 3 = 26 lies past the ciphertext
        // and so changes tag byte 3. Either change has to make decryption fail.
        for (size_t at : {(size_t)0, cipher.size() + 3}) {
            // Fresh copies in each round keep the two changes apart and leave the originals whole.
            Bytes c = cipher, t = tag;
            if (at < c.size())
                c[at] ^= 1;
            else
                t[at - c.size()] ^= 1;
            EXPECT_EQ(AES_CCM_decrypt(c.data(), c.size(), aad.data(), aad.size(), t.data(), 8, key.data(), 16,
                                      nonce.data(), nonce.size(), back.data()),
                      CHIP_ERROR_INTERNAL);
        }
        /* Tags of 12 and 16 round-trip; 4, 6, 10 and 14 are refused. */
        for (size_t t : {(size_t)12, (size_t)16}) {
            // CCM mixes the tag length into the first block it authenticates, so a 12-byte tag is
            // not the start of the 16-byte one. Each length therefore needs its own encryption
            // before it can be decrypted.
            ASSERT_EQ(AES_CCM_encrypt(plain.data(), plain.size(), aad.data(), aad.size(), key.data(), 16, nonce.data(),
                                      nonce.size(), cipher.data(), tag.data(), t),
                      CHIP_NO_ERROR);
            EXPECT_EQ(AES_CCM_decrypt(cipher.data(), cipher.size(), aad.data(), aad.size(), tag.data(), t, key.data(),
                                      16, nonce.data(), nonce.size(), back.data()),
                      CHIP_NO_ERROR);
            EXPECT_EQ(back, plain);
        }
        // General CCM permits these even lengths as well. The refusal is this layer's narrower
        // rule, under which 8, 12 and 16 pass.
        for (size_t t : {(size_t)4, (size_t)6, (size_t)10, (size_t)14})
            EXPECT_EQ(AES_CCM_encrypt(plain.data(), plain.size(), aad.data(), aad.size(), key.data(), 16, nonce.data(),
                                      nonce.size(), cipher.data(), tag.data(), t),
                      CHIP_ERROR_INVALID_ARGUMENT)
                << t;
        // A null header pointer with a length of 4 is a contradiction and is refused. The next
        // call shows that a nonce of length 0 is refused too.
        EXPECT_EQ(AES_CCM_encrypt(plain.data(), plain.size(), nullptr, 4, key.data(), 16, nonce.data(), nonce.size(),
                                  cipher.data(), tag.data(), 16),
                  CHIP_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(AES_CCM_encrypt(plain.data(), plain.size(), aad.data(), aad.size(), key.data(), 16, nonce.data(), 0,
                                  cipher.data(), tag.data(), 16),
                  CHIP_ERROR_INVALID_ARGUMENT);
        /* No plaintext: only the tag. */
        EXPECT_EQ(AES_CCM_encrypt(nullptr, 0, aad.data(), aad.size(), key.data(), 16, nonce.data(), nonce.size(),
                                  nullptr, tag.data(), 16),
                  CHIP_NO_ERROR);
    });
}

/* RFC 6979 A.2.5's key. */
const char *kRfc6979Private = "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";
// An uncompressed point: the marker 04, then 32 bytes of x and 32 of y, 65 bytes in all.
const char *kRfc6979Public = "0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
                             "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299";

// Builds the form P256Keypair::Deserialize takes: the 65-byte public key first, the 32-byte
// private key after it, 97 bytes together.
Bytes serialized(const char *pub, const char *priv) { return unhex(std::string(pub) + priv); }

TEST(MatterCrypto, EcdsaVerifiesRfc6979AndSignsWhatOpensslAccepts)
{
    // The second half of the test runs the openssl command, so without it the whole test is
    // skipped, including the checks that need no tool.
    if (!fwtest::have_openssl()) GTEST_SKIP() << "openssl is not installed";
    fwtest::TempDir dir("matter_crypto");
    // Declared outside the body to carry its results to the OpenSSL checks, which run on the host
    // after run_crypto has returned.
    Bytes signature, csr;
    Bytes pub;
    run_crypto([&] {
        P256Keypair pair;
        Bytes in = serialized(kRfc6979Public, kRfc6979Private);
        ASSERT_EQ(pair.Deserialize(in.data(), in.size()), CHIP_NO_ERROR);
        // A raw signature: r and s as 32 bytes each, without DER framing. The 64 passed below is
        // this fixed size.
        Bytes sig = unhex("efd48b2aacb6a8fd1140dd9cd45e81d69d2c877b56aaf991c34d0ea84eaf3716"
                          "f7cb1c942d657c41d436c7a1b6e29f65f3e900dbb9aff4064dc4ab2f843acda8");
        Bytes msg = bytes("sample");
        EXPECT_EQ(pair.Pubkey().ECDSA_validate_msg_signature(msg.data(), msg.size(), sig.data(), 64), CHIP_NO_ERROR);
        // One letter differs from the signed message, so the inputs are well formed and the answer
        // is an invalid signature. A signature of 63 bytes or a digest of 31 is instead turned
        // down as a wrong argument.
        Bytes other = bytes("samplf");
        EXPECT_EQ(pair.Pubkey().ECDSA_validate_msg_signature(other.data(), other.size(), sig.data(), 64),
                  CHIP_ERROR_INVALID_SIGNATURE);
        EXPECT_EQ(pair.Pubkey().ECDSA_validate_msg_signature(msg.data(), msg.size(), sig.data(), 63),
                  CHIP_ERROR_INVALID_ARGUMENT);
        Bytes digest = sha256(msg);
        EXPECT_EQ(pair.Pubkey().ECDSA_validate_hash_signature(digest.data(), 31, sig.data(), 64),
                  CHIP_ERROR_INVALID_ARGUMENT);

        /* A fresh key: its signature verifies here and, below, in OpenSSL. */
        P256Keypair fresh;
        ASSERT_EQ(fresh.Initialize(ECPKeyTarget::ECDSA), CHIP_NO_ERROR);
        Bytes text = bytes("a message from the device");
        // The signing call gets a bare pointer and no size, so the 64 bytes must exist before it
        // writes.
        signature.resize(64);
        ASSERT_EQ(fresh.ECDSA_sign_msg(text.data(), text.size(), signature.data()), CHIP_NO_ERROR);
        EXPECT_EQ(fresh.Pubkey().ECDSA_validate_msg_signature(text.data(), text.size(), signature.data(), 64),
                  CHIP_NO_ERROR);
        EXPECT_EQ(fresh.ECDSA_sign_msg(text.data(), 0, signature.data()), CHIP_ERROR_INVALID_ARGUMENT);
        // Copied out because the key pair ends with this body, while OpenSSL needs the public key
        // afterwards.
        pub.assign(fresh.Pubkey().ConstBytes(), fresh.Pubkey().ConstBytes() + 65);
        uint8_t buf[300];
        // Goes in as the capacity of the buffer and comes back as the number of bytes written,
        // which the next copy uses.
        size_t length = sizeof(buf);
        ASSERT_EQ(fresh.NewCertificateSigningRequest(buf, length), CHIP_NO_ERROR);
        csr.assign(buf, buf + length);
        size_t tiny = 50;
        EXPECT_EQ(fresh.NewCertificateSigningRequest(buf, tiny), CHIP_ERROR_BUFFER_TOO_SMALL);
        // A refused request sets the length to 0, so a caller that ignores the error does not take
        // 50 bytes for a result.
        EXPECT_EQ(tiny, 0u);
    });
    // Stops here if the body gave up early. The request is the last of the three results to be
    // filled, so its presence shows that the public key and the signature are there as well.
    ASSERT_EQ(csr.size() > 100, true);
    /* The public key as SubjectPublicKeyInfo, the signature as DER. */
    Bytes spki = unhex("3059301306072a8648ce3d020106082a8648ce3d030107034200");
    // The fixed header has 26 bytes and the point 65, together 91. That agrees with the header's
    // outer length 0x59 = 89, which leaves out its own two bytes, and with 0x42 = 66, the point
    // plus one byte for the unused bits.
    spki.insert(spki.end(), pub.begin(), pub.end());
    dir.write("pub.der", spki);
    // Turns a 32-byte big-endian number into a DER INTEGER, which must be as short as possible and
    // is signed. Leading zeros go, but the last byte always stays, so zero still has one byte. A
    // number starting 00 7f loses one byte and begins 02 1f 7f.
    auto der_int = [](const Bytes &v) {
        size_t skip = 0;
        while (skip < 31 && v[skip] == 0) skip++;
        Bytes out = {0x02};
        // A first byte of 0x80 or more would read as negative, so a zero goes in front. A number
        // starting with 80 gets the length 32 - 0 + 1 = 33 and begins 02 21 00 80.
        bool pad = v[skip] & 0x80;
        out.push_back((uint8_t)(32 - skip + pad));
        if (pad) out.push_back(0);
        out.insert(out.end(), v.begin() + (long)skip, v.end());
        return out;
    };
    Bytes r = der_int(Bytes(signature.begin(), signature.begin() + 32)),
          s = der_int(Bytes(signature.begin() + 32, signature.end()));
    // One length byte is enough: each integer takes at most 2 + 33 = 35 bytes, so the sum is at
    // most 70, below the 128 where DER needs the long form.
    Bytes der = {0x30, (uint8_t)(r.size() + s.size())};
    der.insert(der.end(), r.begin(), r.end());
    der.insert(der.end(), s.begin(), s.end());
    dir.write("sig.der", der);
    dir.write("msg", bytes("a message from the device"));
    dir.write("csr.der", csr);
    // OpenSSL hashes the message itself, so the exit status covers the device's hashing as well as
    // its signature.
    fwtest::Shell verify = fwtest::shell("openssl dgst -sha256 -keyform DER -verify '" + dir.file("pub.der") +
                                         "' -signature '" + dir.file("sig.der") + "' '" + dir.file("msg") + "'");
    EXPECT_EQ(verify.status, 0) << verify.output;
    // With -verify, OpenSSL checks the request's signature against the public key inside it. The
    // subject it prints has to contain the text looked for below.
    fwtest::Shell req =
        fwtest::shell("openssl req -inform DER -in '" + dir.file("csr.der") + "' -verify -noout -subject");
    EXPECT_EQ(req.status, 0) << req.output;
    EXPECT_NE(req.output.find("CSA"), std::string::npos) << req.output;
    // Takes the public key out of the request and compares it with the one built above.
    // Verification alone would not show this, as a request signed with some other key would also
    // be consistent in itself.
    fwtest::Shell key = fwtest::shell("openssl req -inform DER -in '" + dir.file("csr.der") +
                                      "' -noout -pubkey | openssl pkey -pubin -outform DER | xxd -p | tr -d '\\n'");
    EXPECT_EQ(key.output, hex(spki));
}

TEST(MatterCrypto, EcdhAgainstRfc5903AndAPointOffTheCurveRefused)
{
    run_crypto([] {
        // The initiator's public and private key, joined for Deserialize. Of the responder just
        // the public half is needed.
        Bytes i = serialized("04dad0b65394221cf9b051e1feca5787d098dfe637fc90b9ef945d0c3772581180"
                             "5271a0461cdb8252d61f1c456fa3e59ab1f45b33accf5f58389e0577b8990bb3",
                             "c88f01f510d9ac3f70a292daa2316de544e9aab8afe84049c62a9c57862d1433");
        Bytes r_pub = unhex("04d12dfb5289c8d4f81208b70270398c342296970a0bccb74c736fc7554494bf63"
                            "56fbf3ca366cc23e8157854c13c58d6aac23f046ada30f8353e74f33039872ab");
        P256Keypair pair;
        ASSERT_EQ(pair.Deserialize(i.data(), i.size()), CHIP_NO_ERROR);
        // Kept as a plain array because it is used twice: as the valid remote key, and later with
        // one bit changed.
        uint8_t raw[65];
        memcpy(raw, r_pub.data(), 65);
        P256PublicKey remote(raw);
        uint8_t secret[32];
        ASSERT_EQ(pair.ECDH_derive_secret(remote, secret), CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(secret, secret + 32)), "d683aa5c5e0206d4840bc4518a2b15ae456b0590391c4265bf54db0984513246");
        // The shared secret is the 32-byte x coordinate, so asking for 33 bytes is refused.
        EXPECT_EQ(pair.ECDH_derive_secret(remote, secret, 33), CHIP_ERROR_INVALID_ARGUMENT);
        // Changes the lowest bit of y. For a given x just y and p - y lie on the curve, and the
        // changed value is neither here.
        raw[64] ^= 1;
        P256PublicKey off_curve(raw);
        // Building the key object from these bytes gives no error; the refusal comes from the
        // derivation. Its cause is written to the log, where the next line looks for it.
        EXPECT_EQ(pair.ECDH_derive_secret(off_curve, secret), CHIP_ERROR_INTERNAL);
        EXPECT_NE(log().find("mbedTLS error: "), std::string::npos);
    });
}

TEST(MatterCrypto, KeypairSerialisesAndRefusesWhenNotInitialised)
{
    run_crypto([] {
        // Left without Initialize or Deserialize. Both private-key operations must name that as
        // the cause, even for the derivation, whose remote key is equally unset.
        P256Keypair never;
        uint8_t sig[64], secret[32];
        Bytes msg = bytes("m");
        EXPECT_EQ(never.ECDSA_sign_msg(msg.data(), 1, sig), CHIP_ERROR_KEYPAIR_NOT_INITIALIZED);
        EXPECT_EQ(never.ECDH_derive_secret(never.Pubkey(), secret), CHIP_ERROR_KEYPAIR_NOT_INITIALIZED);

        P256Keypair a;
        ASSERT_EQ(a.Initialize(ECPKeyTarget::ECDH), CHIP_NO_ERROR);
        EXPECT_EQ(a.Pubkey().ConstBytes()[0], 0x04);
        // 97 = 65 public + 32 private. One byte less is refused when writing, as a buffer too
        // small, and when reading, as an invalid argument.
        uint8_t ser[97];
        EXPECT_EQ(a.Serialize(ser, 96), CHIP_ERROR_BUFFER_TOO_SMALL);
        ASSERT_EQ(a.Serialize(ser, sizeof(ser)), CHIP_NO_ERROR);
        EXPECT_EQ(memcmp(ser, a.Pubkey().ConstBytes(), 65), 0);
        P256Keypair b;
        EXPECT_EQ(b.Deserialize(ser, 96), CHIP_ERROR_INVALID_ARGUMENT);
        // The refused input must not leave the pair half loaded. The same object then accepts the
        // full 97 bytes.
        EXPECT_FALSE(b.Initialized());
        ASSERT_EQ(b.Deserialize(ser, 97), CHIP_NO_ERROR);
        EXPECT_TRUE(b.Initialized());
        EXPECT_EQ(memcmp(b.Pubkey().ConstBytes(), a.Pubkey().ConstBytes(), 65), 0);
        /* Both halves derive the same secret with a third key. */
        P256Keypair c;
        ASSERT_EQ(c.Initialize(ECPKeyTarget::ECDH), CHIP_NO_ERROR);
        uint8_t s1[32], s2[32];
        // b was loaded from a's bytes, so b with c's public key and c with a's public key must
        // meet at the same secret. This also proves the private half, which the comparison of
        // public keys above does not reach.
        ASSERT_EQ(b.ECDH_derive_secret(c.Pubkey(), s1), CHIP_NO_ERROR);
        ASSERT_EQ(c.ECDH_derive_secret(a.Pubkey(), s2), CHIP_NO_ERROR);
        EXPECT_EQ(memcmp(s1, s2, 32), 0);
        /* Clear wipes the key material: afterwards it signs nothing. */
        b.Clear();
        EXPECT_FALSE(b.Initialized());
        EXPECT_EQ(b.ECDSA_sign_msg(msg.data(), 1, sig), CHIP_ERROR_KEYPAIR_NOT_INITIALIZED);
    });
}

/* The SPAKE2+ hooks against the oracle's plain-integer arithmetic: w0 and
 * w1 from the 40-byte halves of PBKDF2's output reduced whole, L = w1 G
 * (the verifier's second half), a P1 + b P2 with M and N, inversion, and the
 * curve check. */
TEST(MatterCrypto, Spake2pHooksEqualTheOracleWithWholeFortyByteReduction)
{
    const Bytes salt = bytes("SPAKE2P Key Salt");
    // Three words come back: w0, w1, and the verifier, which is w0 followed by the point L.
    std::vector<std::string> v = words(oracle("verifier 20202021 " + hex(salt) + " 1000"));
    ASSERT_EQ(v.size(), 3u);
    // The two fixed points of SPAKE2+ for P-256, uncompressed. M goes into the oracle's
    // calculation, and N is compared with the point the object holds.
    const std::string kM = "04886e2f97ace46e55ba9dd7242579f2993b64e16ef3dcab95afd497333d8fa12f"
                           "5ff355163e43ce224e0b0e65ff02ac8e5c7be09419c785e0ca547d55a12e2d20";
    const std::string kN = "04d8bbd6c639c62937b04d997f38c3770719c629d7014d49a24b4f98baa1292b49"
                           "07d60aa6bfade45008a636337f5168c64d9bd36034808cd564490b1e656edbe7";
    const std::string x = "8b0f3f383905cf3a3bb955ef8fb62e24849dd349a05ca79aafb18041d30cbdb6";
    // The expected share x G + w0 M, reckoned by the oracle from the w0 it derived itself, so a
    // wrong w0 or a wrong M in the code under test would show.
    const std::string X = oracle("addmul " + x + " G " + v[0] + " " + kM);
    const std::string L = oracle("mul " + v[1] + " G");
    /* A 40-byte value above n: the whole number counts, not its first 32 bytes. */
    const std::string wide = "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff0123456789abcdef";
    // The value is 32 bytes of ff followed by 8 more, so it equals (2^256 - 1) * 2^64 plus the low
    // part. Dropping those last 8 bytes before reducing would give a different remainder.
    const std::string wide_reduced = oracle("reduce " + wide);
    run_crypto([&] {
        Spake2p_P256_SHA256_HKDF_HMAC spake;
        ASSERT_EQ(spake.InitInternal(), CHIP_NO_ERROR);
        uint32_t passcode = 20202021;
        // Bytes 0 to 39 are the raw form of w0, bytes 40 to 79 that of w1. Both are longer than a
        // scalar and still have to be reduced modulo the group order.
        uint8_t ws[80];
        ASSERT_EQ(PBKDF2_SHA256((const uint8_t *)&passcode, 4, salt.data(), salt.size(), 1000, 80, ws), CHIP_NO_ERROR);

        uint8_t out[65];
        // Stays in the object's own w0 slot, which the point calculations below read again.
        ASSERT_EQ(spake.FELoad(ws, 40, spake.ScalarW0()), CHIP_NO_ERROR);
        ASSERT_EQ(spake.FEWrite(spake.ScalarW0(), out, 32), CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(out, out + 32)), v[0]);
        uint8_t l[65];
        size_t l_len = sizeof(l);
        // ComputeL takes the unreduced 40 bytes and does the reduction itself. The length goes in
        // as the capacity and comes back as the point's 65 bytes.
        ASSERT_EQ(spake.ComputeL(l, &l_len, ws + 40, 40), CHIP_NO_ERROR);
        EXPECT_EQ(l_len, 65u);
        EXPECT_EQ(hex(Bytes(l, l + 65)), L);
        EXPECT_EQ(v[0] + hex(Bytes(l, l + 65)), v[2]);

        Bytes w = unhex(wide);
        // Scalars are held as 8 words of 32 bits. A point, as in R below, takes 16 words, 8 for
        // each coordinate.
        uint32_t fe[8];
        ASSERT_EQ(spake.FELoad(w.data(), w.size(), fe), CHIP_NO_ERROR);
        ASSERT_EQ(spake.FEWrite(fe, out, 32), CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(out, out + 32)), wide_reduced);

        /* X = x G + w0 M, through PointAddMul. */
        Bytes xs = unhex(x);
        uint32_t xfe[8], R[16];
        ASSERT_EQ(spake.FELoad(xs.data(), 32, xfe), CHIP_NO_ERROR);
        ASSERT_EQ(spake.PointAddMul(R, spake.PointG(), xfe, spake.PointM(), spake.ScalarW0()), CHIP_NO_ERROR);
        ASSERT_EQ(spake.PointWrite(R, out, sizeof(out)), CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(out, out + 65)), X);
        EXPECT_EQ(spake.PointIsValid(R), CHIP_NO_ERROR);
        /* PointMul and FEMul agree: (x w0) G = x (w0 G). */
        uint32_t t[8], A[16], B[16];
        // The product is reduced modulo the group order. G has that order, so the reduction does
        // not change the resulting point.
        ASSERT_EQ(spake.FEMul(t, xfe, spake.ScalarW0()), CHIP_NO_ERROR);
        ASSERT_EQ(spake.PointMul(A, spake.PointG(), t), CHIP_NO_ERROR);
        ASSERT_EQ(spake.PointMul(B, spake.PointG(), spake.ScalarW0()), CHIP_NO_ERROR);
        // B is input and output at once, so PointMul has to cope with writing its result over its
        // own argument.
        ASSERT_EQ(spake.PointMul(B, B, xfe), CHIP_NO_ERROR);
        // Compares the words directly, which works because both results are stored as plain
        // reduced coordinates; equal points then have equal words.
        EXPECT_EQ(memcmp(A, B, sizeof(A)), 0);
        /* Inverting twice gives the point back; inverted it is still on the
         * curve, a changed coordinate is not. */
        uint8_t n[65];
        ASSERT_EQ(spake.PointWrite(spake.PointN(), n, sizeof(n)), CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(n, n + 65)), kN);
        // Works on a copy, since PointInvert changes its argument in place and R is needed
        // unchanged for the comparisons.
        memcpy(A, R, sizeof(A));
        ASSERT_EQ(spake.PointInvert(A), CHIP_NO_ERROR);
        EXPECT_EQ(spake.PointIsValid(A), CHIP_NO_ERROR);
        EXPECT_NE(memcmp(A, R, sizeof(A)), 0);
        ASSERT_EQ(spake.PointInvert(A), CHIP_NO_ERROR);
        EXPECT_EQ(memcmp(A, R, sizeof(A)), 0);
        // Changes one bit in the first eight words, thus in a single coordinate, and leaves the
        // other as it was.
        A[3] ^= 1;
        EXPECT_EQ(spake.PointIsValid(A), CHIP_ERROR_INTERNAL);
        // P-256 has cofactor 1, so this step succeeds with nothing to multiply away.
        EXPECT_EQ(spake.PointCofactorMul(R), CHIP_NO_ERROR);
        /* A generated scalar is in range and not zero. */
        uint32_t g[8] = {0};
        ASSERT_EQ(spake.FEGenerate(g), CHIP_NO_ERROR);
        // g also started as all zeros, so a generator that reported success without writing would
        // be caught here.
        uint32_t zero[8] = {0};
        EXPECT_NE(memcmp(g, zero, sizeof(g)), 0);
        // One byte less than an uncompressed point needs.
        size_t small = 64;
        EXPECT_EQ(spake.ComputeL(l, &small, ws + 40, 40), CHIP_ERROR_BUFFER_TOO_SMALL);
        spake.Clear();
        EXPECT_EQ(spake.GetState(), CHIP_SPAKE2P_STATE::PREINIT);
    });
}

/* The SPAKE2+ arithmetic on RFC 9383's P-256 vector (P256-SHA256-
 * HKDF-SHA256-HMAC-SHA256, prover "client", verifier "server"): L = w1 G;
 * the prover's share x G + w0 M and the verifier's y G + w0 N; and Z and V
 * reached from both sides the way the protocol reaches them, the prover
 * from the verifier's share (x (Y - w0 N), w1 (Y - w0 N)), the verifier
 * from the prover's (y (X - w0 M), y L). */
TEST(MatterCrypto, Spake2pPointsAgainstRfc9383)
{
    const std::string w0 = "bb8e1bbcf3c48f62c08db243652ae55d3e5586053fca77102994f23ad95491b3";
    const std::string w1 = "7e945f34d78785b8a3ef44d0df5a1a97d6b3b460409a345ca7830387a74b1dba";
    const std::string L = "04eb7c9db3d9a9eb1f8adab81b5794c1f13ae3e225efbe91ea487425854c7fc00f"
                          "00bfedcbd09b2400142d40a14f2064ef31dfaa903b91d1faea7093d835966efd";
    const std::string x = "d1232c8e8693d02368976c174e2088851b8365d0d79a9eee709c6a05a2fad539";
    const std::string shareP = "04ef3bd051bf78a2234ec0df197f7828060fe9856503579bb1733009042c15c0c1"
                               "de127727f418b5966afadfdd95a6e4591d171056b333dab97a79c7193e341727";
    const std::string y = "717a72348a182085109c8d3917d6c43d59b224dc6a7fc4f0483232fa6516d8b3";
    const std::string shareV = "04c0f65da0d11927bdf5d560c69e1d7d939a05b0e88291887d679fcadea75810fb"
                               "5cc1ca7494db39e82ff2f50665255d76173e09986ab46742c798a9a68437b048";
    const std::string Z = "04bbfce7dd7f277819c8da21544afb7964705569bdf12fb92aa388059408d50091"
                          "a0c5f1d3127f56813b5337f9e4e67e2ca633117a4fbd559946ab474356c41839";
    const std::string V = "0458bf27c6bca011c9ce1930e8984a797a3419797b936629a5a937cf2f11c8b951"
                          "4b82b993da8a46e664f23db7c01edc87faa530db01c2ee405230b18997f16b68";
    run_crypto([&] {
        // Writes the point out as hex for comparison and checks on the way that it lies on the
        // curve. The cast is there because PointIsValid takes a non-const pointer. EXPECT is used
        // since the lambda returns a string.
        auto point = [](Spake2p_P256_SHA256_HKDF_HMAC &s, const void *p) {
            uint8_t out[65];
            EXPECT_EQ(s.PointWrite(p, out, sizeof(out)), CHIP_NO_ERROR);
            EXPECT_EQ(s.PointIsValid(const_cast<void *>(p)), CHIP_NO_ERROR);
            return hex(Bytes(out, out + sizeof(out)));
        };
        // Loads a scalar and writes it back. The vector's scalars are already below the group
        // order, so the reduction in FELoad must leave them unchanged.
        auto load = [](Spake2p_P256_SHA256_HKDF_HMAC &s, const std::string &scalar, void *fe) {
            Bytes b = unhex(scalar);
            ASSERT_EQ(s.FELoad(b.data(), b.size(), fe), CHIP_NO_ERROR);
            uint8_t out[32];
            ASSERT_EQ(s.FEWrite(fe, out, sizeof(out)), CHIP_NO_ERROR);
            EXPECT_EQ(hex(Bytes(out, out + sizeof(out))), scalar);
        };

        /* The prover holds w0 and w1. */
        Spake2p_P256_SHA256_HKDF_HMAC prover;
        ASSERT_EQ(prover.InitInternal(), CHIP_NO_ERROR);
        load(prover, w0, prover.ScalarW0());
        load(prover, w1, prover.ScalarW1());
        // The same slot holds a side's own secret scalar: x in the prover here, y in the verifier
        // below.
        load(prover, x, prover.ScalarXY());
        uint8_t l[65];
        size_t l_len = sizeof(l);
        // Here w1 comes as 32 bytes that are already reduced, where the test before used the
        // 40-byte form; ComputeL takes both lengths.
        Bytes w1b = unhex(w1);
        ASSERT_EQ(prover.ComputeL(l, &l_len, w1b.data(), w1b.size()), CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(l, l + l_len)), L);
        ASSERT_EQ(
            prover.PointAddMul(prover.PointX(), prover.PointG(), prover.ScalarXY(), prover.PointM(), prover.ScalarW0()),
            CHIP_NO_ERROR);
        EXPECT_EQ(point(prover, prover.PointX()), shareP);

        /* The verifier holds w0 and L. */
        Spake2p_P256_SHA256_HKDF_HMAC verifier;
        ASSERT_EQ(verifier.InitInternal(), CHIP_NO_ERROR);
        load(verifier, w0, verifier.ScalarW0());
        load(verifier, y, verifier.ScalarXY());
        // The verifier gets L as bytes and never loads w1. That it still reaches the same V below
        // is the point of this protocol.
        ASSERT_EQ(verifier.PointLoad(l, l_len, verifier.PointL()), CHIP_NO_ERROR);
        ASSERT_EQ(verifier.PointAddMul(verifier.PointY(), verifier.PointG(), verifier.ScalarXY(), verifier.PointN(),
                                       verifier.ScalarW0()),
                  CHIP_NO_ERROR);
        EXPECT_EQ(point(verifier, verifier.PointY()), shareV);

        /* Each side takes the other's share from the wire. */
        Bytes px = unhex(shareP), py = unhex(shareV);
        // From here each object holds both shares: its own from the calculation above and the
        // other's from these bytes.
        ASSERT_EQ(prover.PointLoad(py.data(), py.size(), prover.PointY()), CHIP_NO_ERROR);
        ASSERT_EQ(verifier.PointLoad(px.data(), px.size(), verifier.PointX()), CHIP_NO_ERROR);

        /* Prover: Y - w0 N, as x Y + (x w0) (-N) and w1 Y + (w1 w0) (-N). */
        uint32_t t[8];
        // Negates the prover's stored N in place, so afterwards PointN means -N for this object.
        // The prover's own share uses M and is not affected.
        ASSERT_EQ(prover.PointInvert(prover.PointN()), CHIP_NO_ERROR);
        // Multiplying out x (Y - w0 N) gives x Y + (x w0)(-N), which a single PointAddMul can do
        // once the product x w0 is known.
        ASSERT_EQ(prover.FEMul(t, prover.ScalarXY(), prover.ScalarW0()), CHIP_NO_ERROR);
        ASSERT_EQ(prover.PointAddMul(prover.PointZ(), prover.PointY(), prover.ScalarXY(), prover.PointN(), t),
                  CHIP_NO_ERROR);
        // t is used again, now for w1 w0; Z has already been calculated with the earlier product.
        ASSERT_EQ(prover.FEMul(t, prover.ScalarW1(), prover.ScalarW0()), CHIP_NO_ERROR);
        ASSERT_EQ(prover.PointAddMul(prover.PointV(), prover.PointY(), prover.ScalarW1(), prover.PointN(), t),
                  CHIP_NO_ERROR);
        ASSERT_EQ(prover.PointCofactorMul(prover.PointZ()), CHIP_NO_ERROR);
        ASSERT_EQ(prover.PointCofactorMul(prover.PointV()), CHIP_NO_ERROR);
        EXPECT_EQ(point(prover, prover.PointZ()), Z);
        EXPECT_EQ(point(prover, prover.PointV()), V);

        /* Verifier: y X + (y w0) (-M), and y L. */
        ASSERT_EQ(verifier.PointInvert(verifier.PointM()), CHIP_NO_ERROR);
        ASSERT_EQ(verifier.FEMul(t, verifier.ScalarXY(), verifier.ScalarW0()), CHIP_NO_ERROR);
        ASSERT_EQ(verifier.PointAddMul(verifier.PointZ(), verifier.PointX(), verifier.ScalarXY(), verifier.PointM(), t),
                  CHIP_NO_ERROR);
        // Y - w0 N is y G, so the prover's w1 (Y - w0 N) equals w1 y G, which is y L. The verifier
        // therefore needs no subtraction here.
        ASSERT_EQ(verifier.PointMul(verifier.PointV(), verifier.PointL(), verifier.ScalarXY()), CHIP_NO_ERROR);
        ASSERT_EQ(verifier.PointCofactorMul(verifier.PointZ()), CHIP_NO_ERROR);
        ASSERT_EQ(verifier.PointCofactorMul(verifier.PointV()), CHIP_NO_ERROR);
        // Compared with the same Z and V as the prover's, so both sides are shown to agree with
        // each other as well as with the vector.
        EXPECT_EQ(point(verifier, verifier.PointZ()), Z);
        EXPECT_EQ(point(verifier, verifier.PointV()), V);
    });
}

} // namespace
