/* The test entry points: each call runs its work on the Matter thread and
 * waits for it. */
#include "matter_commissioning_testing.h"

#include "app/server/CommissioningCommands.h"
#include "app/server/Server.h"
#include "core/semaphore.h"
#include "platform/PlatformManager.h"

namespace chip {
namespace Testing {

namespace {

using DeviceLayer::PlatformMgr;

/* Runs `fn` under the stack; false when the stack is not up. */
template <typename Fn> bool on_stack(const Fn &fn)
{
    if (!PlatformMgr().IsInitialized()) return false;
    // A caller that holds the lock must run the work itself: the Matter thread needs that lock to
    // run posted work, so waiting for it here would deadlock.
    if (PlatformMgr().IsChipStackLockedByCurrentThread()) {
        fn();
        return true;
    }
    // Lives on the caller's stack and only points to `fn`. That holds because the caller does not
    // return before the posted work has finished. The semaphore starts at 0, so the wait blocks
    // until the release.
    struct Work {
        const Fn *fn;
        VetuSemaphore *done;
    } work {&fn, vetu_semaphore_alloc(1, 0)};
    if (work.done == nullptr) return false;
    CHIP_ERROR err = PlatformMgr().ScheduleWork(
        [](intptr_t arg) {
            Work *w = (Work *)arg;
            (*w->fn)();
            // Must be the last use of `w`: once released, the caller may return and the structure
            // is gone.
            vetu_semaphore_release(w->done);
        },
        (intptr_t)&work);
    // Waits only if the work was posted; otherwise nothing would ever release the semaphore.
    if (err == CHIP_NO_ERROR) vetu_semaphore_acquire(work.done, VetuWaitForever);
    vetu_semaphore_free(work.done);
    return err == CHIP_NO_ERROR;
}

// The initial error survives whenever `fn` did not run: stack not up, no semaphore, or the work
// not accepted. A caller cannot tell these from an incorrect state reported by `fn` itself.
template <typename Fn> CHIP_ERROR call(const Fn &fn)
{
    CHIP_ERROR result = CHIP_ERROR_INCORRECT_STATE;
    on_stack([&] { result = fn(); });
    return result;
}

// Like call, for plain values: `otherwise` is returned when the work could not run, so a false or
// 0 may also mean that the server was not asked.
template <typename T, typename Fn> T get(T otherwise, const Fn &fn)
{
    T result = otherwise;
    on_stack([&] { result = fn(); });
    return result;
}

// Used inside the lambdas given to on_stack, so the server's state is reached under the stack
// lock.
Server &server() { return Server::GetInstance(); }
CommissioningWindowManager &window() { return server().GetCommissioningWindowManager(); }

} // namespace

CHIP_ERROR StartServer()
{
    return call([] {
        // A running server counts as success, so tests may call this repeatedly.
        if (server().IsInitialized()) return CHIP_NO_ERROR;
        // Static, so the parameters outlive this call. Their static resources must be set up
        // before Init uses them; a failure there leaves the lambda early and becomes the result of
        // StartServer.
        static CommonCaseDeviceServerInitParams params;
        ReturnErrorOnFailure(params.InitializeStaticResourcesBeforeServerInit());
        return server().Init(params);
    });
}

void StopServer()
{
    on_stack([] { server().Shutdown(); });
}

CHIP_ERROR OpenCommissioningWindow(uint32_t seconds)
{
    return call([&] { return window().OpenBasicCommissioningWindow(System::Clock::Seconds32(seconds)); });
}

void CloseCommissioningWindow()
{
    on_stack([] { window().CloseCommissioningWindow(); });
}

bool IsCommissioningWindowOpen()
{
    return get(false, [] { return window().IsCommissioningWindowOpen(); });
}

uint8_t FailedCommissioningAttempts()
{
    return get<uint8_t>(0, [] { return window().GetFailedCommissioningAttempts(); });
}

CHIP_ERROR PaseParamRequest(const uint8_t (&initiatorRandom)[PASESession::kRandomLength], PASESession::PBKDFParams &out)
{
    return call([&] { return window().HandlePBKDFParamRequest(initiatorRandom, out); });
}

CHIP_ERROR PasePake1(const uint8_t (&pA)[PASESession::kShareLength], uint8_t (&pB)[PASESession::kShareLength],
                     uint8_t (&cB)[PASESession::kConfirmationLength])
{
    // `pA` is a reference to an array, so sizeof gives the full share length and not the size of a
    // pointer.
    return call([&] { return window().HandlePake1(pA, sizeof(pA), pB, cB); });
}

CHIP_ERROR PasePake3(const uint8_t (&cA)[PASESession::kConfirmationLength])
{
    return call([&] { return window().HandlePake3(cA, sizeof(cA)); });
}

bool IsPaseSessionEstablished()
{
    return get(false, [] { return window().IsPASESessionEstablished(); });
}

CHIP_ERROR ArmFailSafe(uint16_t expiryLengthSeconds)
{
    return call([&] { return app::Commissioning::ArmFailSafe(expiryLengthSeconds); });
}

bool IsFailSafeArmed()
{
    return get(false, [] { return server().GetFailSafeContext().IsFailSafeArmed(); });
}

CHIP_ERROR AddNOC(const FabricInfo &fabric, FabricIndex *outFabricIndex)
{
    return call([&] { return app::Commissioning::AddNOC(fabric, outFabricIndex); });
}

CHIP_ERROR CommissioningComplete()
{
    return call([] { return app::Commissioning::CommissioningComplete(); });
}

CHIP_ERROR RemoveFabric(FabricIndex fabricIndex)
{
    return call([&] { return app::Commissioning::RemoveFabric(fabricIndex); });
}

uint8_t FabricCount()
{
    return get<uint8_t>(0, [] { return server().GetFabricTable().FabricCount(); });
}

bool HasPendingFabric()
{
    return get(false, [] { return server().GetFabricTable().HasPendingFabric(); });
}

bool FindFabric(FabricIndex fabricIndex, FabricInfo *out)
{
    return get(false, [&] {
        const FabricInfo *info = server().GetFabricTable().FindFabricWithIndex(fabricIndex);
        // Copied while the lock is held, because the entry belongs to the table and may change
        // afterwards. A null `out` just asks whether the fabric exists; if none is found, `out` is
        // untouched.
        if (info && out) *out = *info;
        return info != nullptr;
    });
}

CHIP_ERROR AddFabricDelegate(FabricTable::Delegate *delegate)
{
    return call([&] { return server().GetFabricTable().AddFabricDelegate(delegate); });
}

void RemoveFabricDelegate(FabricTable::Delegate *delegate)
{
    on_stack([&] { server().GetFabricTable().RemoveFabricDelegate(delegate); });
}

void ScheduleFactoryReset() { server().ScheduleFactoryReset(); }

} // namespace Testing
} // namespace chip
