/*
 * The network processor's crypto engine: AES, ECDSA signatures, key
 * wrapping and the true random number generator, computed for real
 * (vnwp_engine.h).
 *
 * What it models:
 * - AES (NWP_CMD_AES): encryption in CBC, ECB or CTR (the IV is the
 *   initial counter block, incremented as a 128-bit big-endian number);
 *   a message that is not a multiple of 16 or longer than 1400 bytes, a
 *   key size other than 16, 24 or 32, a decrypt request, or an unknown
 *   mode are NWP_STATUS_INVALID_PARAMETER. A wrapped key is unwrapped first
 *   (its 32 bytes) and its first key_size bytes used.
 * - ECDSA (NWP_CMD_ECDSA_SIGN): the message hashed with SHA-256, -384 or
 *   -512, signed on P-256 (curve 7) or P-224 (curve 14) with a nonce
 *   derived from key and digest (the same request gives the same
 *   signature), answered as DER. A clear key must have the curve's size; a
 *   wrapped one is 32 bytes, of which the curve's size is used once
 *   unwrapped. A scalar that is no valid private key is
 *   NWP_STATUS_INVALID_PARAMETER; a signature longer than the room the
 *   request gives is NWP_STATUS_WOULD_OVERFLOW.
 * - Wrap (NWP_CMD_WRAP): AES-256 under the hardware key (vnwp_crypto.h)
 *   with the request's IV, in CBC mode (IV mode 1) or ECB (0). Without
 *   padding the key (at most 32 bytes) is zero-padded to 32 and wrapped
 *   into 32; with padding it is zero-padded to a multiple of 16. The
 *   format carries no check value: a key wrapped on another device
 *   unwraps to other bytes, which show as wrong results, as on a processor
 *   whose key store was restored from another device.
 * - Random numbers: the entropy check answers OK; the programmed key is
 *   kept; each draw is AES-256 in counter mode under a key derived from the
 *   hardware key and the programmed key, its counter starting from the
 *   draw count and the virtual time, so runs repeat exactly.
 *
 * Where it differs from a real processor: every request takes the command
 * time, whatever its length; there are no key slots in the processor
 * (slot 0, the key in the request, is all there is).
 */
#include <cstring>

#include "vchip.h"
#include "vnwp.h"
#include "vnwp_crypto.h"
#include "vnwp_engine.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

using engine::AesMode;

template <typename T> bool take_record(const std::vector<uint8_t> &payload, T *out)
{
    if (payload.size() != sizeof(T)) return false;
    memcpy(out, payload.data(), sizeof(T));
    return true;
}

void wipe(void *p, size_t n)
{
    volatile uint8_t *b = (volatile uint8_t *)p;
    while (n--) *b++ = 0;
}

class CryptoPart : public Part {
public:
    const char *name() const override { return "crypto"; }

    void power_on() override
    {
        trng_key = {};
        last_aes = {};
        last_ecdsa = {};
        last_wrap = {};
    }

    bool command(uint32_t token, uint32_t code, const std::vector<uint8_t> &payload) override
    {
        std::vector<uint8_t> out;
        uint32_t status;
        switch (code) {
        case NWP_CMD_AES: status = aes(payload, &out); break;
        case NWP_CMD_ECDSA_SIGN: status = ecdsa(payload, &out); break;
        case NWP_CMD_WRAP: status = wrap(payload, &out); break;
        case NWP_CMD_TRNG_ENTROPY: status = payload.empty() ? NWP_STATUS_OK : NWP_STATUS_INVALID_PARAMETER; break;
        case NWP_CMD_TRNG_KEY:
            status = NWP_STATUS_INVALID_PARAMETER;
            if (payload.size() == trng_key.size()) {
                memcpy(trng_key.data(), payload.data(), trng_key.size());
                status = NWP_STATUS_OK;
            }
            break;
        case NWP_CMD_TRNG_RANDOM: status = random(payload, &out); break;
        default: return false;
        }
        if (status != NWP_STATUS_OK) out.clear();
        processor().respond(token, code, status, out.data(), out.size(), world().timing.command_ms);
        wipe(out.data(), out.size());
        return true;
    }

    HardwareKey hardware_key() const
    {
        if (key_set) return key;
        /* The processor's own: from its built-in address. */
        static const char kLabel[] = "velmo nwp hardware key";
        uint8_t seed[sizeof kLabel + 6];
        memcpy(seed, kLabel, sizeof kLabel);
        memcpy(seed + sizeof kLabel, world().station_mac.data(), 6);
        HardwareKey k;
        engine::sha256(seed, sizeof seed, k.data());
        return k;
    }

    /* The 32 wrapped bytes back to the clear key's bytes. */
    bool unwrap32(const NWP_KeyRecord &key, const uint8_t *wrapped, uint8_t clear[32]) const
    {
        HardwareKey k = hardware_key();
        AesMode mode = key.wrap_iv_mode == 1 ? AesMode::Cbc : AesMode::Ecb;
        bool ok = engine::aes_decrypt(mode, k.data(), k.size(), key.wrap_iv, wrapped, 32, clear);
        wipe(k.data(), k.size());
        return ok;
    }

    uint32_t aes(const std::vector<uint8_t> &payload, std::vector<uint8_t> *out)
    {
        NWP_AesRecord r;
        if (!take_record(payload, &r)) return NWP_STATUS_INVALID_PARAMETER;
        last_aes = r;
        AesMode mode;
        switch (r.mode) {
        case 1: mode = AesMode::Cbc; break;
        case 2: mode = AesMode::Ecb; break;
        case 3: mode = AesMode::Ctr; break;
        default: return NWP_STATUS_INVALID_PARAMETER;
        }
        if (r.encrypt != 1 || r.msg_length % 16 || r.msg_length > 1400) return NWP_STATUS_INVALID_PARAMETER;
        if (r.key.key_size != 16 && r.key.key_size != 24 && r.key.key_size != 32) return NWP_STATUS_INVALID_PARAMETER;
        if (r.key.key_type > 1) return NWP_STATUS_INVALID_PARAMETER;
        uint8_t key[32];
        memcpy(key, r.key_bytes, sizeof key);
        if (r.key.key_type == 1 && !unwrap32(r.key, r.key_bytes, key)) return NWP_STATUS_FAIL;
        /* The message is copied as the command is taken. */
        std::vector<uint8_t> msg(r.msg_length);
        if (r.msg_length) memcpy(msg.data(), (const void *)(uintptr_t)r.msg_addr, r.msg_length);
        out->resize(r.msg_length);
        bool ok = engine::aes_encrypt(mode, key, r.key.key_size, r.iv, msg.data(), msg.size(), out->data());
        wipe(key, sizeof key);
        wipe(msg.data(), msg.size());
        return ok ? NWP_STATUS_OK : NWP_STATUS_FAIL;
    }

    uint32_t ecdsa(const std::vector<uint8_t> &payload, std::vector<uint8_t> *out)
    {
        NWP_EcdsaRecord r;
        if (!take_record(payload, &r)) return NWP_STATUS_INVALID_PARAMETER;
        last_ecdsa = r;
        engine::Curve curve;
        size_t size;
        if (r.curve_id == 7) {
            curve = engine::Curve::P256;
            size = 32;
        } else if (r.curve_id == 14) {
            curve = engine::Curve::P224;
            size = 28;
        } else {
            return NWP_STATUS_INVALID_PARAMETER;
        }
        engine::Digest digest;
        switch (r.sha_mode) {
        case 1: digest = engine::Digest::Sha256; break;
        case 2: digest = engine::Digest::Sha384; break;
        case 3: digest = engine::Digest::Sha512; break;
        default: return NWP_STATUS_INVALID_PARAMETER;
        }
        if (r.operation != 2 || r.key.key_type > 1) return NWP_STATUS_INVALID_PARAMETER;
        uint8_t d[32];
        if (r.key.key_type == 1) {
            if (r.private_key_length != 32 || !unwrap32(r.key, r.private_key, d)) return NWP_STATUS_INVALID_PARAMETER;
        } else {
            if (r.private_key_length != size) return NWP_STATUS_INVALID_PARAMETER;
            memcpy(d, r.private_key, size);
        }
        std::vector<uint8_t> msg(r.message_length);
        if (r.message_length) memcpy(msg.data(), (const void *)(uintptr_t)r.message_addr, r.message_length);
        uint8_t der[engine::kMaxSignature];
        size_t der_len = 0;
        bool ok = engine::ecdsa_sign(curve, d, size, digest, msg.data(), msg.size(), der, &der_len);
        wipe(d, sizeof d);
        if (!ok) return NWP_STATUS_INVALID_PARAMETER;
        if (der_len > r.signature_capacity) return NWP_STATUS_WOULD_OVERFLOW;
        out->assign(der, der + der_len);
        return NWP_STATUS_OK;
    }

    uint32_t wrap(const std::vector<uint8_t> &payload, std::vector<uint8_t> *out)
    {
        NWP_WrapRecord r;
        if (!take_record(payload, &r)) return NWP_STATUS_INVALID_PARAMETER;
        last_wrap = r;
        if (!wrap_available) return NWP_STATUS_WRAP_NOT_AVAILABLE;
        if (r.key_size == 0 || r.key_size > 1400 || r.wrap_iv_mode > 1) return NWP_STATUS_INVALID_PARAMETER;
        if (!r.padding && r.key_size > 32) return NWP_STATUS_INVALID_PARAMETER;
        size_t wrapped = r.padding ? (r.key_size + 15) / 16 * 16 : 32;
        std::vector<uint8_t> clear(wrapped, 0);
        memcpy(clear.data(), (const void *)(uintptr_t)r.key_addr, r.key_size);
        HardwareKey k = hardware_key();
        out->resize(wrapped);
        AesMode mode = r.wrap_iv_mode == 1 ? AesMode::Cbc : AesMode::Ecb;
        bool ok = engine::aes_encrypt(mode, k.data(), k.size(), r.wrap_iv, clear.data(), wrapped, out->data());
        wipe(k.data(), k.size());
        wipe(clear.data(), clear.size());
        return ok ? NWP_STATUS_OK : NWP_STATUS_FAIL;
    }

    uint32_t random(const std::vector<uint8_t> &payload, std::vector<uint8_t> *out)
    {
        uint32_t length;
        if (!take_record(payload, &length) || length == 0 || length > NWP_TRNG_MAX) {
            return NWP_STATUS_INVALID_PARAMETER;
        }
        /* The generator's key: the hardware key and the programmed key. */
        uint8_t seed[32 + 16];
        HardwareKey k = hardware_key();
        memcpy(seed, k.data(), 32);
        memcpy(seed + 32, trng_key.data(), 16);
        uint8_t gen_key[32];
        engine::sha256(seed, sizeof seed, gen_key);
        uint8_t counter[16] = {};
        uint64_t now = vchip::cycles();
        uint64_t draw = draws++;
        memcpy(counter, &draw, 8);
        memcpy(counter + 8, &now, 8);
        size_t blocks = (length + 15) / 16;
        std::vector<uint8_t> zeros(blocks * 16, 0), stream(blocks * 16);
        engine::aes_encrypt(AesMode::Ctr, gen_key, sizeof gen_key, counter, zeros.data(), zeros.size(), stream.data());
        out->assign(stream.begin(), stream.begin() + length);
        if (repeat_words && length >= 8) {
            repeat_words--;
            memcpy(out->data() + 4, out->data(), 4);
        }
        wipe(seed, sizeof seed);
        wipe(gen_key, sizeof gen_key);
        wipe(k.data(), k.size());
        wipe(stream.data(), stream.size());
        return NWP_STATUS_OK;
    }

    bool key_set = false;
    HardwareKey key = {};
    bool wrap_available = true;
    uint32_t repeat_words = 0;
    uint64_t draws = 0;
    std::array<uint8_t, 16> trng_key = {};
    NWP_AesRecord last_aes = {};
    NWP_EcdsaRecord last_ecdsa = {};
    NWP_WrapRecord last_wrap = {};
};

CryptoPart g_crypto;

} // namespace

Part &crypto_part() { return g_crypto; }

void crypto_set_hardware_key(const HardwareKey &key)
{
    g_crypto.key = key;
    g_crypto.key_set = true;
}
void crypto_reset_hardware_key() { g_crypto.key_set = false; }
HardwareKey crypto_hardware_key() { return g_crypto.hardware_key(); }
void crypto_clear_failures()
{
    g_crypto.wrap_available = true;
    g_crypto.repeat_words = 0;
}
void crypto_set_wrap_available(bool available) { g_crypto.wrap_available = available; }
void crypto_repeat_random_words(uint32_t count) { g_crypto.repeat_words = count; }
std::array<uint8_t, 16> crypto_trng_key() { return g_crypto.trng_key; }
uint64_t crypto_random_draws() { return g_crypto.draws; }
NWP_AesRecord crypto_last_aes() { return g_crypto.last_aes; }
NWP_EcdsaRecord crypto_last_ecdsa() { return g_crypto.last_ecdsa; }
NWP_WrapRecord crypto_last_wrap() { return g_crypto.last_wrap; }

} // namespace vnwp
