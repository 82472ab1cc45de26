/* The General Diagnostics answers: the reboot count (the boot counter the
 * configuration keeps) within 16 bits, the
 * operational hours and boot reason from the configuration manager, no
 * faults, no up time, watermarks supported but no heap figures, an empty
 * thread list. */
#include <gtest/gtest.h>

#include <functional>

#include "DiagnosticDataProviderImpl.h"
#include "SilabsConfig.h"
#include "firmware_test.h"
#include "matter_test.h"
#include "platform/ConfigurationManager.h"

using namespace chip;
using namespace chip::DeviceLayer;

namespace {

void on_stack(const std::function<void()> &body)
{
    fwtest::run_body(
        [&] {
            mattertest::start_stack();
            mattertest::on_matter(body);
        },
        20000);
}

TEST(MatterDiagnostics, CountersComeFromTheConfigurationManager)
{
    on_stack([] {
        DiagnosticDataProvider &d = GetDiagnosticDataProvider();
        EXPECT_EQ(&d, &DiagnosticDataProviderImpl::GetDefaultInstance());
        uint16_t reboots = 0;
        ASSERT_EQ(Internal::SilabsConfig::WriteConfigValue(Internal::SilabsConfig::kConfigKey_BootCount, (uint32_t)41),
                  CHIP_NO_ERROR);
        EXPECT_EQ(d.GetRebootCount(reboots), CHIP_NO_ERROR);
        EXPECT_EQ(reboots, 41);
        ASSERT_EQ(
            Internal::SilabsConfig::WriteConfigValue(Internal::SilabsConfig::kConfigKey_BootCount, (uint32_t)70000),
            CHIP_NO_ERROR);
        reboots = 5;
        EXPECT_EQ(d.GetRebootCount(reboots), CHIP_ERROR_INVALID_INTEGER_VALUE);
        EXPECT_EQ(reboots, 5);
        ASSERT_EQ(ConfigurationMgr().StoreTotalOperationalHours(12), CHIP_NO_ERROR);
        uint32_t hours = 0;
        EXPECT_EQ(d.GetTotalOperationalHours(hours), CHIP_NO_ERROR);
        EXPECT_EQ(hours, 12u);
        BootReasonType reason = BootReasonType::kSoftwareReset;
        EXPECT_EQ(d.GetBootReason(reason), CHIP_NO_ERROR);
        EXPECT_EQ(reason, BootReasonType::kUnspecified);
    });
}

TEST(MatterDiagnostics, FixedAnswers)
{
    on_stack([] {
        DiagnosticDataProvider &d = GetDiagnosticDataProvider();
        uint64_t v = 0;
        EXPECT_EQ(d.GetUpTime(v), CHIP_ERROR_UNSUPPORTED_ATTRIBUTE);
        EXPECT_TRUE(d.SupportsWatermarks());
        EXPECT_EQ(d.GetCurrentHeapFree(v), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        EXPECT_EQ(d.GetCurrentHeapUsed(v), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        EXPECT_EQ(d.GetCurrentHeapHighWatermark(v), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        EXPECT_EQ(d.ResetWatermarks(), CHIP_ERROR_UNSUPPORTED_CHIP_FEATURE);
        GeneralFaults faults;
        faults.count = 3;
        EXPECT_EQ(d.GetActiveHardwareFaults(faults), CHIP_NO_ERROR);
        EXPECT_EQ(faults.count, 0);
        faults.count = 3;
        EXPECT_EQ(d.GetActiveRadioFaults(faults), CHIP_NO_ERROR);
        EXPECT_EQ(faults.count, 0);
        faults.count = 3;
        EXPECT_EQ(d.GetActiveNetworkFaults(faults), CHIP_NO_ERROR);
        EXPECT_EQ(faults.count, 0);
        ThreadMetrics *list = (ThreadMetrics *)1;
        EXPECT_EQ(d.GetThreadMetrics(&list), CHIP_NO_ERROR);
        EXPECT_EQ(list, nullptr);
        /* Releasing a list frees every record. */
        ThreadMetrics *two = new ThreadMetrics;
        two->Next = new ThreadMetrics;
        d.ReleaseThreadMetrics(two);
        uint32_t wear = 0;
        EXPECT_EQ(d.GetAverageWearCount(wear), CHIP_ERROR_NOT_IMPLEMENTED);
    });
}

} // namespace
