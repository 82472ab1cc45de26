/*
 * The firmware image of the chip: the vector table at the start of the code
 * flash, code and constants behind it, then the initial contents of what
 * runs or lives in RAM. The RAM-resident code (the critical sections, the
 * interrupt module, the flash controller's routines) and the data are
 * copied to RAM by the reset handler (startup_port.h).
 *
 * The memory report (tools/memory_report.py) checks the budgets: the image
 * and the NVM area below the free flash, the static RAM below the heap
 * region. Overflows move the heap here instead of stopping the link, so
 * that the report can say by how much.
 */
INCLUDE memory_map.ld

ENTRY(Reset_Handler)

SECTIONS
{
  .isr_vector :
  {
    KEEP(*(.isr_vector))
  } > FLASH

  .text :
  {
    *(EXCLUDE_FILE(*vetu_hal_interrupt.cc.obj) .text EXCLUDE_FILE(*vetu_hal_interrupt.cc.obj) .text.*)
    *(.glue_7) *(.glue_7t) *(.vfp11_veneer) *(.v4_bx)
    KEEP(*(.init))
    KEEP(*(.fini))
  } > FLASH

  .rodata :
  {
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > FLASH

  .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > FLASH
  .ARM.exidx :
  {
    __exidx_start = .;
    *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    __exidx_end = .;
  } > FLASH

  .init_array :
  {
    . = ALIGN(4);
    PROVIDE_HIDDEN(__preinit_array_start = .);
    KEEP(*(.preinit_array))
    PROVIDE_HIDDEN(__preinit_array_end = .);
    PROVIDE_HIDDEN(__init_array_start = .);
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    PROVIDE_HIDDEN(__init_array_end = .);
    PROVIDE_HIDDEN(__fini_array_start = .);
    KEEP(*(SORT(.fini_array.*)))
    KEEP(*(.fini_array))
    PROVIDE_HIDDEN(__fini_array_end = .);
  } > FLASH

  /* RAM begins at address 0: its first word holds nothing, so that no
   * function or object has the null pointer's address. */
  .ram_null (NOLOAD) :
  {
    . += 8;
  } > RAM

  /* Code that must run while the flash is busy or that is on every
   * interrupt's path: VELMO_RAM_CODE functions, the flash controller's
   * routines and the whole interrupt module. */
  .ram_code : ALIGN(8)
  {
    __ram_code_start = .;
    *(.ram_code .ram_code.*)
    *(.ram_text .ram_text.*)
    *vetu_hal_interrupt.cc.obj(.text .text.*)
    . = ALIGN(8);
    __ram_code_end = .;
  } > RAM AT > FLASH
  __ram_code_load = LOADADDR(.ram_code);

  .data : ALIGN(8)
  {
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(8);
    __data_end = .;
  } > RAM AT > FLASH
  __data_load = LOADADDR(.data);
  /* The image's last byte in flash. */
  velmo_image_end = __data_load + SIZEOF(.data);

  .bss (NOLOAD) : ALIGN(8)
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(8);
    __bss_end = .;
  } > RAM

  .heap MAX(__bss_end, velmo_heap_base) (NOLOAD) :
  {
    velmo_heap_start = .;
    . += velmo_heap_size;
    velmo_heap_end = .;
  } > RAM

  .stack (NOLOAD) : ALIGN(8)
  {
    __StackLimit = .;
    . += velmo_startup_stack_size;
    __StackTop = .;
  } > RAM

  /* The DMA controller takes the table's address bits 10 and up. */
  .udma_addr0 (NOLOAD) : ALIGN(1024)
  {
    KEEP(*(.udma_addr0))
  } > RAM

  /DISCARD/ : { *(.note.GNU-stack) *(.gnu_debuglink) }
  .ARM.attributes 0 : { KEEP(*(.ARM.attributes)) }
}
