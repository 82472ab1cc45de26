/* Records: services meeting by name, the waits and time-outs of open, the
 * holder bookkeeping and the misuse crashes. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/check.h"
#include "core/kernel.h"
#include "core/record.h"
#include "core/record_i.h"
#include "core/thread.h"
#include "firmware_test.h"

using fwtest::log;

namespace {

VetuRecordData entry_of(const char *name)
{
    VetuRecordData data = {};
    EXPECT_TRUE(vetu_record_get_data_copy(name, &data)) << name;
    return data;
}

} // namespace

/* Three services start before the one they need; each blocks in open until
 * the creator publishes, then all get the object at the tick of the create.
 * The creator runs at a lower priority, so nothing but the create can have
 * woken them. */
TEST(Record, OpenersBeforeTheCreatorWaitUntilItCreates)
{
    struct Opened {
        std::string who;
        void *data;
        uint32_t tick;
    };
    static std::vector<Opened> opened;
    static int object;
    static uint32_t create_tick;
    static VetuThreadId creator;
    static VetuRecordData while_waiting, after_open, after_closes;

    fwtest::run_body([] {
        const char *names[] = {"SvcA", "SvcB", "SvcC"};
        for (const char *name : names) {
            fwtest::spawn(name, VetuThreadPriorityNormal, [name] {
                void *data = vetu_record_open("intercom");
                opened.push_back({name, data, vetu_get_tick()});
            });
        }
        creator = vetu_thread_get_id(fwtest::spawn("Creator", VetuThreadPriorityLow, [] {
            vetu_delay_ms(250);
            create_tick = vetu_get_tick();
            vetu_record_create("intercom", &object);
        }));

        vetu_delay_ms(100);
        while_waiting = entry_of("intercom");
        vetu_delay_ms(300);
        after_open = entry_of("intercom");
        for (int i = 0; i < 3; i++) vetu_record_close("intercom");
        after_closes = entry_of("intercom");
    });

    /* While they wait, the entry exists empty and counts the waiters. */
    EXPECT_EQ(while_waiting.owner, nullptr);
    EXPECT_EQ(while_waiting.data, nullptr);
    EXPECT_EQ(while_waiting.waiting_count, 3u);
    EXPECT_EQ(while_waiting.holders_count, 0u);

    ASSERT_EQ(opened.size(), 3u);
    for (const Opened &o : opened) {
        SCOPED_TRACE(o.who);
        EXPECT_EQ(o.data, &object);
        EXPECT_EQ(o.tick, create_tick);
    }
    EXPECT_EQ(after_open.owner, creator);
    EXPECT_EQ(after_open.data, &object);
    EXPECT_EQ(after_open.holders_count, 3u);
    EXPECT_EQ(after_open.waiting_count, 0u);
    EXPECT_EQ(after_closes.holders_count, 0u);
    EXPECT_EQ(after_closes.data, &object);
}

/* open_ex's time-outs: 0 returns at once and leaves an empty entry that a
 * later create fills; a finite wait returns NULL when it runs out, or the
 * object when it is created in time; the counts come back either way. The
 * "network" record carries a marker, not a pointer. */
TEST(Record, OpenWithTimeOut)
{
    struct Result {
        void *data;
        uint32_t ticks;
    };
    static Result immediate, ran_out, in_time, after_create, marker;
    static VetuRecordData empty_entry, after_ran_out, late_entry;
    static int object;

    fwtest::run_body([] {
        uint32_t start = vetu_get_tick();
        immediate = {vetu_record_open_ex("nvm", 0), vetu_get_tick() - start};
        empty_entry = entry_of("nvm");

        start = vetu_get_tick();
        ran_out = {vetu_record_open_ex("nvm", 100), vetu_get_tick() - start};
        after_ran_out = entry_of("nvm");

        fwtest::spawn("Creator", VetuThreadPriorityNormal, [] {
            vetu_delay_ms(40);
            vetu_record_create("nvm", &object);
        });
        start = vetu_get_tick();
        in_time = {vetu_record_open_ex("nvm", 100), vetu_get_tick() - start};

        start = vetu_get_tick();
        after_create = {vetu_record_open_ex("nvm", 0), vetu_get_tick() - start};
        late_entry = entry_of("nvm");

        fwtest::spawn("Network", VetuThreadPriorityNormal, [] { vetu_record_create("network", (void *)0xD00DAD); });
        start = vetu_get_tick();
        marker = {vetu_record_open("network"), vetu_get_tick() - start};
    });

    EXPECT_EQ(immediate.data, nullptr);
    EXPECT_EQ(immediate.ticks, 0u);
    EXPECT_EQ(empty_entry.owner, nullptr);
    EXPECT_EQ(empty_entry.data, nullptr);
    EXPECT_EQ(empty_entry.waiting_count, 0u);
    EXPECT_EQ(empty_entry.holders_count, 0u);

    EXPECT_EQ(ran_out.data, nullptr);
    EXPECT_EQ(ran_out.ticks, 100u);
    EXPECT_EQ(after_ran_out.waiting_count, 0u);
    EXPECT_EQ(after_ran_out.holders_count, 0u);

    EXPECT_EQ(in_time.data, &object);
    EXPECT_GE(in_time.ticks, 40u);
    EXPECT_LE(in_time.ticks, 41u);
    EXPECT_EQ(after_create.data, &object);
    EXPECT_EQ(after_create.ticks, 0u);
    EXPECT_EQ(late_entry.holders_count, 2u);
    EXPECT_EQ(late_entry.waiting_count, 0u);
    EXPECT_NE(late_entry.owner, nullptr);

    EXPECT_EQ(marker.data, (void *)0xD00DAD);
}

/* Waiters on one name do not hold up opens and creates of other names:
 * the wait happens outside the registry lock. */
TEST(Record, WaitingForOneNameDoesNotBlockOthers)
{
    static int wifi, nvm;
    static void *got_nvm;
    static uint32_t nvm_ticks;
    static void *got_wifi;

    fwtest::run_body([] {
        fwtest::spawn("WifiWaiter", VetuThreadPriorityNormal, [] { got_wifi = vetu_record_open("wifi"); });
        fwtest::spawn("NvmWaiter", VetuThreadPriorityNormal, [] { (void)vetu_record_open("nvm"); });
        vetu_delay_ms(10);
        uint32_t start = vetu_get_tick();
        vetu_record_create("nvm", &nvm);
        got_nvm = vetu_record_open_ex("nvm", 0);
        nvm_ticks = vetu_get_tick() - start;
        vetu_delay_ms(10);
        vetu_record_create("wifi", &wifi);
        vetu_delay_ms(10);
    });

    EXPECT_EQ(got_nvm, &nvm);
    EXPECT_EQ(nvm_ticks, 0u);
    EXPECT_EQ(got_wifi, &wifi);
}

/* ---- misuse ---- */

class RecordMisuse : public ::testing::TestWithParam<fwtest::MisuseCase> { };

TEST_P(RecordMisuse, Crashes) { fwtest::expect_misuse_crash(GetParam(), 10000); }

int g_object;

const fwtest::MisuseCase kMisuse[] = {
    {"CloseTwiceAfterOneOpen",
     [] {
         vetu_record_create("cli", &g_object);
         (void)vetu_record_open("cli");
         vetu_record_close("cli");
         vetu_record_close("cli");
     },
     "Closed more times than opened"},
    {"CloseOfAnAwaitedNameNeverOpened",
     [] {
         (void)vetu_record_open_ex("cli", 0);
         vetu_record_close("cli");
     },
     "Closed more times than opened"},
    {"CloseOfUnknownName", [] { vetu_record_close("nobody"); }, "vetu_check failed"},
    {"CreateTwice",
     [] {
         vetu_record_create("cli", &g_object);
         vetu_record_create("cli", &g_object);
     },
     "vetu_check failed"},
    {"CreateNullData", [] { vetu_record_create("cli", nullptr); }, "vetu_check failed"},
    {"CreateNullName", [] { vetu_record_create(nullptr, &g_object); }, "vetu_check failed"},
    {"OpenNullName", [] { (void)vetu_record_open_ex(nullptr, 0); }, "vetu_check failed"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordMisuse, ::testing::ValuesIn(kMisuse), fwtest::CaseName());
