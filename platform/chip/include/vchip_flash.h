#pragma once
/*
 * The NVM flash region of the virtual chip: 40 KB of flash at 0x083F5000,
 * in 4 KB sectors that erase to 0xFF, programmed one 32-bit word at a time;
 * programming can only clear bits.
 *
 * The region reads as memory on the bus. Programming and erasing go through
 * a small controller block (the stand-in's own, in place of the vendor's
 * flash driver): write the target address to ADDR, the word to DATA, then
 * the command to CMD; STATUS bit 0 tells whether the last command was
 * refused (address outside the region or not aligned).
 *
 * The C part below is what firmware code of the simulator build may call;
 * the C++ part is host code for the simulator and tests.
 */
#include <stddef.h>
#include <stdint.h>

#define VCHIP_FLASH_NVM_BASE 0x083F5000u
#define VCHIP_FLASH_NVM_SIZE 0xA000u
#define VCHIP_FLASH_SECTOR_SIZE 0x1000u

#define VCHIP_FLASHC_BASE 0x4700F000u
#define VCHIP_FLASHC_ADDR 0x00u
#define VCHIP_FLASHC_DATA 0x04u
#define VCHIP_FLASHC_CMD 0x08u
#define VCHIP_FLASHC_STATUS 0x0Cu
#define VCHIP_FLASHC_CMD_PROGRAM 1u
#define VCHIP_FLASHC_CMD_ERASE 2u
#define VCHIP_FLASHC_STATUS_ERROR 1u

#ifdef __cplusplus
extern "C" {
#endif
/* Copies `len` bytes of the region from bus address `addr`: the simulated
 * core cannot dereference bus addresses, so a block read is one call here
 * where the chip reads the mapped flash directly. False when the range is
 * outside the region. */
bool vchip_flash_read(uint32_t addr, void *buf, size_t len);
#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace vchip {

/* The flash keeps its contents across power-on, as the chip's does; a new
 * process starts with it erased. */

/* Loads an image of the region from `path`. False when the file is missing
 * or not exactly one region long; the contents stay as they were then. */
bool flash_load(const std::string &path);
/* Writes the region's image to `path` (whole, replacing the file). */
bool flash_save(const std::string &path);
/* Erases the whole region. */
void flash_erase_all();
std::vector<uint8_t> flash_contents();
void flash_set_contents(const std::vector<uint8_t> &image);

/* Write operations (word programs and sector erases) since the process
 * started, refused ones not counted. */
uint64_t flash_write_count();
uint64_t flash_erase_count();

/* Power cut: the next `n` write operations complete, the one after that is
 * torn (a program clears only part of its bits, an erase resets only the
 * first half of its sector), and every later one is dropped, until
 * flash_power_restore. */
void flash_cut_after(uint64_t n);
bool flash_cut_happened();
void flash_power_restore();

} // namespace vchip
#endif
