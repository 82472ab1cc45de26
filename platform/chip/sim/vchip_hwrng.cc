/*
 * The hardware random-number generator at 0x45090000: a control register
 * whose bit 0 (HWRNG_RNG_ST) runs the true-random mode, and a data register
 * (HWRNG_RAND_NUM_REG) that gives a fresh 32-bit word at every read while
 * the generator runs.
 *
 * Where this differs from the chip:
 * - The words are not random: they come from a deterministic generator
 *   (splitmix64, upper half of each output) seeded per device, so a run is
 *   reproducible. The stream restarts from the seed at every power-on; a
 *   simulator that wants distinct streams across reboots of one device
 *   mixes a boot count into the seed it sets.
 * - A word is ready at once; there is no conditioning delay and no status
 *   bit (the firmware polls none).
 * - A read while the generator is stopped returns the last word again and
 *   is counted as a stale read, so tests can see a fill that ran while
 *   another fill had stopped the generator. What the chip returns then is
 *   not known.
 * - The pseudo-random mode (HWRNG_LFSR_ST, the seed register) is plain
 *   storage: setting it alone does not produce words.
 * - The peripheral clock gate is not consulted: the generator answers with
 *   its clock gated off.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vchip.h"
#include "vchip_hwrng.h"
#include "vchip_internal.h"

namespace vchip {
namespace {

constexpr uint32_t kBase = 0x45090000u;
constexpr uint32_t kSize = 0x1000u;
constexpr uint32_t kCtrl = 0x00;
constexpr uint32_t kSeed = 0x04;
constexpr uint32_t kRandNum = 0x08;
constexpr uint32_t kRngSt = 1u << 0;

/* The seed of a device nobody configured. */
constexpr uint64_t kDefaultSeed = 0x3C6EF372FE94F82BULL;

uint64_t splitmix64(uint64_t *state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

class Hwrng : public Model {
public:
    void reset()
    {
        ctrl = 0;
        lfsr_seed = 0;
        state = seed;
        last = 0;
        reads = 0;
        stale_reads = 0;
        starts = 0;
    }

    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case kCtrl: return ctrl;
        case kSeed: return lfsr_seed;
        case kRandNum:
            if (ctrl & kRngSt) {
                last = (uint32_t)(splitmix64(&state) >> 32);
                reads++;
            } else {
                stale_reads++;
            }
            return last;
        default: return 0;
        }
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case kCtrl:
            if ((v & kRngSt) && !(ctrl & kRngSt)) starts++;
            ctrl = v & 0x3u;
            return;
        case kSeed: lfsr_seed = v; return;
        default: return;
        }
    }

    uint64_t seed = kDefaultSeed;
    uint64_t state = kDefaultSeed;
    uint32_t ctrl = 0, lfsr_seed = 0, last = 0;
    uint32_t reads = 0, stale_reads = 0, starts = 0;
};

Hwrng g_hwrng;

} // namespace

void power_on_hwrng()
{
    g_hwrng.reset();
    bus_map(kBase, kSize, &g_hwrng);
}

/* Host side of the model, for the simulator and tests. */
void hwrng_set_seed(uint64_t seed)
{
    g_hwrng.seed = seed;
    g_hwrng.state = seed;
}

/* The first `count` words a device seeded with `seed` gives after
 * power-on. */
std::vector<uint32_t> hwrng_stream(uint64_t seed, size_t count)
{
    std::vector<uint32_t> words(count);
    uint64_t state = seed;
    for (size_t i = 0; i < count; i++) words[i] = (uint32_t)(splitmix64(&state) >> 32);
    return words;
}

uint64_t hwrng_default_seed() { return kDefaultSeed; }
uint32_t hwrng_read_count() { return g_hwrng.reads; }
uint32_t hwrng_stale_read_count() { return g_hwrng.stale_reads; }
uint32_t hwrng_start_count() { return g_hwrng.starts; }
bool hwrng_is_running() { return (g_hwrng.ctrl & kRngSt) != 0; }

} // namespace vchip
