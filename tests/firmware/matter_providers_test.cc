/* The Matter providers over the key store on the network processor's
 * flash: commissioning secrets, attestation credentials and signing,
 * device instance information, and the onboarding codes made from them.
 * The verifier stored for a passcode, the QR text and the manual code are
 * checked against an independent reckoning (the oracle script, Python's
 * standard library on plain integers) and, as a second judge that must
 * agree with it, against the Matter JavaScript packages; the attestation
 * signature against the key's public point from the Python oracle. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CryptoStorage.h"
#include "core/record.h"
#include "nvm.h"
#include "VLMCommissionableDataProvider.h"
#include "VLMDeviceAttestationCredsProvider.h"
#include "VLMDeviceInstanceInfoProvider.h"
#include "crypto/CHIPCryptoPAL.h"
#include "firmware_test.h"
#include "host_tools.h"
#include "matter_js_oracle.h"
#include "nwp_boot.h"
#include "setup_payload/SetupPayload.h"
#include "uECC.h"
#include "vetu_hal_random.h"
#include "vetu_hal_crypto.h"
#include "vetu_hal_crypto_storage.h"

using namespace chip;
using namespace chip::DeviceLayer;
using fwtest::Bytes;
using fwtest::hex;
using fwtest::log;
using fwtest::unhex;

namespace {

// Nothing in this file reads the value. The variable only gives the "wifi" record a non-null
// address with static lifetime.
int g_wifi_marker;

/* The network processor and the NVM service up (the key store's access
 * mode lives there), then `body` on "Init". */
void run_store(std::function<void()> body)
{
    // The lambda takes its own copy of the callable, so running it does not depend on the
    // parameter still being alive.
    fwtest::run_with_nwp([body] {
        /* The small P-256 library's random source, as the platform sets it. */
        uECC_set_rng([](uint8_t *dest, unsigned size) {
            vetu_hal_random_fill_buf(dest, size);
            // uECC takes 1 as "buffer filled" and 0 as failure. This callback reports success
            // whatever the fill did, since the fill's result is not looked at.
            return 1;
        });
        // This comes before the spawn, so the record already exists when the NVM start thread
        // begins to run.
        vetu_record_create("wifi", &g_wifi_marker);
        fwtest::spawn(
            "nvm_start", 20, [] { nvm_on_system_start(); }, 2560);
        (void)vetu_record_open(RECORD_NVM);
        // The record was opened only to meet the NVM service's start: its pointer is dropped and
        // the hold is given back before the body runs. Without that step the body could reach the
        // key store before the service is up.
        vetu_record_close(RECORD_NVM);
        body();
    });
}

/* The Python oracle's answer to `args`, one line. */
std::string oracle(const std::string &args) { return mattertest::matter_oracle(args); }

// Copies the characters without a terminating zero, so an item made from text is exactly as long
// as the text.
Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }
// Low byte first, the order the providers expect in the store: 0xF34 becomes 34 0F.
Bytes le16(uint16_t v) { return {(uint8_t)v, (uint8_t)(v >> 8)}; }
// The same order over four bytes: 1000 is 0x3E8 and becomes E8 03 00 00.
Bytes le32(uint32_t v) { return {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}; }

// Writes one item to the main partition by wrapping the bytes in a temporary key object. It needs
// the store running, so it is called from inside a run_store body. The type and id together name
// the item.
void put(VetuHalCryptoKeyType type, uint32_t id, const Bytes &data)
{
    VetuHalCryptoKey *key = nullptr;
    // A failed ASSERT leaves only this helper and the calling test goes on, so a bad setup can
    // show up as further failures later.
    ASSERT_EQ(vetu_hal_crypto_key_init_raw(&key, type, data.data(), data.size()), VetuHalCryptoStatusOk);
    // EXPECT rather than ASSERT, so the key object is still freed when the write fails.
    EXPECT_EQ(vetu_hal_crypto_storage_write_ex(key, VetuHalCryptoPartitionMain, id, nullptr), VetuHalCryptoStatusOk);
    vetu_hal_crypto_key_free(key);
}

// Ids under this type, as put_setup writes them: 0 salt, 1 verifier, 2 iteration count, 3
// discriminator, 4 passcode.
constexpr auto kSetup = VetuHalCryptoKeyTypeMatterSetup;
// Ids used here: 0 the raw private key, 1 the device certificate, 2 the intermediate certificate.
constexpr auto kAttestation = VetuHalCryptoKeyTypeMatterAttestation;
// Ids used here: 0 vendor id, 1 product id, 2 vendor name, 7 serial number, 8 manufacturing date.
constexpr auto kInfo = VetuHalCryptoKeyTypeMatterDeviceInfo;

// The attestation scalar as 64 hex digits, 32 bytes. It is kept as text because it serves three
// ways: decoded into the store, passed to the oracle to get the public point, and searched for in
// the log.
const char *kPrivate = "c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721";

/* The commissioning items for `passcode`, with the oracle's verifier. */
void put_setup(uint32_t passcode, uint16_t discriminator, const Bytes &salt, uint32_t iterations, const Bytes &verifier)
{
    put(kSetup, 0, salt);
    // Stored as given, with no check that it belongs to the passcode. Tests that only build
    // onboarding codes therefore pass 97 filler bytes.
    put(kSetup, 1, verifier);
    put(kSetup, 2, le32(iterations));
    put(kSetup, 3, le16(discriminator));
    put(kSetup, 4, le32(passcode));
}

TEST(MatterProviders, CommissionableDataIsTheKeyStoresAndTheVerifierEqualsTheOracle)
{
    const Bytes salt = bytes("SPAKE2P Key Salt");
    // The oracle answers with three fields, w0, w1 and the verifier, and cut takes the third. 194
    // digits are 97 bytes, 32 of w0 and 65 of L; the substr also drops the newline that the shell
    // output ends with.
    const std::string verifier_hex =
        fwtest::shell("python3 '" VELMO_MATTER_ORACLE "' verifier 20202021 " + hex(salt) + " 1000 | cut -d' ' -f3")
            .output.substr(0, 194);
    const Bytes verifier = unhex(verifier_hex);
    // Stops here if the script gave no usable answer, before an empty or short verifier is stored
    // and every later comparison fails for the wrong reason.
    ASSERT_EQ(verifier.size(), 97u);
    run_store([&] {
        put_setup(20202021, 0xF34, salt, 1000, verifier);
        CommissionableDataProvider *p = VLM::GetCommissionableDataProvider();
        SetCommissionableDataProvider(p);
        ASSERT_EQ(GetCommissionableDataProvider(), p);
        // A discriminator has 12 bits, so 0xFFFF cannot be mistaken for an answer that was really
        // read.
        uint16_t discriminator = 0xFFFF;
        uint32_t passcode = 0, iterations = 0;
        EXPECT_EQ(p->GetSetupDiscriminator(discriminator), CHIP_NO_ERROR);
        EXPECT_EQ(discriminator, 0xF34); /* stored as 34 0F */
        EXPECT_EQ(p->GetSetupPasscode(passcode), CHIP_NO_ERROR);
        EXPECT_EQ(passcode, 20202021u);
        EXPECT_EQ(p->GetSpake2pIterationCount(iterations), CHIP_NO_ERROR);
        EXPECT_EQ(iterations, 1000u);
        uint8_t buf[97];
        // The span offers only 32 of the 97 bytes, the largest salt. The getter shrinks it to what
        // it wrote, here 16, and the next line relies on that size.
        MutableByteSpan salt_span(buf, 32);
        ASSERT_EQ(p->GetSpake2pSalt(salt_span), CHIP_NO_ERROR);
        EXPECT_EQ(Bytes(buf, buf + salt_span.size()), salt);

        /* The stored verifier is what the crypto layer computes from the
         * passcode, which the oracle computed independently. */
        MutableByteSpan v(buf);
        size_t v_len = 0;
        ASSERT_EQ(p->GetSpake2pVerifier(v, v_len), CHIP_NO_ERROR);
        EXPECT_EQ(v_len, 97u);
        uint8_t ws[80];
        // The passcode goes in as its four bytes in memory, low byte first: 20202021 is
        // 0x01344225, so the input is 25 42 34 01. The 80 bytes that come out are two 40-byte
        // halves, the first for w0 and the second for L.
        ASSERT_EQ(Crypto::PBKDF2_SHA256((const uint8_t *)&passcode, 4, salt.data(), salt.size(), iterations, 80, ws),
                  CHIP_NO_ERROR);
        Crypto::Spake2p_P256_SHA256_HKDF_HMAC spake;
        ASSERT_EQ(spake.InitInternal(), CHIP_NO_ERROR);
        uint8_t mine[97];
        // FELoad reduces the first 40-byte half modulo the curve order, and FEWrite then puts w0
        // out as 32 bytes at the front of the verifier.
        ASSERT_EQ(spake.FELoad(ws, 40, spake.ScalarW0()), CHIP_NO_ERROR);
        ASSERT_EQ(spake.FEWrite(spake.ScalarW0(), mine, 32), CHIP_NO_ERROR);
        // Goes in as the room available and comes back as the length written. L is an uncompressed
        // point: one format byte and two 32-byte coordinates, 65 in all.
        size_t l_len = 65;
        ASSERT_EQ(spake.ComputeL(mine + 32, &l_len, ws + 40, 40), CHIP_NO_ERROR);
        EXPECT_EQ(hex(Bytes(mine, mine + 97)), hex(Bytes(buf, buf + 97)));

        /* Too small a buffer: 0x19, and the length reports the span. */
        MutableByteSpan small(buf, 96);
        EXPECT_EQ(p->GetSpake2pVerifier(small, v_len), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(v_len, 96u);
        // The provider reads its values from the store and refuses both setters, so a test changes
        // a value by writing the item with put.
        EXPECT_EQ(p->SetSetupPasscode(1), CHIP_ERROR_NOT_IMPLEMENTED);
        EXPECT_EQ(p->SetSetupDiscriminator(1), CHIP_ERROR_NOT_IMPLEMENTED);
    });
    /* Nothing secret in the log. */
    EXPECT_EQ(log().find("20202021"), std::string::npos);
    // The first 16 digits, 8 bytes of w0, are enough to catch a partial dump as well as a whole
    // one. The search only finds lower-case hex without separators.
    EXPECT_EQ(log().find(verifier_hex.substr(0, 16)), std::string::npos);
}

TEST(MatterProviders, IntegersAreZeroFilledAndMissingItemsAreNotFound)
{
    run_store([] {
        put(kSetup, 2, {0x10});    /* a one-byte iteration count */
        put(kSetup, 3, {1, 2, 3}); /* a discriminator too long */
        CommissionableDataProviderImpl p;
        // All bits are set beforehand, so the one-byte item must give 0x10. If the upper bytes
        // were left alone, the result would be 0xFFFFFF10.
        uint32_t iterations = 0xFFFFFFFF;
        EXPECT_EQ(p.GetSpake2pIterationCount(iterations), CHIP_NO_ERROR);
        EXPECT_EQ(iterations, 0x10u);
        uint16_t d = 7;
        // Three bytes do not fit a uint16_t. The call must fail and leave the caller's 7 alone,
        // not hand out the first two bytes.
        EXPECT_EQ(p.GetSetupDiscriminator(d), CHIP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(d, 7);
        uint32_t pin = 5;
        // No passcode item was written in this run, so the lookup itself fails, and again the
        // output keeps its old value.
        EXPECT_EQ(p.GetSetupPasscode(pin), CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND);
        EXPECT_EQ(pin, 5u);
    });
}

TEST(MatterProviders, StatusTranslation)
{
    struct Case {
        VetuHalCryptoStatus status;
        uint32_t chip;
    };
    // The expected codes are plain numbers, so a change to the value of a named error constant
    // shows up here too. The last row is a status outside the named ones and must land on the same
    // code as the driver and access errors.
    const Case cases[] = {{VetuHalCryptoStatusOk, 0},
                          {VetuHalCryptoStatusFail, 0x9F},
                          {VetuHalCryptoStatusFailWrite, 0xAF},
                          {VetuHalCryptoStatusStorageFull, 0x0B},
                          {VetuHalCryptoStatusDuplicate, 0x1A},
                          {VetuHalCryptoStatusNotFound, 0xA0},
                          {VetuHalCryptoStatusErrorCrc, 0x13},
                          {VetuHalCryptoStatusUnavailable, 0x9F},
                          {VetuHalCryptoStatusInvalidParameter, 0x2F},
                          {VetuHalCryptoStatusDriverError, 0xAC},
                          {VetuHalCryptoStatusErrorAccess, 0xAC},
                          {(VetuHalCryptoStatus)77, 0xAC}};
    // The translation only maps one number to another, so no network processor or key store is
    // brought up for it.
    fwtest::run_body([&] {
        for (const Case &c : cases)
            EXPECT_EQ(VLM::TranslateVetuHalCryptoStatus(c.status).AsInteger(), c.chip) << (int)c.status;
    });
}

TEST(MatterProviders, AttestationSignsWithTheStoredKeyAndHoldsTheDeclaration)
{
    // Multiplying the base point by the private scalar gives the public key. Taking it from the
    // oracle means the signature is not judged by a public key that the firmware derived itself.
    const std::string pub = oracle(std::string("mul ") + kPrivate + " G");
    run_store([&] {
        put(kAttestation, 0, unhex(kPrivate));
        put(kAttestation, 1, bytes("device certificate"));
        put(kAttestation, 2, bytes("intermediate"));
        Credentials::VLM::VLMDACProvider &p = Credentials::VLM::GetDeviceAttestationCredentialsProvider();
        Credentials::SetDeviceAttestationCredentialsProvider(&p);
        // One buffer serves all the reads that follow, and each read overwrites the last, so every
        // result is compared before the next call.
        uint8_t buf[64];
        MutableByteSpan dac(buf);
        ASSERT_EQ(p.GetDeviceAttestationCert(dac), CHIP_NO_ERROR);
        EXPECT_EQ(Bytes(buf, buf + dac.size()), bytes("device certificate"));
        MutableByteSpan pai(buf);
        ASSERT_EQ(p.GetProductAttestationIntermediateCert(pai), CHIP_NO_ERROR);
        EXPECT_EQ(Bytes(buf, buf + pai.size()), bytes("intermediate"));
        MutableByteSpan fw(buf);
        EXPECT_EQ(p.GetFirmwareInformation(fw), CHIP_NO_ERROR);
        // Having no firmware information is not an error: the call succeeds and shrinks the span
        // to nothing.
        EXPECT_EQ(fw.size(), 0u);

        Bytes msg = bytes("attestation elements and challenge");
        // Larger than needed on purpose: the span must come back cut to 64 bytes, the raw form of
        // r and s at 32 bytes each, not a DER encoding.
        uint8_t sig[80];
        MutableByteSpan sig_span(sig);
        ASSERT_EQ(p.SignWithDeviceAttestationKey(ByteSpan(msg.data(), msg.size()), sig_span), CHIP_NO_ERROR);
        EXPECT_EQ(sig_span.size(), 64u);
        Bytes pub_bytes = unhex(pub);
        uint8_t raw[65];
        memcpy(raw, pub_bytes.data(), 65);
        Crypto::P256PublicKey key(raw);
        // The signature is verified instead of compared with fixed bytes, because ECDSA allows
        // many valid signatures for one message and key.
        EXPECT_EQ(key.ECDSA_validate_msg_signature(msg.data(), msg.size(), sig, 64), CHIP_NO_ERROR);
        EXPECT_NE(log().find("WARNING: Using unwrapped private key"), std::string::npos);
        // One byte short of the 64 a signature takes.
        MutableByteSpan short_sig(sig, 63);
        EXPECT_EQ(p.SignWithDeviceAttestationKey(ByteSpan(msg.data(), msg.size()), short_sig),
                  CHIP_ERROR_BUFFER_TOO_SMALL);

        MutableByteSpan cd(buf);
        // This read fails, and the same span is used again below. That works only because a
        // refused call leaves the span large enough for the 13-byte declaration.
        EXPECT_EQ(p.GetCertificationDeclaration(cd), CHIP_ERROR_CERTIFICATION_DECLARATION_NOT_FOUND);
        Bytes declaration = bytes("a declaration");
        p.SetCertificationDeclaration(declaration.data(), declaration.size());
        EXPECT_TRUE(p.HasCertificationDeclaration());
        MutableByteSpan small(buf, 4);
        // Four bytes of room for 13: the call is refused, not answered with a cut-off declaration.
        EXPECT_EQ(p.GetCertificationDeclaration(small), CHIP_ERROR_BUFFER_TOO_SMALL);
        ASSERT_EQ(p.GetCertificationDeclaration(cd), CHIP_NO_ERROR);
        EXPECT_EQ(Bytes(buf, buf + cd.size()), declaration);
    });
    EXPECT_EQ(log().find(kPrivate), std::string::npos);
}

TEST(MatterProviders, AShortAttestationKeyIsRefusedAndFreed)
{
    run_store([] {
        // One byte short of a P-256 private key, which is 32 bytes.
        put(kAttestation, 0, Bytes(31, 0x11));
        Credentials::VLM::VLMDACProvider p;
        Bytes msg = bytes("m");
        uint8_t sig[64];
        MutableByteSpan span(sig);
        EXPECT_EQ(p.SignWithDeviceAttestationKey(ByteSpan(msg.data(), 1), span), CHIP_ERROR_INVALID_KEY_LENGTH);
        EXPECT_NE(log().find("Wrong ECDSA-256 private key length"), std::string::npos);
        MutableByteSpan none(sig);
        // A second provider object over the same store. Only the key item was written, so its
        // certificate lookup finds nothing.
        Credentials::VLM::VLMDACProvider empty;
        EXPECT_EQ(empty.GetDeviceAttestationCert(none), CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND);
        /* An empty declaration stores nothing. */
        empty.SetCertificationDeclaration(msg.data(), 0);
        EXPECT_EQ(empty.GetCertificationDeclaration(none), CHIP_ERROR_CERTIFICATION_DECLARATION_NOT_FOUND);
    });
}

TEST(MatterProviders, ASecondDeclarationIsABrokenContract)
{
    // Setting a declaration reads no stored item, so the bare core is booted without the network
    // processor or the NVM service.
    fwtest::boot_core([] {
        // Static, so the bytes outlive the body whether or not the provider keeps a pointer to
        // them.
        static uint8_t d[2] = {1, 2};
        Credentials::VLM::VLMDACProvider &p = Credentials::VLM::GetDeviceAttestationCredentialsProvider();
        p.SetCertificationDeclaration(d, 2);
        // The same bytes again still stop the system: the rule is one declaration per provider
        // object, not one distinct value.
        p.SetCertificationDeclaration(d, 2);
    });
    fwtest::expect_crash("vetu_check failed");
}

TEST(MatterProviders, InstanceInfoTextsAreAlwaysTerminated)
{
    run_store([] {
        put(kInfo, 0, le16(0xFFF1));
        put(kInfo, 1, le16(0x8000));
        put(kInfo, 2, bytes("Velmo"));
        put(kInfo, 7, bytes("SN-0123456789ABCDEFGHIJKLMNOPQRS")); /* 32 characters */
        // Four bytes: the year low byte first, then month and day. EA 07 is 0x07EA, which is 2026,
        // followed by 12 and 29.
        put(kInfo, 8, {0xEA, 0x07, 12, 29});
        VLM::DeviceInstanceInfoProviderImpl &p = VLM::GetDeviceInstanceInfoProvider();
        SetDeviceInstanceInfoProvider(&p);
        uint16_t vid = 0, pid = 0;
        EXPECT_EQ(p.GetVendorId(vid), CHIP_NO_ERROR);
        EXPECT_EQ(vid, 0xFFF1);
        EXPECT_EQ(p.GetProductId(pid), CHIP_NO_ERROR);
        EXPECT_EQ(pid, 0x8000);
        char name[33];
        // Filled with a letter, so the string comparison can only match if the provider wrote the
        // terminator itself. Zeros left in the buffer would hide a missing one.
        memset(name, 'x', sizeof(name));
        EXPECT_EQ(p.GetVendorName(name, sizeof(name)), CHIP_NO_ERROR);
        EXPECT_STREQ(name, "Velmo");
        /* Exactly as long as the buffer: refused, not left unterminated. */
        memset(name, 'x', sizeof(name));
        EXPECT_EQ(p.GetSerialNumber(name, 32), CHIP_ERROR_BUFFER_TOO_SMALL);
        // 33 is the 32 characters plus the terminator, the smallest buffer that works.
        EXPECT_EQ(p.GetSerialNumber(name, 33), CHIP_NO_ERROR);
        EXPECT_STREQ(name, "SN-0123456789ABCDEFGHIJKLMNOPQRS");
        EXPECT_EQ(p.GetProductName(name, sizeof(name)), CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND);
        uint16_t year = 1;
        uint8_t month = 2, day = 3;
        EXPECT_EQ(p.GetManufacturingDate(year, month, day), CHIP_NO_ERROR);
        EXPECT_EQ(year, 2026);
        EXPECT_EQ(month, 12);
        EXPECT_EQ(day, 29);

        uint16_t hw = 0;
        // The hardware version is not read from the store: it is held by the provider once
        // SetHardwareVersion was called. Before that, both getters report a wrong state, not a
        // missing item.
        EXPECT_EQ(p.GetHardwareVersion(hw), CHIP_ERROR_INCORRECT_STATE);
        EXPECT_EQ(p.GetHardwareVersionString(name, sizeof(name)), CHIP_ERROR_INCORRECT_STATE);
        EXPECT_EQ(p.SetHardwareVersion(7, "rev-B-0123456789abcdefgh"), CHIP_NO_ERROR); /* 24 characters */
        EXPECT_EQ(p.GetHardwareVersion(hw), CHIP_NO_ERROR);
        EXPECT_EQ(hw, 7);
        EXPECT_EQ(p.GetHardwareVersionString(name, sizeof(name)), CHIP_NO_ERROR);
        // The setter kept 19 of the 24 characters and still reported success, so a longer revision
        // text is cut without an error.
        EXPECT_STREQ(name, "rev-B-0123456789abc");
        // This getter cuts to fit, five characters and the terminator here, where GetSerialNumber
        // refuses a buffer that is too small.
        EXPECT_EQ(p.GetHardwareVersionString(name, 6), CHIP_NO_ERROR);
        EXPECT_STREQ(name, "rev-B");
        uint8_t id[16];
        MutableByteSpan rid(id);
        EXPECT_EQ(p.GetRotatingDeviceIdUniqueId(rid), CHIP_NO_ERROR);
        EXPECT_EQ(rid.size(), 0u);
    });
}

/* The QR text and the manual code for a table of payloads, against the
 * oracle; invalid passcodes make no code. */
TEST(MatterProviders, OnboardingCodesEqualTheOracle)
{
    // One payload and the two texts expected for it. The texts start empty in the table and are
    // filled in from the oracle.
    struct Case {
        uint16_t vid, pid;
        uint8_t flow, caps;
        uint16_t discriminator;
        uint32_t passcode;
        std::string qr, manual;
    };
    std::vector<Case> cases = {
        {0xFFF1, 0x8000, 0, 4, 3840, 20202021, "", ""},  {0xFFF1, 0x8000, 0, 2, 3840, 20202021, "", ""},
        {0xFFF1, 0x8000, 2, 4, 3840, 20202021, "", ""},  {0x0001, 0x0002, 0, 4, 0, 1, "", ""},
        {0xFFFF, 0xFFFF, 1, 7, 0xFFF, 99999998, "", ""}, {0x1234, 0x5678, 2, 1, 0x123, 34567890, "", ""}};
    // Taken by reference, since the answers are written back into the table.
    for (Case &c : cases) {
        std::string args = std::to_string(c.vid) + " " + std::to_string(c.pid) + " " + std::to_string(c.flow);
        c.qr = oracle("qr " + args + " " + std::to_string(c.caps) + " " + std::to_string(c.discriminator) + " " +
                      std::to_string(c.passcode));
        // The capabilities are left out of this question because the manual code does not carry
        // them; only the QR text does.
        c.manual = oracle("manual " + args + " " + std::to_string(c.discriminator) + " " + std::to_string(c.passcode));
    }
    /* The two well-known examples, whatever the oracle says. */
    EXPECT_EQ(cases[1].qr, "MT:Y.K9042C00KA0648G00");
    // Worked through: 3840 is 0xF00, so the short discriminator is 15. Its upper two bits give the
    // digit 3. Its lower two bits above the passcode's low 14 bits give 3 * 16384 + 549 = 49701.
    // The rest of the passcode, 20202021 / 16384, gives 1233. The check digit 2 comes last.
    EXPECT_EQ(cases[0].manual, "34970112332");
    fwtest::run_body([&] {
        for (const Case &c : cases) {
            SetupPayload p;
            p.vendorID = c.vid;
            p.productID = c.pid;
            p.commissioningFlow = (CommissioningFlow)c.flow;
            p.rendezvousInformation = c.caps;
            p.discriminator = c.discriminator;
            p.setUpPINCode = c.passcode;
            char qr[64], manual[27];
            MutableCharSpan qs(qr), ms(manual);
            ASSERT_EQ(QRCodeSetupPayloadGenerator(p).payloadBase38Representation(qs), CHIP_NO_ERROR);
            EXPECT_EQ(std::string(qr), c.qr);
            // "MT:" and 19 base-38 characters. The payload is 11 bytes: three groups of three
            // bytes at five characters each, and the last two bytes as four.
            EXPECT_EQ(qs.size(), 22u);
            ASSERT_EQ(ManualSetupPayloadGenerator(p).payloadDecimalStringRepresentation(ms), CHIP_NO_ERROR);
            EXPECT_EQ(std::string(manual), c.manual);
        }
        // Zero, 99999999 and 100000000 lie outside 1 to 99999998. The others lie inside it but are
        // repeated or running digits, which are not allowed as passcodes.
        for (uint32_t bad : {0u, 11111111u, 22222222u, 99999999u, 12345678u, 87654321u, 100000000u}) {
            SetupPayload p;
            p.setUpPINCode = bad;
            char qr[64];
            MutableCharSpan qs(qr);
            EXPECT_EQ(QRCodeSetupPayloadGenerator(p).payloadBase38Representation(qs), CHIP_ERROR_INVALID_ARGUMENT)
                << bad;
            EXPECT_EQ(ManualSetupPayloadGenerator(p).payloadDecimalStringRepresentation(qs),
                      CHIP_ERROR_INVALID_ARGUMENT);
        }
        SetupPayload p;
        p.setUpPINCode = 20202021;
        // One above 0xFFF, the largest value 12 bits hold. The passcode is valid here, so the
        // discriminator alone causes the refusal.
        p.discriminator = 0x1000;
        char qr[64];
        MutableCharSpan qs(qr);
        EXPECT_EQ(QRCodeSetupPayloadGenerator(p).payloadBase38Representation(qs), CHIP_ERROR_INVALID_ARGUMENT);
        // Back in range, so the failures below come from the buffer sizes alone.
        p.discriminator = 1;
        // Room for the 22 characters but not for the terminator, which makes the text need 23.
        MutableCharSpan tiny(qr, 22);
        EXPECT_EQ(QRCodeSetupPayloadGenerator(p).payloadBase38Representation(tiny), CHIP_ERROR_BUFFER_TOO_SMALL);
        // The shortest manual code has 11 digits and so needs 12 bytes.
        MutableCharSpan tiny_manual(qr, 11);
        EXPECT_EQ(ManualSetupPayloadGenerator(p).payloadDecimalStringRepresentation(tiny_manual),
                  CHIP_ERROR_BUFFER_TOO_SMALL);
    });
}

/* The payload from the installed providers: what the key store holds. */
TEST(MatterProviders, PayloadFromTheInstalledProviders)
{
    // The ids in decimal: 65521 is 0xFFF1 and 32768 is 0x8000, the values stored below.
    const std::string expected = oracle("qr 65521 32768 0 4 3840 20202021");
    run_store([&] {
        SetupPayload before;
        // Nothing is installed yet at this point, so the payload cannot be made. The providers
        // must be set before GetSetupPayload is called.
        EXPECT_EQ(GetSetupPayload(before, 4), CHIP_ERROR_NOT_IMPLEMENTED);
        // The verifier is filler: the QR text needs only the passcode and discriminator from these
        // items.
        put_setup(20202021, 3840, bytes("SPAKE2P Key Salt"), 1000, Bytes(97, 1));
        put(kInfo, 0, le16(0xFFF1));
        put(kInfo, 1, le16(0x8000));
        SetCommissionableDataProvider(VLM::GetCommissionableDataProvider());
        SetDeviceInstanceInfoProvider(&VLM::GetDeviceInstanceInfoProvider());
        SetupPayload p;
        ASSERT_EQ(GetSetupPayload(p, 4), CHIP_NO_ERROR);
        char qr[64];
        MutableCharSpan qs(qr);
        ASSERT_EQ(QRCodeSetupPayloadGenerator(p).payloadBase38Representation(qs), CHIP_NO_ERROR);
        EXPECT_EQ(std::string(qr), expected);
    });
}

/* The answers of both independent judges, the Python oracle and the Matter
 * JavaScript packages, which must agree on each. */
std::vector<std::string> both_judges(const std::vector<std::string> &questions)
{
    // The JavaScript side gets all the questions in one call, while the oracle is asked one at a
    // time in the loop below.
    const std::vector<std::string> js = mattertest::matter_js(questions);
    // With no answers the list may be shorter than the questions, and indexing it below would run
    // past its end. The test counts as failed by then, so callers assert !HasFailure() before they
    // use the result.
    if (::testing::Test::HasFailure()) return js; /* no answers: the reason is reported */
    for (size_t i = 0; i < questions.size(); i++) EXPECT_EQ(js[i], oracle(questions[i])) << questions[i];
    return js;
}

/* The payload made from the key store's items, in every commissioning flow
 * (the standard flow's 11-digit manual code, the others' 21 digits with
 * vendor and product), gives the QR text and manual code both judges give,
 * for items at the edges of their fields. */
TEST(MatterProviders, OnboardingCodesFromTheKeyStoreEqualBothJudges)
{
    struct Items {
        uint16_t vid, pid, discriminator;
        uint32_t passcode;
        uint8_t caps;
    };
    // The short discriminator is the top four of the 12 bits: 0x0FF gives 0 and 0x100 gives 1. The
    // manual code splits the passcode after 14 bits: 16383 fills the low part, 16384 leaves it 0
    // and makes the high part 1. 67108864 is 2^26, the top bit of the 27-bit passcode field.
    const Items table[] = {
        {0xFFF1, 0x8000, 3840, 20202021, 4},  {0x0000, 0x0000, 0, 1, 0}, /* every field at its smallest */
        {0xFFFF, 0xFFFF, 4095, 99999998, 7},                             /* and at its largest */
        {0x1234, 0x5678, 0x0FF, 16383, 2},    /* short discriminator 0; the code's low passcode part full */
        {0x0001, 0xFFFE, 0x100, 16384, 1},    /* short discriminator 1; the high passcode part 1 */
        {0xFFF2, 0x0001, 0xC00, 67108864, 6}, /* the passcode's top bit in the QR payload */
        {0x8000, 0x7FFF, 0xAAA, 87654320, 5}, {0x0101, 0x1010, 0x555, 12345679, 3},
    };
    const uint8_t flows[] = {0, 1, 2};
    std::vector<std::string> questions;
    // Questions are laid out by item, then flow, then QR before manual, 48 in all. For item i and
    // flow f the QR answer is at 6 * i + 2 * f and the manual code follows it. The checking loop
    // must walk in the same order.
    for (const Items &c : table)
        for (uint8_t flow : flows) {
            const std::string ids = std::to_string(c.vid) + " " + std::to_string(c.pid) + " " + std::to_string(flow);
            const std::string code = std::to_string(c.discriminator) + " " + std::to_string(c.passcode);
            questions.push_back("qr " + ids + " " + std::to_string(c.caps) + " " + code);
            questions.push_back("manual " + ids + " " + code);
        }
    const std::vector<std::string> expected = both_judges(questions);
    ASSERT_FALSE(HasFailure());
    run_store([&] {
        SetCommissionableDataProvider(VLM::GetCommissionableDataProvider());
        SetDeviceInstanceInfoProvider(&VLM::GetDeviceInstanceInfoProvider());
        size_t at = 0;
        for (const Items &c : table) {
            // Clears the items of the previous row, so a value that failed to be written cannot be
            // covered by an old one.
            ASSERT_EQ(vetu_hal_crypto_storage_wipe(VetuHalCryptoPartitionMain), VetuHalCryptoStatusOk);
            put_setup(c.passcode, c.discriminator, bytes("SPAKE2P Key Salt"), 1000, Bytes(97, 1));
            put(kInfo, 0, le16(c.vid));
            put(kInfo, 1, le16(c.pid));
            SetupPayload p;
            ASSERT_EQ(GetSetupPayload(p, c.caps), CHIP_NO_ERROR);
            for (uint8_t flow : flows) {
                // The flow is not among the stored items. The test sets it on the payload, so one
                // payload serves all three flows.
                p.commissioningFlow = (CommissioningFlow)flow;
                char qr[64], manual[32];
                MutableCharSpan qs(qr), ms(manual);
                ASSERT_EQ(QRCodeSetupPayloadGenerator(p).payloadBase38Representation(qs), CHIP_NO_ERROR);
                EXPECT_EQ(std::string(qr), expected[at]) << questions[at];
                at++;
                ASSERT_EQ(ManualSetupPayloadGenerator(p).payloadDecimalStringRepresentation(ms), CHIP_NO_ERROR);
                EXPECT_EQ(std::string(manual), expected[at]) << questions[at];
                // The two other flows add five digits each for vendor and product: 11 + 10 = 21.
                EXPECT_EQ(ms.size(), flow == 0 ? 11u : 21u) << questions[at];
                at++;
            }
        }
    });
}

/* w0 and L as the device's crypto layer makes them from a passcode: PBKDF2
 * over the salt, then each 40-byte half reduced whole (FELoad, ComputeL);
 * w1 beside them, hex. */
struct DeviceVerifier {
    // The verifier is w0 followed by L, 194 hex digits, in the form the key store item holds once
    // decoded.
    std::string w0, w1, verifier;
};

// Runs the crypto layer alone, with no provider or store involved. It returns a value, so its
// checks are EXPECTs: a fatal ASSERT only compiles in a function returning void.
DeviceVerifier device_verifier(uint32_t passcode, const Bytes &salt, uint32_t iterations)
{
    DeviceVerifier out;
    uint8_t ws[80];
    EXPECT_EQ(Crypto::PBKDF2_SHA256((const uint8_t *)&passcode, 4, salt.data(), salt.size(), iterations, 80, ws),
              CHIP_NO_ERROR);
    Crypto::Spake2p_P256_SHA256_HKDF_HMAC spake;
    EXPECT_EQ(spake.InitInternal(), CHIP_NO_ERROR);
    uint8_t w0[32], w1[32], L[65];
    // Eight 32-bit words hold one reduced scalar. w1 gets its own storage here so that it does not
    // overwrite the w0 kept in the spake object.
    uint32_t fe[8];
    size_t l_len = sizeof(L);
    EXPECT_EQ(spake.FELoad(ws, 40, spake.ScalarW0()), CHIP_NO_ERROR);
    EXPECT_EQ(spake.FEWrite(spake.ScalarW0(), w0, 32), CHIP_NO_ERROR);
    EXPECT_EQ(spake.FELoad(ws + 40, 40, fe), CHIP_NO_ERROR);
    EXPECT_EQ(spake.FEWrite(fe, w1, 32), CHIP_NO_ERROR);
    // Takes the unreduced second half, not the w1 written above: ComputeL does its own reduction
    // before it multiplies the base point.
    EXPECT_EQ(spake.ComputeL(L, &l_len, ws + 40, 40), CHIP_NO_ERROR);
    EXPECT_EQ(l_len, 65u);
    out.w0 = hex(Bytes(w0, w0 + 32));
    out.w1 = hex(Bytes(w1, w1 + 32));
    out.verifier = out.w0 + hex(Bytes(L, L + 65));
    return out;
}

/* The verifier for a passcode, salt and iteration count, as the device
 * computes it, equals both judges' (salts of the smallest and largest size,
 * iteration counts from the smallest up); the key store holding the
 * judges' verifier hands out exactly that, and the device computes it again
 * from the passcode, salt and count the providers give. */
TEST(MatterProviders, TheVerifierForAPasscodeEqualsBothJudges)
{
    struct Setup {
        uint32_t passcode;
        Bytes salt;
        uint32_t iterations;
    };
    Bytes counting;
    // Bytes A0 to BF, all different, so a salt that is cut, shifted or reordered changes the
    // result. The last table row uses the first 17 of them, an odd length.
    for (unsigned i = 0; i < 32; i++) counting.push_back((uint8_t)(0xA0 + i));
    const std::vector<Setup> table = {
        {20202021, bytes("SPAKE2P Key Salt"), 1000},
        {1, Bytes(16, 0x00), 1000},
        {99999998, Bytes(32, 0xFF), 1000},
        {34567890, counting, 4096},
        {16384, Bytes(counting.begin(), counting.begin() + 17), 10000},
    };
    std::vector<std::string> questions;
    for (const Setup &c : table)
        questions.push_back("verifier " + std::to_string(c.passcode) + " " + hex(c.salt) + " " +
                            std::to_string(c.iterations));
    std::vector<std::vector<std::string>> expected;
    // Each answer splits into w0, w1 and the verifier, in that order.
    for (const std::string &answer : both_judges(questions)) expected.push_back(fwtest::split(answer, ' '));
    ASSERT_FALSE(HasFailure());
    // Makes sure that all three fields are there before they are indexed below.
    for (const std::vector<std::string> &e : expected) ASSERT_EQ(e.size(), 3u);
    run_store([&] {
        SetCommissionableDataProvider(VLM::GetCommissionableDataProvider());
        for (size_t i = 0; i < table.size(); i++) {
            const Setup &c = table[i];
            DeviceVerifier mine = device_verifier(c.passcode, c.salt, c.iterations);
            EXPECT_EQ(mine.w0, expected[i][0]) << questions[i];
            EXPECT_EQ(mine.w1, expected[i][1]) << questions[i];
            EXPECT_EQ(mine.verifier, expected[i][2]) << questions[i];

            ASSERT_EQ(vetu_hal_crypto_storage_wipe(VetuHalCryptoPartitionMain), VetuHalCryptoStatusOk);
            // The discriminator plays no part in the verifier, so a fixed one does.
            put_setup(c.passcode, 3840, c.salt, c.iterations, unhex(expected[i][2]));
            CommissionableDataProvider *p = GetCommissionableDataProvider();
            uint8_t salt[32], verifier[97];
            MutableByteSpan salt_span(salt), verifier_span(verifier);
            size_t verifier_len = 0;
            uint32_t passcode = 0, iterations = 0;
            ASSERT_EQ(p->GetSpake2pVerifier(verifier_span, verifier_len), CHIP_NO_ERROR);
            EXPECT_EQ(hex(Bytes(verifier, verifier + verifier_len)), expected[i][2]);
            ASSERT_EQ(p->GetSetupPasscode(passcode), CHIP_NO_ERROR);
            ASSERT_EQ(p->GetSpake2pSalt(salt_span), CHIP_NO_ERROR);
            ASSERT_EQ(p->GetSpake2pIterationCount(iterations), CHIP_NO_ERROR);
            // Computed again from what the providers returned, not from the table. A passcode,
            // salt or count that was damaged on its way through the store would give another
            // verifier.
            EXPECT_EQ(device_verifier(passcode, Bytes(salt, salt + salt_span.size()), iterations).verifier,
                      expected[i][2])
                << questions[i];
        }
    });
}

/* FELoad and ComputeL take the whole of a 40-byte input: its value mod n,
 * and that times G, equal both judges' for inputs at the edges (above n in
 * their first 32 bytes, a multiple of n plus one, the largest 40-byte
 * value); one that is 0 mod n has no L and is refused. */
TEST(MatterProviders, FortyByteScalarsAreReducedWholeAsBothJudgesReduceThem)
{
    // The order of the P-256 base point. Scalars are reduced modulo this value.
    const std::string n = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
    // Each input is 80 hex digits. Both n + 1 and 2^32 n + 1 reduce to 1, so their L is the base
    // point itself. A reduction that looked at only 32 of the 40 bytes would get the inputs with
    // bits outside those bytes wrong.
    const std::vector<std::string> inputs = {
        std::string(80, 'f'),
        "0000000000000001" + std::string(64, '0'),  /* 2^256 */
        "0000000000000000" + n.substr(0, 63) + "2", /* n + 1 */
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff0123456789abcdef",
        "00000000ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc63255100000001", /* 2^32 n + 1 */
        "8000000000000000000000000000000000000000000000000000000000000000000000000000002a",
    };
    std::vector<std::string> questions;
    for (const std::string &in : inputs) {
        // Two questions for each input: the reduced scalar lands at 2 * i and the point at 2 * i +
        // 1.
        questions.push_back("reduce " + in);
        questions.push_back("mul " + in + " G");
    }
    const std::vector<std::string> expected = both_judges(questions);
    ASSERT_FALSE(HasFailure());
    run_store([&] {
        Crypto::Spake2p_P256_SHA256_HKDF_HMAC spake;
        ASSERT_EQ(spake.InitInternal(), CHIP_NO_ERROR);
        for (size_t i = 0; i < inputs.size(); i++) {
            const Bytes in = unhex(inputs[i]);
            // Catches a literal above with a digit too many or too few.
            ASSERT_EQ(in.size(), 40u);
            uint32_t fe[8];
            uint8_t out[32], L[65];
            size_t l_len = sizeof(L);
            ASSERT_EQ(spake.FELoad(in.data(), in.size(), fe), CHIP_NO_ERROR);
            ASSERT_EQ(spake.FEWrite(fe, out, sizeof(out)), CHIP_NO_ERROR);
            EXPECT_EQ(hex(Bytes(out, out + 32)), expected[2 * i]) << inputs[i];
            ASSERT_EQ(spake.ComputeL(L, &l_len, in.data(), in.size()), CHIP_NO_ERROR);
            EXPECT_EQ(hex(Bytes(L, L + l_len)), expected[2 * i + 1]) << inputs[i];
        }
        /* n itself, and n 2^64: 0 mod n, so no point. */
        for (const std::string &zero : {"0000000000000000" + n, n + "0000000000000000"}) {
            const Bytes in = unhex(zero);
            uint8_t L[65];
            size_t l_len = sizeof(L);
            // Zero times the base point is the point at infinity, which has no coordinates to
            // write out as L.
            EXPECT_EQ(spake.ComputeL(L, &l_len, in.data(), in.size()), CHIP_ERROR_INTERNAL) << zero;
        }
    });
}

} // namespace

namespace {

/* The device's side of a PASE: SPAKE2+ verifier from the installed
 * commissionable data (w0 and L of the stored verifier); the commissioner's
 * side: prover from the passcode it was given, with PBKDF2 over the salt
 * and iteration count the device announces. Both run the real arithmetic of
 * the port's crypto layer. */
struct PaseResult {
    // Each side's verdict on the other's confirmation value, kept apart so that a test can show
    // both sides refusing.
    CHIP_ERROR device_confirm, commissioner_confirm;
    bool same_keys;
};

// Plays both roles in one call, and only the passcode differs between the caller's cases. The
// commissionable data provider must be installed and its store filled before it is called.
PaseResult pase(uint32_t passcode_typed)
{
    CommissionableDataProvider *p = GetCommissionableDataProvider();
    uint8_t salt[32], verifier[97];
    MutableByteSpan salt_span(salt), verifier_span(verifier);
    size_t verifier_len = 0;
    uint32_t iterations = 0;
    EXPECT_EQ(p->GetSpake2pSalt(salt_span), CHIP_NO_ERROR);
    EXPECT_EQ(p->GetSpake2pVerifier(verifier_span, verifier_len), CHIP_NO_ERROR);
    EXPECT_EQ(p->GetSpake2pIterationCount(iterations), CHIP_NO_ERROR);
    // The four letters and then zeros. Both sides must be given the same context, since it goes
    // into the hash that the keys come from.
    const uint8_t context[32] = {'P', 'A', 'S', 'E'};

    Crypto::Spake2p_P256_SHA256_HKDF_HMAC device, commissioner;
    // The stored verifier is split back into its parts: 32 bytes of w0, then 65 bytes of L. The
    // device side never uses the passcode.
    EXPECT_EQ(device.BeginVerifier(context, sizeof(context), verifier, 32, verifier + 32, 65), CHIP_NO_ERROR);
    uint8_t ws[80];
    EXPECT_EQ(Crypto::PBKDF2_SHA256((const uint8_t *)&passcode_typed, 4, salt, salt_span.size(), iterations, 80, ws),
              CHIP_NO_ERROR);
    // The prover gets both 40-byte halves as PBKDF2 made them and reduces them itself, unlike the
    // verifier, which starts from a finished w0 and L.
    EXPECT_EQ(commissioner.BeginProver(context, sizeof(context), ws, 40, ws + 40, 40), CHIP_NO_ERROR);

    uint8_t X[65], Y[65], cA[32], cB[32];
    size_t x_len = sizeof(X), y_len = sizeof(Y), ca_len = sizeof(cA), cb_len = sizeof(cB);
    // Round one gives each side's share, and round two needs the other side's, so both first
    // rounds come before either second one. A wrong passcode does not fail in any of these four
    // calls; it first shows in KeyConfirm.
    EXPECT_EQ(commissioner.ComputeRoundOne(X, &x_len), CHIP_NO_ERROR);
    EXPECT_EQ(device.ComputeRoundOne(Y, &y_len), CHIP_NO_ERROR);
    EXPECT_EQ(device.ComputeRoundTwo(X, x_len, cB, &cb_len), CHIP_NO_ERROR);
    EXPECT_EQ(commissioner.ComputeRoundTwo(Y, y_len, cA, &ca_len), CHIP_NO_ERROR);
    PaseResult r;
    r.device_confirm = device.KeyConfirm(cA, ca_len);
    r.commissioner_confirm = commissioner.KeyConfirm(cB, cb_len);
    uint8_t k1[16], k2[16];
    size_t l1 = sizeof(k1), l2 = sizeof(k2);
    // False when either side gives no key and also when the keys differ, so a refused confirmation
    // cannot pass as a match.
    r.same_keys = device.GetKeys(k1, &l1) == CHIP_NO_ERROR && commissioner.GetKeys(k2, &l2) == CHIP_NO_ERROR &&
        memcmp(k1, k2, 16) == 0;
    return r;
}

/* The verifier stored is the oracle's for 20202021: a PASE with that
 * passcode succeeds on both sides with the same session key; one digit off
 * and both sides refuse the other's confirmation. */
TEST(MatterProviders, PaseWithTheStoredVerifierSucceedsOnlyWithThePasscode)
{
    const Bytes salt = bytes("SPAKE2P Key Salt");
    const std::string line = oracle("verifier 20202021 " + hex(salt) + " 1000");
    // The verifier is the last of the three fields, so everything after the final space is taken.
    const Bytes verifier = unhex(line.substr(line.rfind(' ') + 1));
    ASSERT_EQ(verifier.size(), 97u);
    run_store([&] {
        put_setup(20202021, 3840, salt, 1000, verifier);
        SetCommissionableDataProvider(VLM::GetCommissionableDataProvider());
        PaseResult good = pase(20202021);
        EXPECT_EQ(good.device_confirm, CHIP_NO_ERROR);
        EXPECT_EQ(good.commissioner_confirm, CHIP_NO_ERROR);
        EXPECT_TRUE(good.same_keys);
        // Both rounds still run to the end with the wrong passcode, since pase() expects each of
        // them to succeed. The two confirmations are what must fail.
        PaseResult bad = pase(20202022);
        EXPECT_EQ(bad.device_confirm, CHIP_ERROR_INTERNAL);
        EXPECT_EQ(bad.commissioner_confirm, CHIP_ERROR_INTERNAL);
        EXPECT_FALSE(bad.same_keys);
    });
}

/* The protocol's order and its inputs are checked. */
TEST(MatterProviders, Spake2pStepsOutOfOrderAreRefused)
{
    run_store([] {
        Crypto::Spake2p_P256_SHA256_HKDF_HMAC s;
        uint8_t out[65];
        size_t len = sizeof(out);
        // Neither BeginProver nor BeginVerifier was called yet, so there is no role to compute a
        // share for.
        EXPECT_EQ(s.ComputeRoundOne(out, &len), CHIP_ERROR_INCORRECT_STATE);
        // The format byte is that of an uncompressed point, but both coordinates are zero, and
        // that point is not on P-256.
        uint8_t w0[32] = {1}, L[65] = {0x04};
        // The same bad L is passed here as in the next call, yet the error is the one for
        // arguments: lengths are checked before the point is.
        EXPECT_EQ(s.BeginVerifier(nullptr, 0, w0, 31, L, 65), CHIP_ERROR_INVALID_ARGUMENT);
        /* L off the curve */
        EXPECT_EQ(s.BeginVerifier(nullptr, 0, w0, 32, L, 65), CHIP_ERROR_INTERNAL);
        uint8_t ws[40] = {7};
        // The object can be started again after a refused BeginVerifier, and in the other role.
        ASSERT_EQ(s.BeginProver(nullptr, 0, ws, 40, ws, 40), CHIP_NO_ERROR);
        // The prover has begun but no round has run, so there is nothing to confirm against.
        EXPECT_EQ(s.KeyConfirm(out, 32), CHIP_ERROR_INCORRECT_STATE);
        // The length is the room offered, one byte less than a 65-byte share needs.
        len = 64;
        EXPECT_EQ(s.ComputeRoundOne(out, &len), CHIP_ERROR_BUFFER_TOO_SMALL);
        len = sizeof(out);
        // The refused call did not use up the step: the same round succeeds once there is room.
        ASSERT_EQ(s.ComputeRoundOne(out, &len), CHIP_NO_ERROR);
        // Marked as an uncompressed point, but its coordinates do not satisfy the curve equation.
        // A peer's share like this must be refused before it is multiplied by a secret scalar.
        uint8_t bad[65] = {0x04, 1, 2, 3};
        uint8_t c[32];
        size_t clen = sizeof(c);
        EXPECT_EQ(s.ComputeRoundTwo(bad, sizeof(bad), c, &clen), CHIP_ERROR_INTERNAL);
        // The failed second round must not have moved the protocol on, so no keys are given out.
        EXPECT_EQ(s.GetKeys(c, &clen), CHIP_ERROR_INCORRECT_STATE);
    });
}

} // namespace
