/*
 * The launcher on a whole boot: its log against the generated tables, the
 * service threads it leaves running, the hook threads it frees, and the
 * order in which a service thread's blocks are taken from the heap.
 *
 * A whole boot gives the test no thread of its own, so a probe task watches
 * from inside: a plain kernel task on static memory (it takes nothing from
 * the heap and has no thread record), created before the reset entry runs,
 * at a priority above every firmware thread. It samples at tick boundaries
 * and leaves its findings for the test body to check. The boot is the
 * fixture's, with the log UART captured here as boot_firmware does, since
 * the probe has to exist before the reset entry runs.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "FreeRTOS.h"
#include "core/check.h"
#include "core/memmgr.h"
#include "core/memmgr_heap.h"
#include "core/record.h"
#include "core/thread.h"
#include "core/thread_i.h"
#include "core/thread_list.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "sl_info.h"
#include "svc_startup.h"
#include "task.h"
#include "vboard.h"
#include "vchip_uart.h"

extern "C" void Reset_Handler(void);

namespace {

/* The Wi-Fi service's application id, and the name of the record it
 * publishes: the NVM hook waits for that record. */
constexpr const char *kWifiAppId = "wifi";

constexpr uint32_t kProbePriority = 30;
constexpr TickType_t kStartupTicks = 10000;
/* Hook threads count as settled once every one left has been blocked, and
 * their number unchanged, for this long. */
constexpr int kSettledTicks = 100;
constexpr TickType_t kSettleLimit = 5000;
constexpr TickType_t kReleaseLimit = 5000;

/* The log UART's bytes since power-on. */
std::string g_log;

struct ServiceSeen {
    int threads = 0; /* threads of the row's name */
    std::string appid;
    uint32_t stack_size = 0;
    bool is_service = false;
};

struct HookSeen {
    VetuThreadId id = nullptr;
    long row = -1; /* index of the row its context points at, -1 for none */
    std::string appid;
    uint32_t stack_size = 0;
    size_t blocks = 0; /* heap bytes of its record, stack, texts and strings */
};

struct Findings {
    bool startup_complete = false;
    bool settled = false;
    std::vector<ServiceSeen> services;
    std::vector<HookSeen> held;
    bool wifi_built = false;
    bool wifi_held = false;                  /* its thread suspended by the probe */
    bool wifi_record_before_release = false; /* "wifi" existed already */
    bool released = false;
    int hooks_left = -1;
    size_t free_held = 0;     /* free heap with the held hooks blocked */
    size_t free_after = 0;    /* free heap once they ended */
    size_t kept_by_hooks = 0; /* heap the held hooks' bodies still own */
    bool done = false;
};
Findings g_seen;

size_t block_size(const void *p) { return p ? memmgr_heap_get_usable_size(p) + 8 : 0; }

/* The heap blocks a thread record owns while it exists. */
size_t thread_blocks(const VetuThread *t)
{
    return block_size(t) + block_size(t->stack_buffer) + block_size(t->name) + block_size(t->appid) +
        block_size(t->output.buffer) + block_size(t->input.unread_buffer);
}

/* The current threads, as the thread list reports them. */
struct Item {
    VetuThreadId id;
    std::string name, appid, state;
    uint32_t stack_size;
};

std::vector<Item> threads_now()
{
    std::vector<Item> items;
    VetuThreadList *list = vetu_thread_list_alloc();
    vetu_thread_enumerate(list);
    for (size_t i = 0; i < vetu_thread_list_size(list); i++) {
        VetuThreadListItem *it = vetu_thread_list_get_at(list, i);
        items.push_back({it->thread, it->name, it->app_id, it->state, it->stack_size});
    }
    vetu_thread_list_free(list);
    return items;
}

long hook_row_of(const VetuThread *t)
{
    for (size_t r = 0; r < MORVANE_ON_SYSTEM_START_COUNT; r++)
        if (t->context == &MORVANE_ON_SYSTEM_START[r]) return (long)r;
    return -1;
}

std::vector<Item> hook_threads(const std::vector<Item> &items)
{
    std::vector<Item> hooks;
    for (const Item &i : items)
        if (i.name == "Hook thread") hooks.push_back(i);
    return hooks;
}

/* The chip-information reporter waits, by design, until the other side
 * announces its channel; there is no other side here, so its thread never
 * ends. What it takes meanwhile is measured like the others' bodies. */
bool waits_for_the_other_side(long row)
{
    return row >= 0 && MORVANE_ON_SYSTEM_START[row].callback == sl_info_on_system_start;
}

int ending_hooks(const std::vector<Item> &hooks)
{
    int n = 0;
    for (const Item &h : hooks) n += !waits_for_the_other_side(hook_row_of((const VetuThread *)h.id));
    return n;
}

void probe(void *)
{
    Findings &f = g_seen;
    for (TickType_t t = 0; t < kStartupTicks && !f.startup_complete; t++) {
        vTaskDelay(1);
        f.startup_complete = g_log.find("Startup complete\r\n") != std::string::npos;
    }

    /* Hooks that need nothing absent end on their own; those waiting for a
     * service this build lacks stay blocked. */
    size_t last_count = SIZE_MAX;
    int stable = 0;
    for (TickType_t t = 0; f.startup_complete && t < kSettleLimit && stable < kSettledTicks; t++) {
        vTaskDelay(1);
        std::vector<Item> hooks = hook_threads(threads_now());
        bool blocked = true;
        for (const Item &h : hooks) blocked = blocked && h.state == "Blocked";
        stable = blocked && hooks.size() == last_count ? stable + 1 : 0;
        last_count = hooks.size();
    }
    f.settled = stable >= kSettledTicks;

    if (f.settled) {
        std::vector<Item> items = threads_now();
        for (size_t r = 0; r < MORVANE_SERVICES_COUNT; r++) {
            ServiceSeen s;
            for (const Item &i : items) {
                if (i.name != MORVANE_SERVICES[r].name) continue;
                s.threads++;
                s.appid = i.appid;
                s.stack_size = i.stack_size;
                s.is_service = ((const VetuThread *)i.id)->is_service;
            }
            f.services.push_back(s);
            f.wifi_built = f.wifi_built || std::string(MORVANE_SERVICES[r].appid) == kWifiAppId;
        }
        for (const Item &h : hook_threads(items)) {
            const VetuThread *t = (const VetuThread *)h.id;
            f.held.push_back({h.id, hook_row_of(t), h.appid, h.stack_size, thread_blocks(t)});
        }
    }

    /* The Wi-Fi service, when built, is still starting: with no other side
     * on the link it waits for its channels, and its network processor
     * comes after that. It is held where it is, so that its own start
     * takes nothing from the heap while the hooks are measured. */
    if (f.settled && f.wifi_built) {
        f.wifi_record_before_release = vetu_record_open_ex(kWifiAppId, 0) != nullptr;
        for (const Item &i : threads_now()) {
            if (i.appid == kWifiAppId && ((const VetuThread *)i.id)->is_service) {
                vetu_thread_suspend(i.id);
                f.wifi_held = true;
            }
            /* The input service, the shell's transport, the BLE service and
             * the Matter service, too, are still starting (opening their
             * channels, waiting for the NVM service a hook starts); they
             * would go on meanwhile. */
            bool starting = i.appid == "input" || i.appid == "cli_intercom" || i.appid == "ble" || i.appid == "matter";
            if (starting && ((const VetuThread *)i.id)->is_service) vetu_thread_suspend(i.id);
        }
    }

    /* Stand in for the Wi-Fi service: its record releases the held hooks.
     * The probe outranks them, so they run only once it waits again. */
    if (f.settled && !f.held.empty() && !f.wifi_record_before_release && (f.wifi_held || !f.wifi_built)) {
        /* The heap's trace keeps its table of traced threads once it has
         * grown: grown here first, so that the figures below see only the
         * hooks. */
        for (const HookSeen &h : f.held) memmgr_heap_enable_thread_trace(h.id);
        for (const HookSeen &h : f.held) memmgr_heap_disable_thread_trace(h.id);
        /* The records the hooks publish must not make the registry's table
         * grow meanwhile: the old table, which some other thread took, would
         * be given back by a hook. Grown well ahead here. */
        for (int i = 0; i < 64; i++) vetu_record_create(("probe_pad_" + std::to_string(i)).c_str(), (void *)&g_seen);
        vetu_record_create(kWifiAppId, (void *)&g_seen);
        f.free_held = memmgr_get_free_heap();
        for (const HookSeen &h : f.held) memmgr_heap_enable_thread_trace(h.id);
        for (TickType_t t = 0; t < kReleaseLimit; t++) {
            vTaskDelay(1);
            f.hooks_left = ending_hooks(hook_threads(threads_now()));
            if (f.hooks_left == 0) break;
        }
        for (const HookSeen &h : f.held) {
            f.kept_by_hooks += memmgr_heap_get_thread_memory(h.id);
            memmgr_heap_disable_thread_trace(h.id);
        }
        f.free_after = memmgr_get_free_heap();
        f.released = true;
    }
    f.done = true;
    for (;;) vTaskDelay(portMAX_DELAY);
}

StaticTask_t g_probe_task;
StackType_t g_probe_stack[2048];

/* Boots the whole firmware from its reset entry, with the probe, and runs
 * until the probe is done. */
void boot_with_probe()
{
    fwtest::boot([] {
        vboard::board_attach();
        vchip::uart_set_tx_sink(ULP_UART_BASE, [](uint8_t b) { g_log.push_back((char)b); });
        xTaskCreateStatic(probe, "Probe", sizeof(g_probe_stack) / sizeof(g_probe_stack[0]), nullptr, kProbePriority,
                          g_probe_stack, &g_probe_task);
        Reset_Handler();
    });
    fwtest::run_ms(30000, [] { return g_seen.done || fwtest::halted(); });
    ASSERT_FALSE(fwtest::halted()) << (__vetu_check_message ? __vetu_check_message : "") << "\n" << g_log;
    ASSERT_TRUE(g_seen.done) << g_log;
}

/* One log line of the launcher: its level letter and text. */
struct Line {
    char level;
    std::string text;
};

std::vector<Line> launcher_lines(const std::string &log)
{
    static const std::regex line(R"(\[([EWIDT])\]\[SvcStartup\] \x1b\[0m([^\r]*)\r\n)");
    std::vector<Line> lines;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
        lines.push_back({(*it)[1].str()[0], (*it)[2].str()});
    return lines;
}

} // namespace

TEST(Launcher, StartsEveryRowOfBothTablesAndFreesTheHookThreads)
{
    boot_with_probe();
    const Findings &f = g_seen;
    ASSERT_TRUE(f.startup_complete) << g_log;

    /* The log: the service count, one line per service row in table order,
     * then the hook count, all before "Startup complete". */
    std::vector<Line> expected = {{'I', "Starting " + std::to_string(MORVANE_SERVICES_COUNT) + " services"}};
    for (size_t r = 0; r < MORVANE_SERVICES_COUNT; r++)
        expected.push_back({'D', std::string("Starting service ") + MORVANE_SERVICES[r].name});
    expected.push_back({'I', "Running " + std::to_string(MORVANE_ON_SYSTEM_START_COUNT) + " startup hooks"});
    std::vector<Line> seen = launcher_lines(g_log);
    ASSERT_EQ(seen.size(), expected.size()) << g_log;
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(seen[i].level, expected[i].level) << i;
        EXPECT_EQ(seen[i].text, expected[i].text) << i;
    }
    EXPECT_LT(g_log.find("Running " + std::to_string(MORVANE_ON_SYSTEM_START_COUNT) + " startup hooks"),
              g_log.find("Startup complete\r\n"));
    EXPECT_GT(MORVANE_SERVICES_COUNT, 0u);
    EXPECT_GT(MORVANE_ON_SYSTEM_START_COUNT, 0u);

    /* One permanent thread per service row, with the row's application id
     * and stack size. */
    ASSERT_TRUE(f.settled) << g_log;
    ASSERT_EQ(f.services.size(), MORVANE_SERVICES_COUNT);
    for (size_t r = 0; r < MORVANE_SERVICES_COUNT; r++) {
        const MorvaneInternalApplication &row = MORVANE_SERVICES[r];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(f.services[r].threads, 1);
        EXPECT_EQ(f.services[r].appid, row.appid);
        EXPECT_EQ(f.services[r].stack_size, row.stack_size);
        EXPECT_TRUE(f.services[r].is_service);
    }

    /* The hooks still waiting for the Wi-Fi service, each a "Hook thread"
     * of its row's stack size that took the application id of "Init". */
    ASSERT_FALSE(f.wifi_record_before_release) << "the Wi-Fi service released the hooks before the probe";
    EXPECT_EQ(f.wifi_held, f.wifi_built);
    ASSERT_FALSE(f.held.empty()) << "no hook waits for the Wi-Fi service";
    for (const HookSeen &h : f.held) {
        ASSERT_GE(h.row, 0);
        ASSERT_LT(h.row, (long)MORVANE_ON_SYSTEM_START_COUNT);
        EXPECT_EQ(h.stack_size, MORVANE_ON_SYSTEM_START[h.row].stack_size) << h.row;
        EXPECT_EQ(h.appid, "driver") << h.row;
    }

    /* Once they end, no hook thread remains and the heap is back where it
     * was with them blocked, less what their bodies keep and plus every
     * block their threads held. */
    ASSERT_TRUE(f.released);
    EXPECT_EQ(f.hooks_left, 0);
    size_t thread_bytes = 0;
    for (const HookSeen &h : f.held)
        if (!waits_for_the_other_side(h.row)) thread_bytes += h.blocks;
    EXPECT_GT(thread_bytes, 0u);
    EXPECT_EQ(f.free_after, f.free_held + thread_bytes - f.kept_by_hooks)
        << "held " << f.free_held << " threads " << thread_bytes << " kept " << f.kept_by_hooks;
}

/* A service thread takes its record and its stack before the common
 * initialisation allocates its strings and application id; the name comes
 * last. On a heap with one free block the blocks follow one another in
 * that order. */
TEST(Launcher, ServiceThreadTakesRecordThenStackThenTheCommonParts)
{
    struct Layout {
        uintptr_t record, record_end, stack, stack_end, output, input, appid, name;
        size_t name_block;
        size_t free_before, free_after;
    };
    static Layout l;
    fwtest::run_body([] {
        /* Every free block taken, then the largest given back: allocations
         * now come one after another from its bottom. */
        std::vector<void *> taken;
        for (size_t largest; (largest = memmgr_heap_get_max_free_block()) != 0;)
            taken.push_back(pvPortMalloc(largest - 8));
        vPortFree(taken.front());

        l.free_before = memmgr_get_free_heap();
        VetuThread *t = vetu_thread_alloc_service(
            "OrderSrv", 1024, [](void *) -> int32_t { return 0; }, nullptr);
        l.free_after = memmgr_get_free_heap();
        l.record = (uintptr_t)t;
        l.record_end = l.record + block_size(t) - 8;
        l.stack = (uintptr_t)t->stack_buffer;
        l.stack_end = l.stack + block_size(t->stack_buffer) - 8;
        l.output = (uintptr_t)t->output.buffer;
        l.input = (uintptr_t)t->input.unread_buffer;
        l.appid = (uintptr_t)t->appid;
        l.name = (uintptr_t)t->name;
        l.name_block = block_size(t->name);
        for (size_t i = 1; i < taken.size(); i++) vPortFree(taken[i]);
    });
    /* Each block's header (8 bytes) sits right after the previous block. */
    EXPECT_EQ(l.stack, l.record_end + 8);
    EXPECT_EQ(l.output, l.stack_end + 8);
    EXPECT_GT(l.input, l.output);
    EXPECT_GT(l.appid, l.input);
    EXPECT_GT(l.name, l.appid);
    EXPECT_EQ(l.free_before - l.free_after, l.name - l.record + l.name_block) << "the six blocks, nothing else";
}
