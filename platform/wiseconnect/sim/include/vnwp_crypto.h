#pragma once
/*
 * The network processor's crypto engine and common flash, as the simulator
 * and tests drive them (host code only, like vnwp.h).
 *
 * - The engine computes real results: AES, ECDSA signatures a verifier
 *   accepts, key wrapping under the processor's hardware key. That key is
 *   the device's own: by default it is derived from the processor's
 *   built-in station address (WorldConfig::station_mac), so two simulated
 *   devices with different addresses wrap the same key differently and
 *   neither can use the other's wrapped keys; `crypto_set_hardware_key`
 *   sets it outright.
 * - The common flash is NWP_COMMON_FLASH_SIZE bytes, erased to 0xFF in
 *   sectors of 4 KiB; programming only clears bits. It keeps its contents
 *   across power-ons (as the processor's flash does) and, through
 *   `common_flash_load`/`common_flash_save`, across runs: velmo-sim keeps it
 *   in its state folder beside the NVM flash.
 * - Failures: vnwp::fail_next(code, status) with the codes of
 *   si91x_nwp_crypto.h answers the next such command with that status (for
 *   instance NWP_CMD_WRAP with NWP_STATUS_WRAP_NOT_AVAILABLE, or a flash
 *   read with NWP_STATUS_FAIL). The functions below add the engine's and
 *   the flash's own faults; vnwp::clear_failures clears them too (a
 *   processor without wrapping becomes one with it again).
 */
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "si91x_nwp_crypto.h"

namespace vnwp {

constexpr uint32_t kCommonFlashSize = 0x5000;
constexpr uint32_t kCommonFlashSector = 0x1000;

/* ---- the crypto engine ---- */

using HardwareKey = std::array<uint8_t, 32>;
/* Replaces the derived hardware key until crypto_reset_hardware_key. */
void crypto_set_hardware_key(const HardwareKey &key);
void crypto_reset_hardware_key();
HardwareKey crypto_hardware_key();
/* A processor without key wrapping: every wrap is answered
 * NWP_STATUS_WRAP_NOT_AVAILABLE while false. Default true. */
void crypto_set_wrap_available(bool available);
/* The next `count` random draws hold a word repeated right after itself,
 * which the SDK's health check refuses. */
void crypto_repeat_random_words(uint32_t count);
/* The last 16-byte key the host programmed into the generator (zero before
 * the first), and the number of random draws since the process started. */
std::array<uint8_t, 16> crypto_trng_key();
uint64_t crypto_random_draws();
/* The last requests as the engine took them. */
NWP_AesRecord crypto_last_aes();
NWP_EcdsaRecord crypto_last_ecdsa();
NWP_WrapRecord crypto_last_wrap();

/* ---- the common flash ---- */

/* False when the file is missing or not exactly one region long; the
 * contents stay as they were then. */
bool common_flash_load(const std::string &path);
bool common_flash_save(const std::string &path);
std::vector<uint8_t> common_flash_contents();
/* The whole region (a shorter image: the rest erased). */
void common_flash_set_contents(const std::vector<uint8_t> &image);
void common_flash_erase_all();
/* Writes bytes as they are (not only clearing bits): a test's tampering. */
void common_flash_poke(uint32_t address, const std::vector<uint8_t> &bytes);
/* A program cut short: the program command after the next `after` ones
 * writes only its first `bytes` bytes and is answered NWP_STATUS_FAIL. */
void common_flash_tear_next_program(uint32_t bytes, uint32_t after = 0);
uint64_t common_flash_program_count();
uint64_t common_flash_erase_count();

} // namespace vnwp
