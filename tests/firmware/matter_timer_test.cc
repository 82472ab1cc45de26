/* The Matter system layer's timers on the platform manager's deadline, in
 * virtual time: start, restart, extend, cancel, remaining time, the order
 * of timers due together, callbacks that touch timers, the pool's bound,
 * work items, and the layer's states. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SystemLayerImplVetu.h"
#include "core/kernel.h"
#include "firmware_test.h"
#include "matter_test.h"
#include "platform/PlatformManager.h"

using namespace chip;
using namespace chip::System;
using chip::DeviceLayer::PlatformMgr;
using chip::DeviceLayer::SystemLayer;

namespace {

struct Fire {
    int id;
    uint32_t tick;
};
std::vector<Fire> fires;
uint32_t t0;

void record(Layer *, void *state) { fires.push_back({(int)(intptr_t)state, vetu_get_tick() - t0}); }

Clock::Milliseconds32 ms(uint32_t v) { return Clock::Milliseconds32(v); }

/* Runs `body` on the Matter thread once the stack runs, with t0 the tick
 * it starts at, then lets `run_ms` of virtual time pass. */
void with_stack(const std::function<void()> &body, uint32_t run_ms)
{
    fwtest::run_body([&] {
        mattertest::start_stack();
        fwtest::align_tick();
        mattertest::on_matter([&] {
            t0 = vetu_get_tick();
            body();
        });
        vetu_delay_ms(run_ms);
    });
}

TEST(MatterTimers, StartRestartCancelAndRemainingTime)
{
    uint32_t remaining_at_30 = 0, remaining_cancelled = 99, at = 0;
    bool active_cancelled = true;
    fwtest::run_body([&] {
        mattertest::start_stack();
        fwtest::align_tick();
        mattertest::on_matter([] {
            t0 = vetu_get_tick();
            SystemLayer().StartTimer(ms(100), record, (void *)1);
            SystemLayer().StartTimer(ms(50), record, (void *)2);
            /* The same pair again: one timer, at the later call's delay. */
            SystemLayer().StartTimer(ms(80), record, (void *)2);
            SystemLayer().StartTimer(ms(60), record, (void *)3);
        });
        vetu_delay_ms(30);
        mattertest::on_matter([&] {
            at = vetu_get_tick() - t0;
            remaining_at_30 = SystemLayer().GetRemainingTime(record, (void *)1).count();
            SystemLayer().CancelTimer(record, (void *)3);
            remaining_cancelled = SystemLayer().GetRemainingTime(record, (void *)3).count();
            active_cancelled = SystemLayer().IsTimerActive(record, (void *)3);
        });
        vetu_delay_ms(200);
    });
    ASSERT_EQ(fires.size(), 2u);
    EXPECT_EQ(fires[0].id, 2);
    EXPECT_EQ(fires[0].tick, 80u);
    EXPECT_EQ(fires[1].id, 1);
    EXPECT_EQ(fires[1].tick, 100u);
    EXPECT_GE(at, 30u);
    EXPECT_EQ(remaining_at_30, 100u - at);
    EXPECT_EQ(remaining_cancelled, 0u);
    EXPECT_FALSE(active_cancelled);
}

TEST(MatterTimers, ExtendOnlyLengthens)
{
    CHIP_ERROR zero, shorter, longer, missing;
    with_stack(
        [&] {
            SystemLayer().StartTimer(ms(100), record, (void *)1);
            zero = SystemLayer().ExtendTimerTo(ms(0), record, (void *)1);
            shorter = SystemLayer().ExtendTimerTo(ms(40), record, (void *)1);
            SystemLayer().StartTimer(ms(100), record, (void *)2);
            longer = SystemLayer().ExtendTimerTo(ms(150), record, (void *)2);
            /* A timer that does not exist has no time left: it is started. */
            missing = SystemLayer().ExtendTimerTo(ms(20), record, (void *)3);
        },
        300);
    EXPECT_EQ(zero, CHIP_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(shorter, CHIP_NO_ERROR);
    EXPECT_EQ(longer, CHIP_NO_ERROR);
    EXPECT_EQ(missing, CHIP_NO_ERROR);
    ASSERT_EQ(fires.size(), 3u);
    EXPECT_EQ(fires[0].id, 3);
    EXPECT_EQ(fires[0].tick, 20u);
    EXPECT_EQ(fires[1].id, 1);
    EXPECT_EQ(fires[1].tick, 100u);
    EXPECT_EQ(fires[2].id, 2);
    EXPECT_EQ(fires[2].tick, 150u);
}

/* Timers due at the same time fire in the order they were started, also
 * when a later one was started with a longer delay from an earlier time. */
TEST(MatterTimers, EqualDeadlinesFireInStartOrder)
{
    fwtest::run_body([] {
        mattertest::start_stack();
        fwtest::align_tick();
        mattertest::on_matter([] {
            t0 = vetu_get_tick();
            for (int id : {5, 1, 4, 2, 3}) SystemLayer().StartTimer(ms(50), record, (void *)(intptr_t)id);
        });
        vetu_delay_ms(20);
        /* Due at the same tick, from later and with a shorter delay. */
        mattertest::on_matter([] { SystemLayer().StartTimer(ms(50 - (vetu_get_tick() - t0)), record, (void *)9); });
        vetu_delay_ms(100);
    });
    ASSERT_EQ(fires.size(), 6u);
    std::vector<int> ids;
    for (const Fire &f : fires) {
        ids.push_back(f.id);
        EXPECT_EQ(f.tick, 50u);
    }
    EXPECT_EQ(ids, (std::vector<int> {5, 1, 4, 2, 3, 9}));
}

/* A callback may cancel its own timer after restarting it, and cancel a
 * timer due in the same pass, which then does not fire. */
void cancels(Layer *layer, void *state)
{
    record(layer, state);
    layer->StartTimer(ms(10), cancels, state);
    layer->CancelTimer(cancels, state);
    layer->CancelTimer(record, (void *)2);
}

TEST(MatterTimers, CancelFromTheTimersOwnCallback)
{
    size_t nodes_before = 0, nodes_after = 0;
    fwtest::run_body([&] {
        mattertest::start_stack();
        fwtest::align_tick();
        mattertest::on_matter([&] {
            nodes_before = System::SystemLayerImpl().NodesInUse();
            t0 = vetu_get_tick();
            SystemLayer().StartTimer(ms(40), cancels, (void *)1);
            SystemLayer().StartTimer(ms(40), record, (void *)2);
            SystemLayer().StartTimer(ms(60), record, (void *)3);
        });
        vetu_delay_ms(200);
        mattertest::on_matter([&] { nodes_after = System::SystemLayerImpl().NodesInUse(); });
    });
    ASSERT_EQ(fires.size(), 2u);
    EXPECT_EQ(fires[0].id, 1);
    EXPECT_EQ(fires[0].tick, 40u);
    EXPECT_EQ(fires[1].id, 3);
    EXPECT_EQ(fires[1].tick, 60u);
    EXPECT_EQ(nodes_after, nodes_before);
}

/* A 0 ms timer fires on the next pass; one that restarts itself with 0
 * fires again in a later pass, after the events posted meanwhile. */
std::vector<std::string> passes;
int restarts;
void again(Layer *layer, void *)
{
    passes.push_back("timer");
    if (++restarts < 3) {
        layer->StartTimer(ms(0), again, nullptr);
        layer->ScheduleWork([](Layer *, void *) { passes.push_back("work"); }, nullptr);
    }
}

TEST(MatterTimers, ZeroDelayRestartWaitsForTheNextPass)
{
    uint32_t at = 99;
    with_stack(
        [&] {
            SystemLayer().StartTimer(ms(0), again, nullptr);
            at = vetu_get_tick() - t0;
        },
        50);
    EXPECT_EQ(passes, (std::vector<std::string> {"timer", "work", "timer", "work", "timer"}));
    EXPECT_EQ(at, 0u);
}

/* A timer that is due but not yet handled (the loop is held up by another
 * lock holder) is no longer active. */
TEST(MatterTimers, DueTimerIsNotActive)
{
    bool active_before = false, active_due = true;
    uint32_t remaining_due = 99;
    fwtest::run_body([&] {
        mattertest::start_stack();
        mattertest::on_matter([] {
            t0 = vetu_get_tick();
            SystemLayer().StartTimer(ms(10), record, (void *)1);
        });
        PlatformMgr().LockChipStack();
        active_before = SystemLayer().IsTimerActive(record, (void *)1);
        vetu_delay_ms(20);
        active_due = SystemLayer().IsTimerActive(record, (void *)1);
        remaining_due = SystemLayer().GetRemainingTime(record, (void *)1).count();
        PlatformMgr().UnlockChipStack();
        vetu_delay_ms(5);
    });
    EXPECT_TRUE(active_before);
    EXPECT_FALSE(active_due);
    EXPECT_EQ(remaining_due, 0u);
    ASSERT_EQ(fires.size(), 1u);
    EXPECT_GE(fires[0].tick, 20u) << "handled once the lock was free";
}

/* Timers and work share the 32 nodes: the one after the last free node
 * fails with 0x0B, and a freed node can be taken again. Work runs in queue
 * order. */
TEST(MatterTimers, PoolOfThirtyTwoNodes)
{
    CHIP_ERROR over_timer, over_work, after_cancel;
    size_t started = 0, free_nodes = 0;
    with_stack(
        [&] {
            free_nodes = LayerImplVetu::kTimerPoolSize - SystemLayerImpl().NodesInUse();
            for (size_t i = 0; i + 1 < free_nodes; i++)
                started += SystemLayer().StartTimer(ms(1000), record, (void *)(intptr_t)(100 + i)) == CHIP_NO_ERROR;
            started += SystemLayer().ScheduleWork(record, (void *)7) == CHIP_NO_ERROR;
            over_timer = SystemLayer().StartTimer(ms(5), record, (void *)8);
            over_work = SystemLayer().ScheduleWork(record, (void *)9);
            SystemLayer().CancelTimer(record, (void *)100);
            after_cancel = SystemLayer().StartTimer(ms(5), record, (void *)10);
        },
        100);
    EXPECT_GT(free_nodes, 20u);
    EXPECT_EQ(started, free_nodes);
    EXPECT_EQ(over_timer, CHIP_ERROR_NO_MEMORY);
    EXPECT_EQ(over_work, CHIP_ERROR_NO_MEMORY);
    EXPECT_EQ(after_cancel, CHIP_NO_ERROR);
    ASSERT_EQ(fires.size(), 2u);
    EXPECT_EQ(fires[0].id, 7);
    EXPECT_EQ(fires[0].tick, 0u);
    EXPECT_EQ(fires[1].id, 10);
    EXPECT_EQ(fires[1].tick, 5u);
}

/* The layer's states, on a layer of its own. */
TEST(MatterTimers, LayerStates)
{
    struct Seen {
        CHIP_ERROR start_before, work_before, platform_before, init, init_again, reinit, handle_before;
        bool initialized_after_shutdown = true;
    } seen;
    fwtest::run_body([&] {
        mattertest::start_stack(false);
        PlatformMgr().LockChipStack();
        {
            LayerImplVetu layer;
            seen.start_before = layer.StartTimer(ms(5), record, nullptr);
            seen.work_before = layer.ScheduleWork(record, nullptr);
            seen.platform_before = layer.StartPlatformTimer(ms(5));
            seen.handle_before = layer.HandlePlatformTimer();
            layer.CancelTimer(record, nullptr);
            seen.init = layer.Init();
            seen.init_again = layer.Init();
            layer.Shutdown();
            seen.initialized_after_shutdown = layer.IsInitialized();
            seen.reinit = layer.Init();
            layer.Shutdown();
        }
        PlatformMgr().UnlockChipStack();
    });
    EXPECT_EQ(seen.start_before, CHIP_ERROR_INCORRECT_STATE);
    EXPECT_EQ(seen.work_before, CHIP_ERROR_INCORRECT_STATE);
    EXPECT_EQ(seen.platform_before, CHIP_ERROR_INCORRECT_STATE);
    EXPECT_EQ(seen.handle_before, CHIP_ERROR_INCORRECT_STATE);
    EXPECT_EQ(seen.init, CHIP_NO_ERROR);
    EXPECT_EQ(seen.init_again, CHIP_ERROR_INCORRECT_STATE);
    EXPECT_FALSE(seen.initialized_after_shutdown);
    EXPECT_EQ(seen.reinit, CHIP_NO_ERROR);
}

/* A layer destroyed with a pending timer stops the system. */
TEST(MatterTimers, DestroyedWithPendingTimerAborts)
{
    fwtest::boot_core([] {
        mattertest::start_stack(false);
        PlatformMgr().LockChipStack();
        LayerImplVetu *layer = new LayerImplVetu();
        layer->Init();
        layer->StartTimer(ms(100), record, nullptr);
        layer->Shutdown();
        delete layer;
    });
    fwtest::expect_crash("AbortHandler");
}

} // namespace
