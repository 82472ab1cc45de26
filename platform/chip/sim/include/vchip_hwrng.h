#pragma once
/* The random-number generator model as tests reach it: its seed, the stream
 * it gives, and counts of what the firmware did with it. */
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vchip {

void hwrng_set_seed(uint64_t seed);
/* The first `count` words the generator gives from `seed`. */
std::vector<uint32_t> hwrng_stream(uint64_t seed, size_t count);
uint64_t hwrng_default_seed();
uint32_t hwrng_read_count();
/* Reads of the random register while the generator was stopped. */
uint32_t hwrng_stale_read_count();
uint32_t hwrng_start_count();
bool hwrng_is_running();

} // namespace vchip
