#pragma once
/* The SlInfo channel's record (this side to the other side): one entry of
 * the device-information tree. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SL_INFO_TEXT_MAX 128

typedef struct {
    char key[SL_INFO_TEXT_MAX + 1];   /* NUL-terminated, longer keys cut */
    char value[SL_INFO_TEXT_MAX + 1]; /* NUL-terminated, longer values cut */
    uint8_t is_last;                  /* 1 for the last entry */
} SlInfoIntercomFrame;

static_assert(sizeof(SlInfoIntercomFrame) == 259, "SlInfoIntercomFrame size");
static_assert(offsetof(SlInfoIntercomFrame, value) == 129, "value offset");
static_assert(offsetof(SlInfoIntercomFrame, is_last) == 258, "is_last offset");

#ifdef __cplusplus
}
#endif
