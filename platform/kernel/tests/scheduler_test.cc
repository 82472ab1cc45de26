#include <gtest/gtest.h>

#include "kernel_test_support.h"

using namespace ktest;

TEST(Scheduler, TasksStartByPriorityAndIdleSkipsTime)
{
    boot([] {
        spawn("low", 1, [] {
            note("low runs");
            vTaskDelay(1000);
            note("low wakes tick=%u", (unsigned)xTaskGetTickCount());
            for (;;) vTaskDelay(portMAX_DELAY);
        });
        spawn("high", 5, [] {
            note("high runs");
            for (;;) vTaskDelay(portMAX_DELAY);
        });
    });
    EXPECT_EQ(run_ms(2000), vchip::Stop::Deadline);
    ASSERT_EQ(trace().size(), 3u) << trace_text();
    EXPECT_NE(trace()[0].find("high runs"), std::string::npos);
    EXPECT_NE(trace()[1].find("low runs"), std::string::npos);
    EXPECT_NE(trace()[2].find("low wakes tick=1000"), std::string::npos);
}
