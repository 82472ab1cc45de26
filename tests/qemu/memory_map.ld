/*
 * The memory map of the kernel exercise's board: QEMU's Cortex-M4 board
 * (mps2-an386), whose code memory is RAM at 0 and whose data RAM is at
 * 0x20000000. The chip's linker script (platform/port/chip/firmware.ld)
 * INCLUDEs this file in place of the chip's map, so the image is laid out
 * as on the chip, only at this board's addresses.
 */

MEMORY
{
  FLASH (rx) : ORIGIN = 0x00000000, LENGTH = 2M
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 320K
}

velmo_heap_base = 0x20000000 + 0x1D9A8;
velmo_heap_size = 204888;
velmo_startup_stack_size = 512;
velmo_udma_table_size = 1024;

velmo_flash_base = 0x00000000;
velmo_flash_free_end = 0x00200000;
velmo_nvm_area_size = 0;
