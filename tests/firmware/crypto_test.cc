/* The crypto front end on the network processor model's crypto engine,
 * with OpenSSL as the judge: AES in ECB, CBC and CTR equal `openssl enc`,
 * ECDSA signatures verify with `openssl dgst` against the derived public
 * key, a certificate signing request passes `openssl req -verify`. Wrapped
 * keys work on the device that wrapped them and not on another; key
 * objects are wiped when freed; parameters are refused as they must be and
 * no key material reaches the log. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "firmware_test.h"
#include "host_tools.h"
#include "nwp_boot.h"
#include "vetu_hal_crypto.h"
#include "vnwp.h"
#include "vnwp_crypto.h"

using fwtest::Bytes;
using fwtest::hex;
using fwtest::log;

namespace {

// Takes the body by value and hands it on to the test support. The tests read the variables their
// bodies captured by reference right after this returns, so the body must have run to its end by
// then. An ASSERT that fails inside a body leaves just that lambda; the checks after the call
// still run.
void run_crypto(std::function<void()> body) { fwtest::run_with_nwp(std::move(body)); }

// Deterministic test data: byte i is seed + 7 * i modulo 256, so pattern(16, 3) runs 3, 10, 17 up
// to 108. As 7 is odd, no value comes back within 256 bytes, which makes a swapped or shifted byte
// show in a comparison.
Bytes pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = (uint8_t)(seed + i * 7);
    return b;
}

// The caller owns the key and gives it back with vetu_hal_crypto_key_free. A refused key is
// recorded as a test failure but does not stop the caller, so this suits keys that are expected to
// be accepted; refusals are tested by calling the init function directly.
VetuHalCryptoKey *make_key(VetuHalCryptoKeyType type, const Bytes &data)
{
    VetuHalCryptoKey *key = nullptr;
    EXPECT_EQ(vetu_hal_crypto_key_init_raw(&key, type, data.data(), data.size()), VetuHalCryptoStatusOk);
    return key;
}

/* Encrypts `input` with `key` in `mode`; the status, and the output. */
VetuHalCryptoStatus encrypt(const VetuHalCryptoKey *key, VetuHalCryptoAesMode mode, const uint8_t *iv,
                            const Bytes &input, Bytes *out)
{
    VetuHalCryptoAes *aes = nullptr;
    VetuHalCryptoStatus s = vetu_hal_crypto_aes_init(&aes, mode, key);
    // A refused init leaves *out as it was, and there is no context to release.
    if (s != VetuHalCryptoStatusOk) return s;
    // The modes used here add no padding, so the output is exactly as long as the input and the
    // buffer is sized before the engine writes to it. The length then travels as 16 bits, which
    // limits the input to 65535 bytes.
    out->assign(input.size(), 0);
    s = vetu_hal_crypto_aes_encrypt(aes, iv, input.data(), (uint16_t)input.size(), out->data());
    // Runs whether the encryption worked or not, so a failed call leaves no context behind. The
    // key stays with the caller.
    vetu_hal_crypto_aes_deinit(aes);
    return s;
}

// One comparison with openssl. The inputs are set before the engine runs, output is filled while
// it runs, and the two are compared afterwards.
struct AesCase {
    VetuHalCryptoKeyType type;
    // In bytes; the openssl command line needs bits, so it is multiplied by 8 there.
    size_t key_size;
    VetuHalCryptoAesMode mode;
    const char *openssl_mode;
    Bytes key, iv, input, output;
};

/* SubjectPublicKeyInfo of an uncompressed point on P-256 or P-224. */
Bytes der_public_key(const Bytes &point)
{
    // The structure is put together from the inside out, because each DER header needs the length
    // of what it encloses. The lengths are written as one byte, which DER allows up to 127. A
    // 65-byte point gives an algorithm part of 21 bytes and a bit string of 68, so the outer
    // length is 89; a 57-byte point gives 18 + 60 = 78.
    Bytes ec_oid = {0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
    // The curve is told from the length of the point alone: one format byte and two coordinates,
    // so 1 + 2 * 32 = 65 for P-256 and 1 + 2 * 28 = 57 for P-224. Every length but 65 is taken as
    // P-224, so the callers check the size first or pass a key known to be P-256.
    Bytes curve = point.size() == 65 ? Bytes {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}
                                     : Bytes {0x06, 0x05, 0x2B, 0x81, 0x04, 0x00, 0x21};
    Bytes alg = {0x30, (uint8_t)(ec_oid.size() + curve.size())};
    alg.insert(alg.end(), ec_oid.begin(), ec_oid.end());
    alg.insert(alg.end(), curve.begin(), curve.end());
    // The content of a bit string starts with a byte that counts the unused bits at its end. It is
    // zero here, and it is the reason for the + 1 in the length.
    Bytes bits = {0x03, (uint8_t)(point.size() + 1), 0x00};
    bits.insert(bits.end(), point.begin(), point.end());
    Bytes out = {0x30, (uint8_t)(alg.size() + bits.size())};
    out.insert(out.end(), alg.begin(), alg.end());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

/* A fixed P-256 scalar and a P-224 one. */
const Bytes kP256 = fwtest::unhex("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
const Bytes kP224 = fwtest::unhex("3f0c488e987c80be0fee521f8d90be6034ec69ae11ca72aa777481e8");

} // namespace

/* Every mode and key size, each equal to `openssl enc` on the same key, IV
 * and data; a wrapped key gives what its clear key gives. */
TEST(Crypto, AesEqualsOpenSsl)
{
    if (!fwtest::have_openssl()) GTEST_SKIP() << "openssl is not installed (make setup)";
    std::vector<AesCase> cases;
    const struct {
        VetuHalCryptoKeyType type;
        size_t size;
        const char *bits;
    } sizes[] = {{VetuHalCryptoKeyTypeAes128, 16, "128"},
                 {VetuHalCryptoKeyTypeAes192, 24, "192"},
                 {VetuHalCryptoKeyTypeAes256, 32, "256"}};
    const struct {
        VetuHalCryptoAesMode mode;
        const char *name;
    } modes[] = {{VetuHalCryptoAesModeECB, "ecb"}, {VetuHalCryptoAesModeCBC, "cbc"}, {VetuHalCryptoAesModeCTR, "ctr"}};
    // Each key, IV and input takes the next seed, so the nine cases use 1 to 27 and no two buffers
    // start with the same byte.
    uint8_t seed = 1;
    // Sizes are the outer loop and modes the inner one, so a case sits at 3 * size + mode. The
    // body below relies on this: cases[7] is 3 * 2 + 1, AES-256 in CBC, and the last case is
    // AES-256 in CTR. A new size or mode moves these positions.
    for (auto &s : sizes) {
        for (auto &m : modes) {
            AesCase c;
            c.type = s.type;
            c.key_size = s.size;
            c.mode = m.mode;
            c.openssl_mode = m.name;
            c.key = pattern(s.size, seed++);
            c.iv = pattern(16, seed++);
            /* A CTR counter that carries over its low 32 bits. */
            if (m.mode == VetuHalCryptoAesModeCTR) memset(c.iv.data() + 12, 0xFF, 4);
            // Five whole blocks. ECB and CBC need a multiple of 16 since nothing is padded, and
            // CTR needs more than one block for the carry to happen: the first block uses the
            // counter ending in FFFFFFFF, the second the one after the carry.
            c.input = pattern(80, seed++);
            cases.push_back(c);
        }
    }
    Bytes wrapped_out, clear_out;
    // Starts as a failure, so that a body left early by an ASSERT cannot pass for a successful
    // encryption.
    VetuHalCryptoStatus wrapped_status = VetuHalCryptoStatusFail;
    run_crypto([&] {
        for (AesCase &c : cases) {
            VetuHalCryptoKey *key = make_key(c.type, c.key);
            // ECB is handed an IV too, while openssl gets none for it; equal output therefore also
            // shows that the IV has no effect in ECB.
            EXPECT_EQ(encrypt(key, c.mode, c.iv.data(), c.input, &c.output), VetuHalCryptoStatusOk);
            vetu_hal_crypto_key_free(key);
        }
        /* A wrapped AES-256 key, in CBC. */
        VetuHalCryptoKey *key = make_key(VetuHalCryptoKeyTypeAes256, cases.back().key);
        VetuHalCryptoKey *wrapped = nullptr;
        ASSERT_EQ(vetu_hal_crypto_wrap_key(key, &wrapped), VetuHalCryptoStatusOk);
        EXPECT_TRUE(vetu_hal_crypto_key_is_wrapped(wrapped));
        EXPECT_EQ(wrapped->length, 32);
        // The length alone would not tell a wrapped AES-256 key from a clear one, as both are 32
        // bytes; the contents have to differ.
        EXPECT_NE(Bytes(wrapped->data, wrapped->data + 32), cases.back().key);
        // The loop above has already filled this case's output with the clear key. Repeating it
        // with the wrapped key, on the same IV and input, isolates the wrapping as the one
        // difference.
        const AesCase &cbc = cases[7];
        VetuHalCryptoKey *clear = make_key(VetuHalCryptoKeyTypeAes256, cbc.key);
        VetuHalCryptoKey *wrapped_cbc = nullptr;
        ASSERT_EQ(vetu_hal_crypto_wrap_key(clear, &wrapped_cbc), VetuHalCryptoStatusOk);
        wrapped_status = encrypt(wrapped_cbc, VetuHalCryptoAesModeCBC, cbc.iv.data(), cbc.input, &wrapped_out);
        // The wrapped and the clear key object have the same type and length, so the request
        // itself is inspected. This has to follow the wrapped encryption directly, before another
        // AES request is made.
        EXPECT_EQ(vnwp::crypto_last_aes().key.key_type, 1u) << "the engine must be told the key is wrapped";
        EXPECT_EQ(vnwp::crypto_last_aes().key.key_size, 32u);
        clear_out = cbc.output;
        // Wrapping makes a new key object and leaves its source alone, so the clear and the
        // wrapped key are freed separately.
        vetu_hal_crypto_key_free(clear);
        vetu_hal_crypto_key_free(wrapped_cbc);
        vetu_hal_crypto_key_free(key);
        vetu_hal_crypto_key_free(wrapped);
    });
    fwtest::TempDir dir("crypto_aes");
    for (const AesCase &c : cases) {
        std::string in = dir.write("in", c.input);
        // Without -nopad openssl would append a block of padding in ECB and CBC and return 96
        // bytes for the 80 given. The strcmp is non-zero for cbc and ctr, which get an -iv; ecb
        // gets none.
        std::string cmd = "openssl enc -aes-" + std::to_string(c.key_size * 8) + "-" + c.openssl_mode + " -nopad -K " +
            hex(c.key) + (strcmp(c.openssl_mode, "ecb") ? " -iv " + hex(c.iv) : "") + " -in " + in + " -out " +
            dir.file("out");
        fwtest::Shell sh = fwtest::shell(cmd);
        // Fatal, because the files have the same names for every case: after a failed command,
        // "out" could still hold the previous case's result.
        ASSERT_EQ(sh.status, 0) << cmd << "\n" << sh.output;
        EXPECT_EQ(hex(c.output), hex(dir.read("out"))) << cmd;
    }
    EXPECT_EQ(wrapped_status, VetuHalCryptoStatusOk);
    EXPECT_EQ(hex(wrapped_out), hex(clear_out)) << "a wrapped key must encrypt as its clear key does";
}

/* The lengths and IVs the front end takes and refuses. */
TEST(Crypto, AesParameters)
{
    run_crypto([] {
        const Bytes key16 = pattern(16, 3), iv = pattern(16, 9);
        VetuHalCryptoKey *key = nullptr;
        // The buffer holds 16 bytes but 15 are declared, so the refusal comes from the length not
        // fitting the type.
        EXPECT_EQ(vetu_hal_crypto_key_init_raw(&key, VetuHalCryptoKeyTypeAes128, key16.data(), 15),
                  VetuHalCryptoStatusInvalidParameter);
        EXPECT_EQ(key, nullptr) << "nothing allocated";
        key = make_key(VetuHalCryptoKeyTypeAes128, key16);
        VetuHalCryptoAes *aes = nullptr;
        ASSERT_EQ(vetu_hal_crypto_aes_init(&aes, VetuHalCryptoAesModeCBC, key), VetuHalCryptoStatusOk);
        // As large as the longest length tried below, so that each length given is backed by real
        // memory on both sides.
        Bytes in(1416, 0x5A), out(1416);
        // Zero bytes is a valid request, not a parameter error.
        EXPECT_EQ(vetu_hal_crypto_aes_encrypt(aes, iv.data(), in.data(), 0, out.data()), VetuHalCryptoStatusOk);
        /* The largest multiple of 16 up to 1400; 1400 itself is no
         * multiple of 16, 1408 and 1416 are above the limit. */
        EXPECT_EQ(vetu_hal_crypto_aes_encrypt(aes, iv.data(), in.data(), 1392, out.data()), VetuHalCryptoStatusOk);
        // 1408 is the telling value: it is 88 * 16, so nothing but the upper limit can refuse it.
        // 1400 is 87 * 16 + 8 and fails on the block size, and 1416 breaks both rules.
        for (uint16_t n : {1400, 1408, 1416}) {
            EXPECT_EQ(vetu_hal_crypto_aes_encrypt(aes, iv.data(), in.data(), n, out.data()),
                      VetuHalCryptoStatusInvalidParameter)
                << n;
        }
        // Well below the limit, so here the block size is the one reason to refuse: 24 is 16 + 8.
        EXPECT_EQ(vetu_hal_crypto_aes_encrypt(aes, iv.data(), in.data(), 24, out.data()),
                  VetuHalCryptoStatusInvalidParameter);
        // CBC and, further down, CTR cannot start without an IV, whereas ECB accepts a null one.
        EXPECT_EQ(vetu_hal_crypto_aes_encrypt(aes, nullptr, in.data(), 16, out.data()),
                  VetuHalCryptoStatusInvalidParameter);
        vetu_hal_crypto_aes_deinit(aes);
        ASSERT_EQ(vetu_hal_crypto_aes_init(&aes, VetuHalCryptoAesModeCTR, key), VetuHalCryptoStatusOk);
        EXPECT_EQ(vetu_hal_crypto_aes_encrypt(aes, nullptr, in.data(), 16, out.data()),
                  VetuHalCryptoStatusInvalidParameter);
        vetu_hal_crypto_aes_deinit(aes);
        ASSERT_EQ(vetu_hal_crypto_aes_init(&aes, VetuHalCryptoAesModeECB, key), VetuHalCryptoStatusOk);
        EXPECT_EQ(vetu_hal_crypto_aes_encrypt(aes, nullptr, in.data(), 16, out.data()), VetuHalCryptoStatusOk);
        /* The engine's failure is a driver error, logged with its status. */
        vnwp::fail_next(NWP_CMD_AES, 0x1D);
        // The same call as the one that just succeeded, so the armed engine status is all that can
        // turn it into an error. It comes back as a driver error, apart from the parameter errors
        // above.
        EXPECT_EQ(vetu_hal_crypto_aes_encrypt(aes, nullptr, in.data(), 16, out.data()), VetuHalCryptoStatusDriverError);
        EXPECT_NE(log().find("AES encryption failed, Error Code : 0x0000001D"), std::string::npos) << log();
        vetu_hal_crypto_aes_deinit(aes);

        /* Not an AES key, or an AES key object whose length does not fit
         * its type (as a damaged store could hand out): refused. */
        VetuHalCryptoKey *hmac = make_key(VetuHalCryptoKeyTypeHmacSha256, pattern(16, 1));
        // The pointer still holds the context released above, because deinit got a copy of it.
        // Cleared here, it can show that a refused init hands out nothing.
        aes = nullptr;
        EXPECT_EQ(vetu_hal_crypto_aes_init(&aes, VetuHalCryptoAesModeECB, hmac), VetuHalCryptoStatusInvalidParameter);
        EXPECT_EQ(aes, nullptr);
        // Relabels the 16-byte object as AES-256, which needs 32. The type now passes as an AES
        // one, so the init has to compare the length with the type as well.
        hmac->type = VetuHalCryptoKeyTypeAes256;
        EXPECT_EQ(vetu_hal_crypto_aes_init(&aes, VetuHalCryptoAesModeECB, hmac), VetuHalCryptoStatusInvalidParameter);
        vetu_hal_crypto_key_free(hmac);
        vetu_hal_crypto_key_free(key);

        /* Any length up to 996 for an HMAC key, 997 for none. */
        Bytes big(997, 1);
        // An HMAC key may be empty as an object, even though wrapping one is refused, as the
        // wrapping test shows.
        EXPECT_EQ(vetu_hal_crypto_key_init_raw(&key, VetuHalCryptoKeyTypeHmacSha256, big.data(), 0),
                  VetuHalCryptoStatusOk);
        vetu_hal_crypto_key_free(key);
        EXPECT_EQ(vetu_hal_crypto_key_init_raw(&key, VetuHalCryptoKeyTypeHmacSha256, big.data(), 996),
                  VetuHalCryptoStatusOk);
        vetu_hal_crypto_key_free(key);
        // The types are walked by number. A type with a fixed length refuses 997 bytes as a
        // mismatch; for a type of free length the limit of 996 is what refuses them.
        for (uint32_t t = 0; t <= 15; t++) {
            EXPECT_EQ(vetu_hal_crypto_key_init_raw(&key, (VetuHalCryptoKeyType)t, big.data(), 997),
                      VetuHalCryptoStatusInvalidParameter)
                << "type " << t;
        }
    });
}

/* Signatures of P-256 with each digest and of P-224, by clear and by
 * wrapped keys, verify with OpenSSL against the public key the front end
 * derived; a changed message does not. */
TEST(Crypto, EcdsaVerifiesWithOpenSsl)
{
    if (!fwtest::have_openssl()) GTEST_SKIP() << "openssl is not installed (make setup)";
    // A case says how to sign; sig and the two sent_ fields are filled during the run and checked
    // once openssl can be called. The sent_ fields are what the request to the engine carried, not
    // what the caller passed.
    struct SignCase {
        VetuHalCryptoKeyType type;
        VetuHalCryptoEcdsaMode mode;
        bool wrap;
        const char *digest;
        Bytes sig;
        uint8_t sent_key_length = 0;
        uint8_t sent_room = 0;
    };
    std::vector<SignCase> cases = {
        {VetuHalCryptoKeyTypeEcdsaPriv256, VetuHalCryptoEcdsaModeSha256, false, "sha256", {}},
        {VetuHalCryptoKeyTypeEcdsaPriv256, VetuHalCryptoEcdsaModeSha384, false, "sha384", {}},
        {VetuHalCryptoKeyTypeEcdsaPriv256, VetuHalCryptoEcdsaModeSha512, false, "sha512", {}},
        {VetuHalCryptoKeyTypeEcdsaPriv224, VetuHalCryptoEcdsaModeSha256, false, "sha256", {}},
        {VetuHalCryptoKeyTypeEcdsaPriv256, VetuHalCryptoEcdsaModeSha256, true, "sha256", {}},
        {VetuHalCryptoKeyTypeEcdsaPriv224, VetuHalCryptoEcdsaModeSha512, true, "sha512", {}},
    };
    const std::string message = "Velmo key store: a message the engine hashes itself";
    Bytes pub256, pub224;
    // Starts as Ok although a failure is expected, so a run that never reaches the refusal fails
    // the check at the end.
    VetuHalCryptoStatus small = VetuHalCryptoStatusOk;
    run_crypto([&] {
        for (SignCase &c : cases) {
            const Bytes &scalar = c.type == VetuHalCryptoKeyTypeEcdsaPriv256 ? kP256 : kP224;
            VetuHalCryptoKey *priv = make_key(c.type, scalar);
            VetuHalCryptoKey *pub = nullptr;
            // The public key is derived while the scalar is still clear. The signatures of a
            // wrapped key are later verified against this same public key, which shows that
            // wrapping kept the scalar.
            ASSERT_EQ(vetu_hal_crypto_gen_asymmetric_pub_key(priv, &pub), VetuHalCryptoStatusOk);
            (c.type == VetuHalCryptoKeyTypeEcdsaPriv256 ? pub256 : pub224) = Bytes(pub->data, pub->data + pub->length);
            vetu_hal_crypto_key_free(pub);
            // Signing goes through this pointer, which is either priv itself or a second, wrapped
            // object.
            VetuHalCryptoKey *use = priv;
            if (c.wrap) {
                ASSERT_EQ(vetu_hal_crypto_wrap_key(priv, &use), VetuHalCryptoStatusOk);
                /* A wrapped key cannot be used in software. */
                EXPECT_EQ(vetu_hal_crypto_gen_asymmetric_pub_key(use, &pub), VetuHalCryptoStatusInvalidParameter);
            }
            VetuHalCryptoEcdsaSign *sign = nullptr;
            ASSERT_EQ(vetu_hal_crypto_ecdsa_sign_init(&sign, c.mode, use), VetuHalCryptoStatusOk);
            /* More room than the request's one-byte field can say: it says
             * 255, not the low byte of 300. */
            uint8_t out[300];
            // Goes in as the room available and comes out as the length of the signature. Cut to
            // one byte, 300 would be 44, too little for these signatures.
            size_t len = sizeof out;
            ASSERT_EQ(
                vetu_hal_crypto_ecdsa_sign(sign, (const uint8_t *)message.data(), (uint16_t)message.size(), out, &len),
                VetuHalCryptoStatusOk);
            c.sig.assign(out, out + len);
            // Both values are copied before the next call signs again, since that request has
            // another room and would take the place of this one in the record.
            c.sent_key_length = vnwp::crypto_last_ecdsa().private_key_length;
            c.sent_room = vnwp::crypto_last_ecdsa().signature_capacity;
            /* Too little room for the signature: refused, nothing claimed. */
            len = 8;
            // The engine itself turns this down, hence a driver error with a logged status instead
            // of a parameter error. The length must stay at the 8 passed in, so a caller does not
            // take it for a signature.
            small =
                vetu_hal_crypto_ecdsa_sign(sign, (const uint8_t *)message.data(), (uint16_t)message.size(), out, &len);
            EXPECT_EQ(len, 8u);
            // The signing context was set up with the key, so it is released before the key
            // objects are.
            vetu_hal_crypto_ecdsa_sign_deinit(sign);
            // In the cases without wrapping both pointers name the same object, and freeing it
            // twice would corrupt the heap.
            if (use != priv) vetu_hal_crypto_key_free(use);
            vetu_hal_crypto_key_free(priv);
        }
        /* Not a private key. */
        VetuHalCryptoKey *aes = make_key(VetuHalCryptoKeyTypeAes256, pattern(32, 1));
        VetuHalCryptoEcdsaSign *sign = nullptr;
        EXPECT_EQ(vetu_hal_crypto_ecdsa_sign_init(&sign, VetuHalCryptoEcdsaModeSha256, aes),
                  VetuHalCryptoStatusInvalidParameter);
        EXPECT_EQ(sign, nullptr);
        vetu_hal_crypto_key_free(aes);
    });
    EXPECT_EQ(small, VetuHalCryptoStatusDriverError);
    EXPECT_NE(log().find("Failed to sign data, Error Code : 0x00000026"), std::string::npos) << log();
    // Fatal, because der_public_key picks the curve by this size and would label any other length
    // as P-224. An empty key here means the body stopped early.
    ASSERT_EQ(pub256.size(), 65u);
    ASSERT_EQ(pub224.size(), 57u);
    fwtest::TempDir dir("crypto_ecdsa");
    std::string msg = dir.write("msg", Bytes(message.begin(), message.end()));
    // The message without its last byte. The signature must fail on it, which rules out a verify
    // command that exits with success on anything.
    std::string bad = dir.write("bad", Bytes(message.begin(), message.end() - 1));
    for (const SignCase &c : cases) {
        bool p256 = c.type == VetuHalCryptoKeyTypeEcdsaPriv256;
        std::string key = dir.write("pub.der", der_public_key(p256 ? pub256 : pub224));
        std::string sig = dir.write("sig.der", c.sig);
        std::string cmd =
            std::string("openssl dgst -") + c.digest + " -verify " + key + " -keyform DER -signature " + sig + " ";
        fwtest::Shell ok = fwtest::shell(cmd + msg);
        EXPECT_EQ(ok.status, 0) << cmd << msg << "\n" << ok.output;
        EXPECT_NE(fwtest::shell(cmd + bad).status, 0) << "a changed message must not verify";
        /* The wrapped key's scalar travels as its 32 wrapped bytes, whatever
         * the curve. */
        EXPECT_EQ(c.sent_key_length, c.wrap ? 32 : (p256 ? 32 : 28));
        EXPECT_EQ(c.sent_room, 255);
    }
    /* OpenSSL derives the same public key from the scalar. */
    std::string sec1 = "30310201010420" + hex(kP256) + "a00a06082a8648ce3d030107";
    dir.write("priv.der", fwtest::unhex(sec1));
    fwtest::Shell pub = fwtest::shell("openssl ec -inform DER -in " + dir.file("priv.der") +
                                      " -pubout -outform DER -out " + dir.file("pub_openssl.der"));
    ASSERT_EQ(pub.status, 0) << pub.output;
    // Compares the complete DER files, so this checks der_public_key's encoding together with the
    // derived point.
    EXPECT_EQ(hex(dir.read("pub_openssl.der")), hex(der_public_key(pub256)));
}

/* A request made with a P-256 key parses and verifies with OpenSSL and
 * carries the subject; a subject too long for a key object, a P-224 key
 * and a wrapped key are refused. */
TEST(Crypto, CsrVerifiesWithOpenSsl)
{
    if (!fwtest::have_openssl()) GTEST_SKIP() << "openssl is not installed (make setup)";
    Bytes csr, pub;
    // These start as Ok because all three requests must be refused; a status that is never set
    // then fails its check.
    VetuHalCryptoStatus long_status = VetuHalCryptoStatusOk, p224 = VetuHalCryptoStatusOk,
                        wrapped = VetuHalCryptoStatusOk;
    run_crypto([&] {
        VetuHalCryptoKey *priv = make_key(VetuHalCryptoKeyTypeEcdsaPriv256, kP256);
        VetuHalCryptoKey *out = nullptr;
        ASSERT_EQ(vetu_hal_crypto_gen_csr_der_ecdsa256(priv, &out, "CN=Velmo Device 0042, O=Velmo, C=DE"),
                  VetuHalCryptoStatusOk);
        EXPECT_EQ(out->type, VetuHalCryptoKeyTypeCsrDerEcdsa256);
        // Copied out, because the key object is freed before openssl gets to read the request.
        csr.assign(out->data, out->data + out->length);
        vetu_hal_crypto_key_free(out);
        VetuHalCryptoKey *p = nullptr;
        ASSERT_EQ(vetu_hal_crypto_gen_asymmetric_pub_key(priv, &p), VetuHalCryptoStatusOk);
        pub.assign(p->data, p->data + p->length);
        vetu_hal_crypto_key_free(p);

        /* Five attributes of 220 characters: past 996 bytes. */
        std::string subject = "CN=" + std::string(220, 'c');
        // The value repeats the first letter of the attribute's name, so OU is filled with O and
        // ST with S. With the CN the five values make 5 * 220 = 1100 bytes, more than a key
        // object's 996 even before names and signature are counted.
        for (const char *a : {"O", "OU", "L", "ST"}) subject += std::string(", ") + a + "=" + std::string(220, *a);
        // Still holds the address of the request freed above. Without the reset the null check
        // would fail after a correct refusal, and its message would read the freed object.
        out = nullptr;
        long_status = vetu_hal_crypto_gen_csr_der_ecdsa256(priv, &out, subject.c_str());
        EXPECT_EQ(out, nullptr) << (out ? out->length : 0);

        VetuHalCryptoKey *k224 = make_key(VetuHalCryptoKeyTypeEcdsaPriv224, kP224);
        // The subject is short and the key is clear, which leaves the curve as the reason to
        // refuse.
        p224 = vetu_hal_crypto_gen_csr_der_ecdsa256(k224, &out, "CN=x");
        vetu_hal_crypto_key_free(k224);
        VetuHalCryptoKey *w = nullptr;
        ASSERT_EQ(vetu_hal_crypto_wrap_key(priv, &w), VetuHalCryptoStatusOk);
        // The type is the accepted P-256 one and the subject is short, which leaves the wrapping
        // as the reason to refuse.
        wrapped = vetu_hal_crypto_gen_csr_der_ecdsa256(w, &out, "CN=x");
        vetu_hal_crypto_key_free(w);
        vetu_hal_crypto_key_free(priv);
    });
    EXPECT_EQ(long_status, VetuHalCryptoStatusInvalidParameter);
    EXPECT_EQ(p224, VetuHalCryptoStatusInvalidParameter);
    EXPECT_EQ(wrapped, VetuHalCryptoStatusInvalidParameter);
    fwtest::TempDir dir("crypto_csr");
    std::string file = dir.write("csr.der", csr);
    fwtest::Shell sh = fwtest::shell("openssl req -inform DER -in " + file + " -verify -noout -subject");
    ASSERT_EQ(sh.status, 0) << sh.output;
    EXPECT_NE(sh.output.find("verif"), std::string::npos) << sh.output;
    EXPECT_NE(sh.output.find("Velmo Device 0042"), std::string::npos) << sh.output;
    /* The request holds the key's own public key. */
    fwtest::Shell key = fwtest::shell("openssl req -inform DER -in " + file + " -noout -pubkey | openssl ec -pubin " +
                                      "-outform DER -out " + dir.file("pub.der"));
    ASSERT_EQ(key.status, 0) << key.output;
    // Compared with the public key derived from the same private key during the run, so the
    // request cannot carry some other valid key.
    EXPECT_EQ(hex(dir.read("pub.der")), hex(der_public_key(pub)));
}

/* Wrapping: the same key wraps the same way on one device and another way
 * on another, whose engine cannot use it; the lengths of wrapped keys; what
 * is refused, the processor without wrapping, and the engine's failure. */
TEST(Crypto, WrapPerDeviceAndItsLimits)
{
    // Gathers what the body sees, for checking after the run. Statuses start as Ok where a refusal
    // is expected, lengths as 0 and unavailable_logged as true, so anything the body did not reach
    // fails its check.
    struct Seen {
        Bytes first, again, other;
        Bytes here_out, other_out;
        uint16_t hmac20 = 0, hmac992 = 0;
        VetuHalCryptoStatus hmac993 = VetuHalCryptoStatusOk, long_aes = VetuHalCryptoStatusOk,
                            twice = VetuHalCryptoStatusOk, unavailable = VetuHalCryptoStatusOk,
                            failed = VetuHalCryptoStatusOk, empty = VetuHalCryptoStatusOk;
        uint32_t hmac_mode = 0, padding = 0;
        bool unavailable_logged = true;
    } seen;
    run_crypto([&] {
        const Bytes k = pattern(16, 42), input = pattern(16, 5);
        VetuHalCryptoKey *key = make_key(VetuHalCryptoKeyTypeAes128, k);
        VetuHalCryptoKey *w = nullptr;
        ASSERT_EQ(vetu_hal_crypto_wrap_key(key, &w), VetuHalCryptoStatusOk);
        EXPECT_EQ(w->length, 32) << "a wrapped AES-128 key is 32 bytes";
        // Wrapping keeps the type; whether a key is wrapped is recorded apart from it.
        EXPECT_EQ(w->type, VetuHalCryptoKeyTypeAes128);
        seen.first.assign(w->data, w->data + w->length);
        ASSERT_EQ(encrypt(w, VetuHalCryptoAesModeECB, nullptr, input, &seen.here_out), VetuHalCryptoStatusOk);
        VetuHalCryptoKey *w2 = nullptr;
        ASSERT_EQ(vetu_hal_crypto_wrap_key(key, &w2), VetuHalCryptoStatusOk);
        seen.again.assign(w2->data, w2->data + w2->length);
        vetu_hal_crypto_key_free(w2);
        // The key is wrapped already, and wrapping it once more is refused.
        seen.twice = vetu_hal_crypto_wrap_key(w, &w2);

        /* Another device: another hardware key. */
        vnwp::HardwareKey other = vnwp::crypto_hardware_key();
        // A single flipped bit is enough to stand for another device: every later difference comes
        // from the hardware key, as the clear key and the input stay the same.
        other[0] ^= 0x80;
        vnwp::crypto_set_hardware_key(other);
        ASSERT_EQ(vetu_hal_crypto_wrap_key(key, &w2), VetuHalCryptoStatusOk);
        seen.other.assign(w2->data, w2->data + w2->length);
        vetu_hal_crypto_key_free(w2);
        // The key w was wrapped under the first hardware key. The engine does not report the
        // mismatch: the call succeeds and just the output is different, so a caller cannot detect
        // a foreign wrapped key by the status.
        ASSERT_EQ(encrypt(w, VetuHalCryptoAesModeECB, nullptr, input, &seen.other_out), VetuHalCryptoStatusOk);
        // The remaining wraps run on the first device again.
        vnwp::crypto_reset_hardware_key();

        /* HMAC keys are padded to 16 and report that length. */
        VetuHalCryptoKey *hmac = make_key(VetuHalCryptoKeyTypeHmacSha384, pattern(20, 1));
        ASSERT_EQ(vetu_hal_crypto_wrap_key(hmac, &w2), VetuHalCryptoStatusOk);
        // 20 bytes are filled up to the next multiple of 16, which is 32, and the wrapped object
        // reports the padded length, not the original one.
        seen.hmac20 = w2->length;
        seen.hmac_mode = vnwp::crypto_last_wrap().hmac_sha_mode;
        seen.padding = vnwp::crypto_last_wrap().padding;
        vetu_hal_crypto_key_free(w2);
        vetu_hal_crypto_key_free(hmac);
        // 992 is 62 * 16, the largest multiple of 16 within 996, so it needs no padding and is the
        // longest HMAC key that can be wrapped.
        hmac = make_key(VetuHalCryptoKeyTypeHmacSha256, pattern(992, 1));
        ASSERT_EQ(vetu_hal_crypto_wrap_key(hmac, &w2), VetuHalCryptoStatusOk);
        seen.hmac992 = w2->length;
        vetu_hal_crypto_key_free(w2);
        vetu_hal_crypto_key_free(hmac);
        /* 993 bytes pad to 1008: past the key object. */
        hmac = make_key(VetuHalCryptoKeyTypeHmacSha256, pattern(993, 1));
        // Holds a key that was freed above; it is cleared so that the check after the refusal can
        // show that no object was handed out.
        w2 = nullptr;
        // The command list already contains the earlier wraps, so the count is taken before and
        // after the call and the two are compared.
        uint32_t wraps = 0;
        for (uint32_t c : vnwp::commands()) wraps += c == NWP_CMD_WRAP;
        seen.hmac993 = vetu_hal_crypto_wrap_key(hmac, &w2);
        uint32_t wraps_after = 0;
        for (uint32_t c : vnwp::commands()) wraps_after += c == NWP_CMD_WRAP;
        EXPECT_EQ(wraps_after, wraps) << "a refused wrap never reaches the engine";
        EXPECT_EQ(w2, nullptr);
        vetu_hal_crypto_key_free(hmac);
        /* A 65-byte public key does not fit the 32 bytes every other key
         * is wrapped into. */
        VetuHalCryptoKey *pub = make_key(VetuHalCryptoKeyTypeEcdsaPub256, pattern(65, 4));
        // The object is valid at 65 bytes, so it is the wrapping that refuses it. long_aes holds
        // the status of this public key.
        seen.long_aes = vetu_hal_crypto_wrap_key(pub, &w2);
        vetu_hal_crypto_key_free(pub);
        VetuHalCryptoKey *empty = make_key(VetuHalCryptoKeyTypeHmacSha1, Bytes());
        seen.empty = vetu_hal_crypto_wrap_key(empty, &w2);
        vetu_hal_crypto_key_free(empty);

        // The length of the log text; a single character written by the next wrap would change it.
        size_t lines = log().size();
        vnwp::crypto_set_wrap_available(false);
        seen.unavailable = vetu_hal_crypto_wrap_key(key, &w2);
        // Switched back on before the failure below is armed, so that the next wrap reaches the
        // engine and meets it.
        vnwp::crypto_set_wrap_available(true);
        seen.unavailable_logged = log().size() != lines;
        vnwp::fail_next(NWP_CMD_WRAP, 0x1);
        seen.failed = vetu_hal_crypto_wrap_key(key, &w2);
        vetu_hal_crypto_key_free(w);
        vetu_hal_crypto_key_free(key);
    });
    EXPECT_EQ(seen.first, seen.again) << "one device wraps one key one way";
    EXPECT_NE(seen.first, seen.other) << "another device wraps it another way";
    EXPECT_NE(seen.here_out, seen.other_out) << "another device's engine cannot use the wrapped key";
    EXPECT_EQ(seen.twice, VetuHalCryptoStatusInvalidParameter);
    EXPECT_EQ(seen.hmac20, 32);
    EXPECT_EQ(seen.hmac_mode, 3u);
    EXPECT_EQ(seen.padding, 1u);
    EXPECT_EQ(seen.hmac992, 992);
    EXPECT_EQ(seen.hmac993, VetuHalCryptoStatusInvalidParameter);
    EXPECT_EQ(seen.long_aes, VetuHalCryptoStatusInvalidParameter);
    EXPECT_EQ(seen.empty, VetuHalCryptoStatusInvalidParameter);
    // Has a status of its own, so a caller can tell a processor without wrapping from an engine
    // that failed.
    EXPECT_EQ(seen.unavailable, VetuHalCryptoStatusUnavailable);
    EXPECT_FALSE(seen.unavailable_logged) << "not available is silent";
    EXPECT_EQ(seen.failed, VetuHalCryptoStatusDriverError);
    EXPECT_NE(log().find("Failed to wrap key: 0x00000001"), std::string::npos) << log();
}

/* Random bytes: every call checks the entropy and programs the key, 0xB62
 * is retried up to ten calls in all, other failures are driver errors;
 * random keys take their type's natural length. */
TEST(Crypto, RandomNumbersAndKeys)
{
    // Filled by the body and checked after it. The one status expected to succeed starts as Fail
    // and the others as Ok, so a step that was not reached shows up as a failure.
    struct Seen {
        VetuHalCryptoStatus retried = VetuHalCryptoStatusFail, exhausted = VetuHalCryptoStatusOk,
                            entropy = VetuHalCryptoStatusOk, key = VetuHalCryptoStatusOk,
                            pub_type = VetuHalCryptoStatusOk;
        uint32_t draws_retried = 0, draws_exhausted = 0;
        std::vector<uint16_t> lengths;
        Bytes a, b, after_failure;
    } seen;
    run_crypto([&] {
        // Counts the random draws since the command list began; the tests take the difference
        // around a call.
        auto draws = [] {
            uint32_t n = 0;
            for (uint32_t c : vnwp::commands()) n += c == NWP_CMD_TRNG_RANDOM;
            return n;
        };
        // One large and one single-byte request: the length need not be a multiple of a word or a
        // block.
        seen.a.resize(1024);
        seen.b.resize(1);
        ASSERT_EQ(vetu_hal_crypto_gen_random_buf(seen.a.data(), 1024), VetuHalCryptoStatusOk);
        ASSERT_EQ(vetu_hal_crypto_gen_random_buf(seen.b.data(), 1), VetuHalCryptoStatusOk);
        uint32_t before = draws();
        vnwp::crypto_repeat_random_words(9);
        Bytes buf(64);
        seen.retried = vetu_hal_crypto_gen_random_buf(buf.data(), buf.size());
        seen.draws_retried = draws() - before;
        before = draws();
        // Ten repeats use up the ten calls exactly. None is left over, so the failures armed below
        // meet a generator that works again.
        vnwp::crypto_repeat_random_words(10);
        seen.exhausted = vetu_hal_crypto_gen_random_buf(buf.data(), buf.size());
        seen.draws_exhausted = draws() - before;
        // The retried call left random bytes in buf, so zeros here mean the failed call cleared
        // it. It is copied now because the next calls get the same buffer.
        seen.after_failure = buf;
        vnwp::fail_next(NWP_CMD_TRNG_ENTROPY, 0x5);
        seen.entropy = vetu_hal_crypto_gen_random_buf(buf.data(), buf.size());
        // This call has to pass the entropy check, which works again, before it gets to
        // programming the key; the two failures thus show up as separate messages.
        vnwp::fail_next(NWP_CMD_TRNG_KEY, 0x6);
        seen.key = vetu_hal_crypto_gen_random_buf(buf.data(), buf.size());

        for (uint32_t t = 0; t <= 8; t++) {
            VetuHalCryptoKey *k = nullptr;
            ASSERT_EQ(vetu_hal_crypto_gen_random_key(&k, (VetuHalCryptoKeyType)t), VetuHalCryptoStatusOk);
            EXPECT_EQ(k->flags, VetuHalCryptoKeyFlagNone);
            seen.lengths.push_back(k->length);
            vetu_hal_crypto_key_free(k);
        }
        VetuHalCryptoKey *k = nullptr;
        // A public key has to belong to a private one, so it cannot be made from random bytes, and
        // no object is handed out.
        seen.pub_type = vetu_hal_crypto_gen_random_key(&k, VetuHalCryptoKeyTypeEcdsaPub256);
        EXPECT_EQ(k, nullptr);
    });
    // The right side is the first byte repeated 1024 times, so this fails just when all the bytes
    // are equal.
    EXPECT_NE(seen.a, Bytes(1024, seen.a[0])) << "random bytes vary";
    EXPECT_EQ(seen.retried, VetuHalCryptoStatusOk);
    EXPECT_EQ(seen.draws_retried, 10u) << "nine repeats, the tenth call succeeds";
    EXPECT_EQ(seen.exhausted, VetuHalCryptoStatusDriverError);
    EXPECT_EQ(seen.draws_exhausted, 10u) << "ten calls in all, then the failure";
    EXPECT_EQ(seen.after_failure, Bytes(64, 0)) << "bytes that failed the check are not left to be used";
    EXPECT_NE(log().find("Failed to get random numbers: 0x00000b62"), std::string::npos) << log();
    EXPECT_EQ(seen.entropy, VetuHalCryptoStatusDriverError);
    EXPECT_NE(log().find("Failed to check TRNG entropy: 0x00000005"), std::string::npos) << log();
    EXPECT_EQ(seen.key, VetuHalCryptoStatusDriverError);
    EXPECT_NE(log().find("Failed to program TRNG key: 0x00000006"), std::string::npos) << log();
    // One length for each type from 0 to 8, in the order of their numbers; a type inserted among
    // them would shift this list.
    EXPECT_EQ(seen.lengths, (std::vector<uint16_t> {16, 24, 32, 20, 32, 48, 64, 28, 32}));
    EXPECT_EQ(seen.pub_type, VetuHalCryptoStatusInvalidParameter);
}

/* A freed key object keeps none of its bytes: the block, read after the
 * free, holds zeros where the key was. And no key byte, wrap IV or TRNG
 * key reaches the log, even on the failure paths that log. */
TEST(Crypto, FreedKeysAreWipedAndSecretsStayOutOfTheLog)
{
    Bytes after_free;
    const Bytes secret = pattern(32, 0xA5);
    std::array<uint8_t, 16> trng_key = {};
    NWP_WrapRecord wrap = {};
    run_crypto([&] {
        VetuHalCryptoKey *key = make_key(VetuHalCryptoKeyTypeAes256, secret);
        // The address is taken while the object is live, and the block is copied straight after
        // the free, before another key can be placed in it.
        const uint8_t *data = key->data;
        vetu_hal_crypto_key_free(key);
        /* The firmware heap's block: still mapped, now free. */
        after_free.assign(data, data + VETU_HAL_CRYPTO_KEY_DATA_SIZE);

        /* Failure paths with key material about. */
        key = make_key(VetuHalCryptoKeyTypeAes256, secret);
        vnwp::fail_next(NWP_CMD_AES, 0x11);
        Bytes out;
        // The status does not matter here; the call is made for what its failure writes to the
        // log.
        encrypt(key, VetuHalCryptoAesModeECB, nullptr, pattern(16, 1), &out);
        vnwp::fail_next(NWP_CMD_WRAP, 0x12);
        VetuHalCryptoKey *w = nullptr;
        vetu_hal_crypto_wrap_key(key, &w);
        // The armed failure is used up by the call before, so this wrap succeeds and leaves a
        // complete record, from which the wrap IV is taken.
        ASSERT_EQ(vetu_hal_crypto_wrap_key(key, &w), VetuHalCryptoStatusOk);
        wrap = vnwp::crypto_last_wrap();
        // Ten repeats exhaust the retries, so the random call fails and logs while a TRNG key is
        // programmed.
        vnwp::crypto_repeat_random_words(10);
        uint8_t buf[16];
        vetu_hal_crypto_gen_random_buf(buf, sizeof buf);
        trng_key = vnwp::crypto_trng_key();
        VetuHalCryptoKey *priv = make_key(VetuHalCryptoKeyTypeEcdsaPriv256, kP256);
        VetuHalCryptoKey *csr = nullptr;
        vetu_hal_crypto_gen_csr_der_ecdsa256(priv, &csr, "CN=Logged Subject");
        vetu_hal_crypto_key_free(csr);
        vetu_hal_crypto_key_free(priv);
        vetu_hal_crypto_key_free(w);
        vetu_hal_crypto_key_free(key);
    });
    // The whole data field is compared, not just the 32 bytes the key used.
    EXPECT_EQ(after_free, Bytes(VETU_HAL_CRYPTO_KEY_DATA_SIZE, 0)) << "the freed key's data was not wiped";
    std::string text = log();
    /* The log as text and as hex, either case. */
    std::string lower;
    // One lower-case copy finds hex written in either case. The cast matters because tolower is
    // undefined for a negative char, and a log holding raw bytes may have some.
    for (char c : text) lower += (char)tolower((unsigned char)c);
    // The searches below succeed when they find nothing, so an empty log would pass them all. This
    // makes sure that a failure was really logged.
    ASSERT_NE(text.find("Failed to wrap key"), std::string::npos) << "the failure paths ran";
    // Built with an explicit length, because the IV may contain zero bytes and a plain C string
    // would end at the first one.
    std::string wrap_iv((const char *)wrap.wrap_iv, 16);
    // An empty record would leave this all zeros, and searching for that would prove nothing about
    // the real IV. The TRNG key gets the same check.
    ASSERT_NE(wrap_iv, std::string(16, '\0'));
    EXPECT_EQ(text.find(wrap_iv), std::string::npos) << "the wrap IV is in the log";
    EXPECT_EQ(lower.find(hex(Bytes(wrap.wrap_iv, wrap.wrap_iv + 16))), std::string::npos);
    ASSERT_NE(trng_key, (std::array<uint8_t, 16> {}));
    // Each of the four words is looked for on its own, at offsets 0, 4, 8 and 12, because code
    // that logs a register prints one word as a number and the full 16 bytes would then not appear
    // in a row.
    for (size_t i = 0; i + 4 <= 16; i += 4) {
        uint32_t word;
        memcpy(&word, trng_key.data() + i, 4);
        char w[16];
        snprintf(w, sizeof w, "%08x", word);
        EXPECT_EQ(lower.find(w), std::string::npos) << "a TRNG key word is in the log";
    }
    // Eight bytes are enough to recognise the key, so a log that holds just its beginning is
    // caught too. With seed 0xA5 the text looked for is a5acb3bac1c8cfd6.
    EXPECT_EQ(lower.find(hex(Bytes(secret.begin(), secret.begin() + 8))), std::string::npos);
    EXPECT_EQ(text.find(std::string((const char *)secret.data(), 8)), std::string::npos);
    // The scalar was used to build a certificate request, work in which the clear private key is
    // handled in software.
    EXPECT_EQ(lower.find(hex(Bytes(kP256.begin(), kP256.begin() + 8))), std::string::npos);
}
