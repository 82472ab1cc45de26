/* The chip's firmware image is made of the firmware's libraries, linked whole
 * by firmware.ld (the port folder); this file gives it a translation unit of
 * its own. */
extern "C" const char velmo_image_kind[] = "velmo firmware image";
