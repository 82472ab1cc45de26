/* Mbed TLS as built for the firmware, through PSA: a P-256 key imported,
 * messages signed and verified, the public key exported, a certificate
 * signing request written with the PSA key, entropy from the chip's random
 * source and the library's locks on core mutexes. OpenSSL, a different
 * implementation, checks the same public key, signature and request on the
 * host side. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/kernel.h"
#include "core/thread.h"
#include "firmware_test.h"
#include "host_tools.h"
#include "mbedtls/pk.h"
#include "mbedtls/threading.h"
#include "mbedtls/x509_csr.h"
#include "psa/crypto.h"
#include "sl_mbedtls.h"
#include "vchip_hwrng.h"
#include "vetu_hal_random.h"

using fwtest::log;

namespace {

using fwtest::Bytes;

VetuThread *spawn(const char *name, std::function<void()> fn)
{
    return fwtest::spawn(name, VetuThreadPriorityNormal, std::move(fn), 8192);
}

/* Runs `body` on an "Init" with room for the library's deepest calls. */
void run_body(std::function<void()> body, uint64_t ms = 600000)
{
    fwtest::run_body([](std::function<void()> b) { fwtest::boot_core(std::move(b), 16384); }, std::move(body), ms);
}

/* The private scalar of a fixed test key. */
const Bytes kPrivateKey = {0xC9, 0xAF, 0xA9, 0xD8, 0x45, 0xBA, 0x75, 0x16, 0x6B, 0x5C, 0x21,
                           0x57, 0x67, 0xB1, 0xD6, 0x93, 0x4E, 0x50, 0xC3, 0xDB, 0x36, 0xE8,
                           0x9B, 0x12, 0x7B, 0x8A, 0x62, 0x2B, 0x12, 0x0F, 0x67, 0x21};

psa_key_id_t import_p256(const Bytes &priv)
{
    psa_key_attributes_t attributes = PSA_KEY_ATTRIBUTES_INIT;
    psa_set_key_type(&attributes, PSA_KEY_TYPE_ECC_KEY_PAIR(PSA_ECC_FAMILY_SECP_R1));
    psa_set_key_bits(&attributes, 256);
    psa_set_key_algorithm(&attributes, PSA_ALG_ECDSA(PSA_ALG_SHA_256));
    psa_set_key_usage_flags(&attributes,
                            PSA_KEY_USAGE_SIGN_MESSAGE | PSA_KEY_USAGE_VERIFY_MESSAGE | PSA_KEY_USAGE_SIGN_HASH |
                                PSA_KEY_USAGE_VERIFY_HASH);
    psa_key_id_t id = 0;
    psa_status_t status = psa_import_key(&attributes, priv.data(), priv.size(), &id);
    EXPECT_EQ(status, PSA_SUCCESS);
    return id;
}

/* ---- host side: DER framing and OpenSSL ---- */

Bytes der_integer(const uint8_t *value, size_t size)
{
    while (size > 1 && value[0] == 0 && !(value[1] & 0x80)) {
        value++;
        size--;
    }
    Bytes out = {0x02};
    bool pad = value[0] & 0x80;
    out.push_back((uint8_t)(size + pad));
    if (pad) out.push_back(0);
    out.insert(out.end(), value, value + size);
    return out;
}

/* An ECDSA signature as DER from its raw r || s. */
Bytes der_signature(const Bytes &raw)
{
    Bytes r = der_integer(raw.data(), 32), s = der_integer(raw.data() + 32, 32);
    Bytes out = {0x30, (uint8_t)(r.size() + s.size())};
    out.insert(out.end(), r.begin(), r.end());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

/* SubjectPublicKeyInfo of an uncompressed P-256 point. */
Bytes der_public_key(const Bytes &point)
{
    Bytes out = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01,
                 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
    out.insert(out.end(), point.begin(), point.end());
    return out;
}

/* The SEC1 private key of a P-256 scalar, without its public part. */
Bytes der_private_key(const Bytes &scalar)
{
    Bytes out = {0x30, 0x31, 0x02, 0x01, 0x01, 0x04, 0x20};
    out.insert(out.end(), scalar.begin(), scalar.end());
    const Bytes curve = {0xA0, 0x0A, 0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
    out.insert(out.end(), curve.begin(), curve.end());
    return out;
}

using fwtest::have_openssl;
using fwtest::Shell;

Shell run(const std::string &command) { return fwtest::shell(command); }

/* Each test's own folder. */
class TempDir : public fwtest::TempDir {
public:
    TempDir() : fwtest::TempDir("mbedtls_psa_test") { }
};

} // namespace

/* Import, sign, verify and export through PSA; a tampered message fails
 * verification. OpenSSL then finds the same public key from the private
 * scalar, accepts the signature over the message and its digest, and
 * rejects it over the tampered message. */
TEST(MbedtlsPsa, P256SignVerifyExportCheckedByOpenSsl)
{
    const std::string message = "Velmo co-processor signing check";
    Bytes pub, sig, digest;
    psa_status_t init = -1, verify_ok = -1, verify_tampered = -1, verify_hash_ok = -1, destroy = -1;
    run_body([&] {
        vetu_hal_random_init();
        sl_mbedtls_init();
        init = psa_crypto_init();
        psa_key_id_t id = import_p256(kPrivateKey);

        pub.resize(PSA_EXPORT_PUBLIC_KEY_MAX_SIZE);
        size_t length = 0;
        ASSERT_EQ(psa_export_public_key(id, pub.data(), pub.size(), &length), PSA_SUCCESS);
        pub.resize(length);

        sig.resize(PSA_SIGNATURE_MAX_SIZE);
        ASSERT_EQ(psa_sign_message(id, PSA_ALG_ECDSA(PSA_ALG_SHA_256), (const uint8_t *)message.data(), message.size(),
                                   sig.data(), sig.size(), &length),
                  PSA_SUCCESS);
        sig.resize(length);
        verify_ok = psa_verify_message(id, PSA_ALG_ECDSA(PSA_ALG_SHA_256), (const uint8_t *)message.data(),
                                       message.size(), sig.data(), sig.size());
        std::string tampered = message;
        tampered[0] ^= 1;
        verify_tampered = psa_verify_message(id, PSA_ALG_ECDSA(PSA_ALG_SHA_256), (const uint8_t *)tampered.data(),
                                             tampered.size(), sig.data(), sig.size());

        digest.resize(32);
        ASSERT_EQ(psa_hash_compute(PSA_ALG_SHA_256, (const uint8_t *)message.data(), message.size(), digest.data(),
                                   digest.size(), &length),
                  PSA_SUCCESS);
        verify_hash_ok =
            psa_verify_hash(id, PSA_ALG_ECDSA(PSA_ALG_SHA_256), digest.data(), digest.size(), sig.data(), sig.size());
        destroy = psa_destroy_key(id);
    });
    EXPECT_EQ(init, PSA_SUCCESS);
    EXPECT_EQ(verify_ok, PSA_SUCCESS);
    EXPECT_EQ(verify_tampered, PSA_ERROR_INVALID_SIGNATURE);
    EXPECT_EQ(verify_hash_ok, PSA_SUCCESS);
    EXPECT_EQ(destroy, PSA_SUCCESS);
    ASSERT_EQ(pub.size(), 65u);
    EXPECT_EQ(pub[0], 0x04);
    ASSERT_EQ(sig.size(), 64u);

    if (!have_openssl()) GTEST_SKIP() << "openssl is not installed (tools/setup.sh installs it)";
    TempDir dir;
    std::string pub_der = dir.write("pub.der", der_public_key(pub));
    std::string sig_der = dir.write("sig.der", der_signature(sig));
    std::string msg = dir.write("msg.bin", Bytes(message.begin(), message.end()));
    std::string tampered_msg = message;
    tampered_msg[0] ^= 1;
    std::string bad = dir.write("tampered.bin", Bytes(tampered_msg.begin(), tampered_msg.end()));
    std::string dig = dir.write("digest.bin", digest);
    std::string priv = dir.write("priv.der", der_private_key(kPrivateKey));

    Shell derived = run("openssl ec -inform DER -in " + priv + " -pubout -outform DER -out " + dir.file("derived.der"));
    ASSERT_EQ(derived.status, 0) << derived.output;
    EXPECT_EQ(dir.read("derived.der"), der_public_key(pub));

    Shell pem = run("openssl pkey -pubin -inform DER -in " + pub_der + " -out " + dir.file("pub.pem"));
    ASSERT_EQ(pem.status, 0) << pem.output;
    Shell good = run("openssl dgst -sha256 -verify " + dir.file("pub.pem") + " -signature " + sig_der + " " + msg);
    EXPECT_EQ(good.status, 0) << good.output;
    EXPECT_NE(good.output.find("Verified OK"), std::string::npos) << good.output;
    Shell on_digest =
        run("openssl pkeyutl -verify -pubin -keyform DER -inkey " + pub_der + " -in " + dig + " -sigfile " + sig_der);
    EXPECT_EQ(on_digest.status, 0) << on_digest.output;
    Shell rejected = run("openssl dgst -sha256 -verify " + dir.file("pub.pem") + " -signature " + sig_der + " " + bad);
    EXPECT_NE(rejected.status, 0) << rejected.output;
    EXPECT_NE(rejected.output.find("Verification failure"), std::string::npos) << rejected.output;
}

/* A certificate signing request signed through the PSA key (an opaque key
 * context, as the crypto front end writes it): OpenSSL checks its
 * signature, reads its subject and finds the key's public part in it. */
TEST(MbedtlsPsa, CsrWithPsaKeyCheckedByOpenSsl)
{
    Bytes csr, pub;
    int written = 0;
    run_body([&] {
        vetu_hal_random_init();
        sl_mbedtls_init();
        ASSERT_EQ(psa_crypto_init(), PSA_SUCCESS);
        psa_key_id_t id = import_p256(kPrivateKey);
        pub.resize(65);
        size_t length = 0;
        ASSERT_EQ(psa_export_public_key(id, pub.data(), pub.size(), &length), PSA_SUCCESS);

        mbedtls_pk_context key;
        mbedtls_pk_init(&key);
        ASSERT_EQ(mbedtls_pk_setup_opaque(&key, id), 0);
        mbedtls_x509write_csr writer;
        mbedtls_x509write_csr_init(&writer);
        ASSERT_EQ(mbedtls_x509write_csr_set_subject_name(&writer, "CN=velmo-test,O=Velmo"), 0);
        mbedtls_x509write_csr_set_md_alg(&writer, MBEDTLS_MD_SHA256);
        mbedtls_x509write_csr_set_key(&writer, &key);
        Bytes buffer(2048);
        written = mbedtls_x509write_csr_der(&writer, buffer.data(), buffer.size(), nullptr, nullptr);
        if (written > 0) csr.assign(buffer.end() - written, buffer.end());
        mbedtls_x509write_csr_free(&writer);
        mbedtls_pk_free(&key);
        EXPECT_EQ(psa_destroy_key(id), PSA_SUCCESS);
    });
    ASSERT_GT(written, 0);

    if (!have_openssl()) GTEST_SKIP() << "openssl is not installed (tools/setup.sh installs it)";
    TempDir dir;
    std::string path = dir.write("csr.der", csr);
    Shell verified = run("openssl req -inform DER -in " + path + " -verify -noout -subject");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_NE(verified.output.find("verify OK"), std::string::npos) << verified.output;
    EXPECT_NE(verified.output.find("CN = velmo-test"), std::string::npos) << verified.output;
    EXPECT_NE(verified.output.find("O = Velmo"), std::string::npos) << verified.output;

    Shell key = run("openssl req -inform DER -in " + path + " -noout -pubkey -out " + dir.file("csr_pub.pem"));
    ASSERT_EQ(key.status, 0) << key.output;
    Shell der =
        run("openssl pkey -pubin -in " + dir.file("csr_pub.pem") + " -outform DER -out " + dir.file("csr_pub.der"));
    ASSERT_EQ(der.status, 0) << der.output;
    EXPECT_EQ(dir.read("csr_pub.der"), der_public_key(pub));
}

/* The library's entropy is the chip's random source, read while the
 * generator runs; its locks are core mutexes, installed by the platform
 * support, and hold when several threads sign at once. */
TEST(MbedtlsPsa, EntropyFromTheRandomSourceAndLocksOnCoreMutexes)
{
    uint32_t reads_before_init = 0, reads_after_init = 0;
    bool mutex_installed_before = true, mutex_installed_after = false;
    static int verified;
    static int signers_done;
    run_body([&] {
        vetu_hal_random_init();
        mutex_installed_before = mbedtls_threading_key_slot_mutex.mutex != nullptr;
        sl_mbedtls_init();
        sl_mbedtls_init(); /* later calls change nothing */
        mutex_installed_after = mbedtls_threading_key_slot_mutex.mutex != nullptr;
        reads_before_init = vchip::hwrng_read_count();
        ASSERT_EQ(psa_crypto_init(), PSA_SUCCESS);
        reads_after_init = vchip::hwrng_read_count();

        static psa_key_id_t id;
        id = import_p256(kPrivateKey);
        for (int t = 0; t < 3; t++) {
            spawn("Signer", [] {
                for (int i = 0; i < 3; i++) {
                    uint8_t msg[16] = {};
                    psa_generate_random(msg, sizeof(msg));
                    uint8_t sig[64];
                    size_t length = 0;
                    if (psa_sign_message(id, PSA_ALG_ECDSA(PSA_ALG_SHA_256), msg, sizeof(msg), sig, sizeof(sig),
                                         &length) == PSA_SUCCESS &&
                        psa_verify_message(id, PSA_ALG_ECDSA(PSA_ALG_SHA_256), msg, sizeof(msg), sig, length) ==
                            PSA_SUCCESS) {
                        verified++;
                    }
                    vetu_delay_tick(1);
                }
                signers_done++;
            });
        }
        while (signers_done < 3) vetu_delay_tick(10);
        psa_destroy_key(id);
    });
    EXPECT_FALSE(mutex_installed_before);
    EXPECT_TRUE(mutex_installed_after);
    EXPECT_GT(reads_after_init, reads_before_init);
    EXPECT_EQ(vchip::hwrng_stale_read_count(), 0u);
    EXPECT_EQ(verified, 9);
}
