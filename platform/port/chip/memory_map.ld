/*
 * The chip's memory map, INCLUDEd by the firmware's linker script
 * (firmware.ld): the code flash and the application core's 320 KB of RAM,
 * and the names the board layer takes from the link
 * (targets/q42/vetu_hal: vetu_hal_memory.cc, vetu_hal_flash.cc). The
 * simulator's image defines the same names (sim/image).
 */

MEMORY
{
  /* The code flash up to the NVM3 region of the device header. */
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 0x083F5000 - 0x08000000
  RAM (rwx)  : ORIGIN = 0x00000000, LENGTH = 320K
}

/* The heap region: 204888 bytes at 0x1D9A8. Below it the RAM-resident code,
 * the data and the zero-initialised data; above it the start-up stack (the
 * exceptions' stack once the scheduler runs) and the DMA descriptor table,
 * which end RAM. */
velmo_heap_base = 0x1D9A8;
velmo_heap_size = 204888;
velmo_startup_stack_size = 512;
velmo_udma_table_size = 1024;

/* The code flash, and the first address of its free area (past the image
 * and the NVM area). */
velmo_flash_base = 0x08000000;
velmo_flash_free_end = 0x082C6FF8;
/* The NVM area that the free area begins after: 40 KB. */
velmo_nvm_area_size = 0xA000;
