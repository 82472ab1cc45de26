#pragma once
/*
 * The NVM flash region of the virtual chip and its programming controller,
 * as si91x_flash.h declares them for the firmware: the host side, for the
 * simulator and tests.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "si91x_flash.h"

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
