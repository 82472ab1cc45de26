/* Added to the default linker script of the image: the code-flash bounds
 * the board layer takes from the link, which the chip's linker script
 * defines with the same names. The chip's flash holds the code, the
 * read-only data and the initial values of the data; the image's
 * counterpart runs from its first code section to the end of its
 * initialised data. What follows (the zero-initialised part, the heap among
 * it) is RAM. Both are section-relative, so they move with the image. */
velmo_flash_base = ADDR(.init);
velmo_flash_free_end = ADDR(.data) + SIZEOF(.data);
