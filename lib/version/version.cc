/*
 * The build's version record, made from the facts the build writes into
 * its generated source.
 */
#include "version.h"

#include <stddef.h>

extern "C" {
extern const char velmo_build_git_hash[];
extern const char velmo_build_git_branch[];
extern const char velmo_build_date[];
extern const char velmo_build_version[];
extern const unsigned char velmo_build_target;
extern const bool velmo_build_dirty;
extern const char velmo_build_firmware_origin[];
extern const char velmo_build_git_origin[];
}

/* The record is read by tools that look at images of a 32-bit core: keep
 * its layout fixed. */
static_assert(sizeof(void *) == 4, "the version record is laid out for a 32-bit core");
static_assert(sizeof(Version) == 32, "Version size");
static_assert(offsetof(Version, magic) == 0, "Version.magic");
static_assert(offsetof(Version, major) == 2, "Version.major");
static_assert(offsetof(Version, minor) == 3, "Version.minor");
static_assert(offsetof(Version, git_hash) == 4, "Version.git_hash");
static_assert(offsetof(Version, git_branch) == 8, "Version.git_branch");
static_assert(offsetof(Version, build_date) == 12, "Version.build_date");
static_assert(offsetof(Version, version) == 16, "Version.version");
static_assert(offsetof(Version, target) == 20, "Version.target");
static_assert(offsetof(Version, build_is_dirty) == 21, "Version.build_is_dirty");
static_assert(offsetof(Version, firmware_origin) == 24, "Version.firmware_origin");
static_assert(offsetof(Version, git_origin) == 28, "Version.git_origin");

/* With the build's facts as constants the record is constant data; without
 * them it is filled in before main runs. */
#if __has_include("version_info.h")
#include "version_info.h"
#define VERSION_RECORD_TARGET VELMO_BUILD_TARGET
#define VERSION_RECORD_DIRTY VELMO_BUILD_DIRTY
#define VERSION_RECORD_CONSTINIT constinit
#else
#define VERSION_RECORD_TARGET velmo_build_target
#define VERSION_RECORD_DIRTY velmo_build_dirty
#define VERSION_RECORD_CONSTINIT
#endif

VERSION_RECORD_CONSTINIT static const Version version = {
    VERSION_MAGIC,          VERSION_MAJOR,
    VERSION_MINOR,          velmo_build_git_hash,
    velmo_build_git_branch, velmo_build_date,
    velmo_build_version,    VERSION_RECORD_TARGET,
    VERSION_RECORD_DIRTY,   velmo_build_firmware_origin,
    velmo_build_git_origin,
};

extern "C" const Version *version_get(void) { return &version; }

extern "C" const char *version_get_githash(const Version *v) { return v ? v->git_hash : velmo_build_git_hash; }

extern "C" const char *version_get_gitbranch(const Version *v) { return v ? v->git_branch : velmo_build_git_branch; }

extern "C" const char *version_get_gitbranchnum(const Version *v)
{
    (void)v;
    return "0";
}

extern "C" const char *version_get_builddate(const Version *v) { return v ? v->build_date : velmo_build_date; }

extern "C" const char *version_get_version(const Version *v) { return v ? v->version : velmo_build_version; }

extern "C" uint8_t version_get_target(const Version *v) { return v ? v->target : velmo_build_target; }

extern "C" bool version_get_dirty_flag(const Version *v) { return v ? v->build_is_dirty : velmo_build_dirty; }

extern "C" const char *version_get_firmware_origin(const Version *v)
{
    return v ? v->firmware_origin : velmo_build_firmware_origin;
}

extern "C" const char *version_get_git_origin(const Version *v) { return v ? v->git_origin : velmo_build_git_origin; }
