/* The firmware image is made of the firmware's libraries, linked whole; this
 * file gives the shared object a translation unit of its own and the part of
 * the memory map that the chip's linker script would give: the heap region.
 * (The flash bounds come from image.ld.) */
#include <cstdint>

extern "C" const char velmo_image_kind[] = "velmo firmware image";

/* The simulated core has no fixed RAM map: the heap section is an array of
 * the image, of the chip's size. The board layer finds it by the symbols
 * velmo_heap_start and velmo_heap_end, as on the chip. */
#define VELMO_IMAGE_HEAP_SIZE 204888
#define VELMO_IMAGE_STRING(x) #x
#define VELMO_IMAGE_NUMBER(x) VELMO_IMAGE_STRING(x)

extern "C" {
alignas(8) uint8_t velmo_heap_start[VELMO_IMAGE_HEAP_SIZE];
}
__asm__(".globl velmo_heap_end\n\t"
        ".set velmo_heap_end, velmo_heap_start + " VELMO_IMAGE_NUMBER(VELMO_IMAGE_HEAP_SIZE));
