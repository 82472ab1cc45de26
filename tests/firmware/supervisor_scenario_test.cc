/*
 * Device scenarios of the supervisor: its TLS health check against the key
 * store provisioned through the backup server, with the TLS signing key's
 * slot damaged or not. Times are virtual. One boot per process.
 */
#include <gtest/gtest.h>

#include "keys_fixture.h"
#include "vnwp.h"
#include "vnwp_crypto.h"

namespace os = other_side;
using fwtest::log;
using fwtest::now_ms;
using keys_fixture::count_log;
using keys_fixture::Device;
using keys_fixture::log_line;

namespace {

const std::string kWarning = log_line('W', "Supervisor", "Health check failed: TlsCrypto");
const std::string kReset = log_line('D', "Supervisor", "Resetting error count");

std::vector<uint8_t> damaged_tls_key()
{
    return keys_fixture::tampered(keys_fixture::development_image(), keys_fixture::kEcdsaPriv256, 0x11);
}

/* Runs in steps of 1 ms until `n` warnings in all were logged, for at most
 * `ms`; the virtual time at which each new one was seen. */
std::vector<double> warnings_until(size_t n, uint64_t ms)
{
    std::vector<double> at;
    size_t seen = count_log(kWarning);
    double end = now_ms() + (double)ms;
    while (seen < n && now_ms() < end && !fwtest::halted()) {
        fwtest::run_ms(1);
        size_t now = count_log(kWarning);
        for (; seen < now; seen++) at.push_back(now_ms());
    }
    return at;
}

TEST(Supervisor, AProvisionedStoreAndAnEmptyOneAreHealthy)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    fwtest::run_ms(3000);
    ASSERT_TRUE(d.restore(keys_fixture::development_image())) << log();
    fwtest::run_ms(15000);
    EXPECT_FALSE(fwtest::halted()) << log();
    EXPECT_EQ(count_log("[Supervisor]"), 0u) << log();
}

TEST(Supervisor, ADamagedTlsKeyWarnsEverySecondAndStopsTheSystemAtTheEleventhFailure)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.restore(damaged_tls_key())) << log();
    std::vector<double> at = warnings_until(11, 20000);
    ASSERT_EQ(at.size(), 11u) << log();
    for (size_t i = 1; i < at.size(); i++) EXPECT_NEAR(at[i] - at[i - 1], 1000.0, 2.0) << i;
    fwtest::expect_crash("Error threshold exceeded", 100);
    EXPECT_EQ(count_log(kReset), 0u);
}

TEST(Supervisor, TheCountStartsAgainTenSecondsAfterTheLastFailure)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.restore(damaged_tls_key())) << log();
    std::vector<double> at = warnings_until(10, 15000);
    ASSERT_EQ(at.size(), 10u) << log();
    /* Ten failures: no crash yet. The key goes (a store without it is
     * healthy) before the next poll. */
    ASSERT_EQ(d.backup_command(os::crypto_backup_encode_command(os::CryptoBackupCmdUserDataWipe)),
              os::CryptoBackupCmdAsk);
    ASSERT_LT(now_ms() - at.back(), 500.0);
    fwtest::run_ms(10000 - (uint64_t)(now_ms() - at.back()) - 5);
    EXPECT_EQ(count_log(kReset), 0u) << "the count was forgiven early";
    ASSERT_TRUE(fwtest::run_until_log(kReset, 10)) << log();
    EXPECT_NEAR(now_ms() - at.back(), 10000.0, 5.0);
    EXPECT_FALSE(fwtest::halted());

    /* Back to zero: ten more failures pass, the eleventh stops the system. */
    ASSERT_TRUE(d.restore(damaged_tls_key())) << log();
    std::vector<double> again = warnings_until(20, 15000);
    ASSERT_EQ(again.size(), 10u) << log();
    EXPECT_FALSE(fwtest::halted()) << log();
    ASSERT_EQ(warnings_until(21, 1500).size(), 1u);
    fwtest::expect_crash("Error threshold exceeded", 100);
}

/* Failures at polls 1 to 6 and 15 to 19: the gap of 9 s forgives nothing,
 * and the nineteenth poll is the eleventh failure. */
TEST(Supervisor, AGapOfNineSecondsForgivesNothing)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.restore(damaged_tls_key())) << log();
    std::vector<double> first = warnings_until(6, 8000);
    ASSERT_EQ(first.size(), 6u) << log();
    ASSERT_EQ(d.backup_command(os::crypto_backup_encode_command(os::CryptoBackupCmdUserDataWipe)),
              os::CryptoBackupCmdAsk);
    /* Polls 7 to 14 are healthy; the key is damaged again before poll 15. */
    fwtest::run_ms((uint64_t)(first.back() + 8500 - now_ms()));
    ASSERT_TRUE(d.restore(damaged_tls_key())) << log();
    std::vector<double> second = warnings_until(11, 6000);
    ASSERT_EQ(second.size(), 5u) << log();
    EXPECT_NEAR(second.front() - first.back(), 9000.0, 5.0);
    EXPECT_EQ(count_log(kReset), 0u);
    fwtest::expect_crash("Error threshold exceeded", 100);
}

} // namespace
