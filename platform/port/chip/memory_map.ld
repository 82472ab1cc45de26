/*
 * The memory map the board layer takes from the link (targets/q42/vetu_hal:
 * vetu_hal_memory.cc, vetu_hal_flash.cc), as the firmware's linker script
 * will define it: that script INCLUDEs this fragment (or replaces the heap
 * lines by the bounds of its heap section). The chip build does not link a
 * final image yet, so nothing else defines these names; the simulator's
 * image defines the same ones (sim/image).
 */

/* The heap: 204888 bytes at 0x1D9A8. */
velmo_heap_start = 0x1D9A8;
velmo_heap_end = velmo_heap_start + 204888;

/* The code flash, and the first address of its free area (past the image
 * and the NVM area). */
velmo_flash_base = 0x08000000;
velmo_flash_free_end = 0x082C6FF8;
