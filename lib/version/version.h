#pragma once
/*
 * The version record of the running build, and getters that read any
 * record (one found in an update image, say) or, for NULL, this build.
 * No getter checks `magic`: callers that take a record from elsewhere check
 * it themselves.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VERSION_MAGIC 0xBE40u
#define VERSION_MAJOR 1u
#define VERSION_MINOR 1u

typedef struct {
    uint16_t magic; /* VERSION_MAGIC */
    uint8_t major;  /* layout version of the record */
    uint8_t minor;
    const char *git_hash;   /* short source revision, 8 lower-case hex digits */
    const char *git_branch; /* source branch name */
    const char *build_date; /* YYYY-MM-DD */
    const char *version;    /* "r" + build number */
    uint8_t target;         /* hardware target number */
    bool build_is_dirty;    /* built from a tree with uncommitted changes */
    const char *firmware_origin;
    const char *git_origin;
} Version;

/* This build's record. */
const Version *version_get(void);

const char *version_get_githash(const Version *v);
const char *version_get_gitbranch(const Version *v);
/* Always "0": builds carry no branch number. */
const char *version_get_gitbranchnum(const Version *v);
const char *version_get_builddate(const Version *v);
const char *version_get_version(const Version *v);
uint8_t version_get_target(const Version *v);
bool version_get_dirty_flag(const Version *v);
const char *version_get_firmware_origin(const Version *v);
const char *version_get_git_origin(const Version *v);

#ifdef __cplusplus
}
#endif
