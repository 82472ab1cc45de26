/* The manual pairing code's hyphenation. */
#include <string.h>

#include "core/check.h"
#include "matter_common.h"

extern "C" void matter_hyphenate_manual_code(char *buffer, size_t buf_size)
{
    vetu_check(buffer != NULL && buf_size >= MATTER_MANUAL_CODE_SIZE);
    size_t length = strnlen(buffer, buf_size);
    if (length == 0) return;
    vetu_check(length == 11 || length == 21);
    size_t at = 0, group = 4;
    while (at + group < length) {
        at += group;
        /* The rest, terminator included, moves one place to the right. */
        memmove(buffer + at + 1, buffer + at, length - at + 1);
        buffer[at++] = '-';
        length++;
        group = group == 4 ? 3 : 4;
    }
}
