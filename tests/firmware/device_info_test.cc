/*
 * The device-information registry: segments in registration order as one
 * list whose last entry alone is marked last, the caller's separator at
 * every segment; and the board's tree through it in its dotted form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "core/record.h"
#include "device_info.h"
#include "firmware_test.h"
#include "task.h"

namespace {

struct Entry {
    std::string key, value;
    bool last;
};
std::vector<Entry> g_entries;
std::vector<char> g_separators;

void print(const char *key, const char *value, bool last, void *context)
{
    (void)context;
    g_entries.push_back({key, value, last});
}

/* A segment of two entries named after its context; the second is its
 * last. */
void segment(PropertyValueCallback out, char sep, void *context, void *print_context)
{
    g_separators.push_back(sep);
    std::string name = (const char *)context;
    out((name + sep + "a").c_str(), "1", false, print_context);
    out((name + sep + "b").c_str(), "2", true, print_context);
}

} // namespace

TEST(DeviceInfo, SegmentsFormOneListWithOnlyItsLastEntryMarked)
{
    fwtest::run_on_thread(
        "Query",
        [] {
            DeviceInfo *info = device_info_alloc();
            device_info_register_segment(info, segment, (void *)"one");
            device_info_query(info, print, '_', nullptr);
            device_info_register_segment(info, segment, (void *)"two");
            device_info_query(info, print, '.', nullptr);
        },
        1000);
    ASSERT_EQ(g_entries.size(), 6u);
    /* One segment: its entries unchanged, its last marked. */
    EXPECT_EQ(g_entries[0].key, "one_a");
    EXPECT_FALSE(g_entries[0].last);
    EXPECT_TRUE(g_entries[1].last);
    /* Two: the first segment's last is no longer the list's. */
    const char *keys[] = {"one.a", "one.b", "two.a", "two.b"};
    const bool last[] = {false, false, false, true};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g_entries[2 + i].key, keys[i]) << i;
        EXPECT_EQ(g_entries[2 + i].last, last[i]) << i;
    }
    EXPECT_EQ(g_separators, (std::vector<char> {'_', '.', '.'}));
}

namespace {

bool g_done;
StaticTask_t g_task;
StackType_t g_stack[2048];

void query_board(void *)
{
    DeviceInfo *info = (DeviceInfo *)vetu_record_open(RECORD_DEVICE_INFO);
    device_info_query(info, print, '.', nullptr);
    g_done = true;
    for (;;) vTaskDelay(portMAX_DELAY);
}

} // namespace

TEST(DeviceInfo, TheBoardsTreeInItsDottedForm)
{
    fwtest::boot_firmware_with([] {
        xTaskCreateStatic(query_board, "Query", sizeof(g_stack) / sizeof(g_stack[0]), nullptr, tskIDLE_PRIORITY + 16,
                          g_stack, &g_task);
    });
    fwtest::run_ms(10000, [] { return g_done; });
    ASSERT_TRUE(g_done) << fwtest::log();
    ASSERT_EQ(g_entries.size(), 27u);
    EXPECT_EQ(g_entries[0].key, "sl.firmware.commit.hash");
    EXPECT_EQ(g_entries[1].key, "sl.firmware.commit.dirty");
    EXPECT_EQ(g_entries[2].key, "sl.firmware.branch.name");
    EXPECT_EQ(g_entries[26].key, "sl.mbr.variant");
    for (size_t i = 0; i < 27; i++) EXPECT_EQ(g_entries[i].last, i == 26) << i;
}
