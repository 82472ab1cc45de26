/* Core start-up: the start-up entry points' contracts, the version banner
 * and the version record's getters. */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/check.h"
#include "core/log.h"
#include "firmware_test.h"
#include "morvane.h"
#include "version.h"
#include "vetu.h"
#include "vetu_hal_cpu.h"

using fwtest::log;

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

namespace {

const char kMorvane[] = "\033[0;32m[I][Morvane] \033[0m";

const Version kOther = {0xBE40, 1, 1, "deadbeef", "feature/x", "2024-01-02", "r7", 9, true, "Lab", "git://example"};

} // namespace

TEST(CoreStartup, BannerIsOneLogLineOfFourTabbedLines)
{
    static bool done;
    fwtest::boot_core([] {
        morvane_print_version("Firmware", &kOther);
        morvane_print_version("Bootloader", nullptr);
        morvane_print_version("Firmware", version_get());
        done = true;
    });
    fwtest::run_ms(100, [] { return done; });
    ASSERT_TRUE(done) << log();

    std::string other = std::string(kMorvane) +
        "\r\n\tFirmware version:\tr7"
        "\r\n\tBuild date:\t\t2024-01-02"
        "\r\n\tGit Commit:\t\tdeadbeef (0) (dirty)"
        "\r\n\tGit Branch:\t\tfeature/x\r\n";
    EXPECT_NE(log().find(other), std::string::npos) << log();
    EXPECT_NE(log().find(std::string(kMorvane) + "No build info for Bootloader\r\n"), std::string::npos) << log();

    std::string own = std::string(kMorvane) + "\r\n\tFirmware version:\t" + velmo_build_version +
        "\r\n\tBuild date:\t\t" + velmo_build_date + "\r\n\tGit Commit:\t\t" + velmo_build_git_hash + " (0)" +
        (velmo_build_dirty ? " (dirty)" : "") + "\r\n\tGit Branch:\t\t" + velmo_build_git_branch + "\r\n";
    EXPECT_NE(log().find(own), std::string::npos) << log();

    /* The prefix stands alone on the banner's first line. */
    std::regex first(R"(\r\n\d+ \x1b\[0;32m\[I\]\[Morvane\] \x1b\[0m\r\n\tFirmware)");
    EXPECT_TRUE(std::regex_search(log(), first)) << log();
}

TEST(CoreStartup, VersionGettersReadTheRecordOrThisBuild)
{
    const Version *v = version_get();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->magic, 0xBE40);
    EXPECT_EQ(v->major, 1);
    EXPECT_EQ(v->minor, 1);

    /* NULL means this build, the same as its record. */
    EXPECT_STREQ(version_get_githash(nullptr), version_get_githash(v));
    EXPECT_STREQ(version_get_gitbranch(nullptr), version_get_gitbranch(v));
    EXPECT_STREQ(version_get_builddate(nullptr), version_get_builddate(v));
    EXPECT_STREQ(version_get_version(nullptr), version_get_version(v));
    EXPECT_EQ(version_get_target(nullptr), version_get_target(v));
    EXPECT_EQ(version_get_dirty_flag(nullptr), version_get_dirty_flag(v));
    EXPECT_STREQ(version_get_firmware_origin(nullptr), version_get_firmware_origin(v));
    EXPECT_STREQ(version_get_git_origin(nullptr), version_get_git_origin(v));

    /* ...and those are the build's facts. */
    EXPECT_STREQ(v->git_hash, velmo_build_git_hash);
    EXPECT_STREQ(v->git_branch, velmo_build_git_branch);
    EXPECT_STREQ(v->build_date, velmo_build_date);
    EXPECT_STREQ(v->version, velmo_build_version);
    EXPECT_EQ(v->target, velmo_build_target);
    EXPECT_EQ(v->build_is_dirty, velmo_build_dirty);
    EXPECT_STREQ(v->firmware_origin, velmo_build_firmware_origin);
    EXPECT_STREQ(v->git_origin, velmo_build_git_origin);
    EXPECT_TRUE(std::regex_match(v->git_hash, std::regex("[0-9a-f]{8}"))) << v->git_hash;
    EXPECT_TRUE(std::regex_match(v->build_date, std::regex(R"(\d{4}-\d{2}-\d{2})"))) << v->build_date;
    EXPECT_TRUE(std::regex_match(v->version, std::regex(R"(r\d+)"))) << v->version;

    /* Another record's fields, whatever its origin. */
    EXPECT_STREQ(version_get_githash(&kOther), "deadbeef");
    EXPECT_STREQ(version_get_gitbranch(&kOther), "feature/x");
    EXPECT_STREQ(version_get_builddate(&kOther), "2024-01-02");
    EXPECT_STREQ(version_get_version(&kOther), "r7");
    EXPECT_EQ(version_get_target(&kOther), 9);
    EXPECT_TRUE(version_get_dirty_flag(&kOther));
    EXPECT_STREQ(version_get_firmware_origin(&kOther), "Lab");
    EXPECT_STREQ(version_get_git_origin(&kOther), "git://example");

    EXPECT_STREQ(version_get_gitbranchnum(nullptr), "0");
    EXPECT_STREQ(version_get_gitbranchnum(v), "0");
    EXPECT_STREQ(version_get_gitbranchnum(&kOther), "0");
}

/* ---- start-up entry points in the wrong context ---- */

struct Misuse {
    const char *name;
    bool before_scheduler;
    void (*run)();
};

class CoreStartupMisuse : public ::testing::TestWithParam<Misuse> { };

TEST_P(CoreStartupMisuse, IsCheckFailure)
{
    static void (*run)();
    run = GetParam().run;
    if (GetParam().before_scheduler) {
        fwtest::boot([] {
            vetu_hal_cortex_init_early();
            run();
        });
    } else {
        fwtest::boot_core([] { run(); });
    }
    fwtest::run_ms(100);
    ASSERT_TRUE(fwtest::halted()) << log();
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "vetu_check failed");
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreStartupMisuse,
                         ::testing::Values(Misuse {"InitAfterStart", false, [] { vetu_init(); }},
                                           Misuse {"RunAfterStart", false, [] { vetu_run(); }},
                                           Misuse {"InitInInterrupt", true,
                                                   [] { fwtest::in_isr([] { vetu_init(); }); }},
                                           Misuse {"RunInInterrupt", true,
                                                   [] {
                                                       vetu_init();
                                                       fwtest::in_isr([] { vetu_run(); });
                                                   }}),
                         [](const ::testing::TestParamInfo<Misuse> &info) { return std::string(info.param.name); });
