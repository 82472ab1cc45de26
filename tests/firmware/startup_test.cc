/* The whole firmware from its reset entry: the start-up order and its log. */
#include <gtest/gtest.h>

#include <regex>

#include "core/check.h"
#include "firmware_test.h"
#include "kernel_sim.h"
#include "task.h"

using fwtest::log;

namespace {

/* The prefix of an Info line of `tag`: tick, colour, letter, tag, reset. */
std::string info(const std::string &tag) { return "\033[0;32m[I][" + tag + "] \033[0m"; }

size_t find_line(const std::string &text, size_t from = 0) { return log().find(text, from); }

} // namespace

TEST(Startup, BootsToStartupCompleteInOrder)
{
    fwtest::boot_firmware();
    ASSERT_TRUE(fwtest::run_until_log("Startup complete\r\n", 10000)) << log();

    const std::string banner_head = info("Morvane") + "\r\n\tFirmware version:\t";
    size_t banner = find_line(banner_head);
    ASSERT_NE(banner, std::string::npos) << log();
    size_t boot_mode = find_line(info("Morvane") + "Boot mode 0\r\n", banner);
    size_t services = find_line(info("SvcStartup") + "Starting ", boot_mode);
    size_t hooks = find_line(info("SvcStartup") + "Running ", services);
    size_t done = find_line(info("Morvane") + "Startup complete\r\n", hooks);
    EXPECT_NE(boot_mode, std::string::npos) << log();
    EXPECT_NE(services, std::string::npos) << log();
    EXPECT_NE(hooks, std::string::npos) << log();
    EXPECT_NE(done, std::string::npos) << log();

    /* The banner is one log line with four tab-led lines, from the build's
     * version record. */
    std::regex line(R"(\d+ \x1b\[0;32m\[I\]\[Morvane\] \x1b\[0m\r\n)"
                    R"(\tFirmware version:\tr\d+\r\n)"
                    R"(\tBuild date:\t\t\d{4}-\d{2}-\d{2}\r\n)"
                    R"(\tGit Commit:\t\t[0-9a-f]{8} \(0\)( \(dirty\))?\r\n)"
                    R"(\tGit Branch:\t\t[^\r\n]+\r\n)");
    EXPECT_TRUE(std::regex_search(log(), line)) << log();

    /* Every line carries the log's prefix. */
    std::regex any_line(R"(^\d+ \x1b\[0;3[1-5]m\[[EWIDT]\]\[[A-Za-z]+\] \x1b\[0m)");
    size_t start = 0;
    int lines = 0;
    while (start < log().size()) {
        size_t end = log().find("\r\n", start);
        if (end == std::string::npos) break;
        std::string l = log().substr(start, end - start);
        if (!l.empty() && l[0] != '\t') {
            EXPECT_TRUE(std::regex_search(l, any_line)) << l;
            lines++;
        }
        start = end + 2;
    }
    EXPECT_GE(lines, 4);
}

TEST(Startup, SchedulerReturningIsKernelIsDead)
{
    fwtest::boot_firmware();
    /* The kernel stand-in fails its start when told; the entry turns the
     * return into a crash before any task ran. */
    fwtest::run_ms(0);
    kernel_sim_fail_scheduler_start();
    fwtest::run_ms(1000);
    EXPECT_TRUE(fwtest::halted()) << vchip::stop_name(vchip::last_stop()) << " " << vchip::cycles() << " "
                                  << vchip::exceptions_taken() << " " << vchip::instrumented_points();
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, "Kernel is Dead");
    /* Before "Init" installs the log UART's sink the report goes nowhere. */
    EXPECT_EQ(log(), "");
}
