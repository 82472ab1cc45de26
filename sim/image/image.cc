/* The firmware image is made of the firmware's libraries, linked whole; this
 * file only gives the shared object a translation unit of its own. */
extern "C" const char velmo_image_kind[] = "velmo firmware image";
