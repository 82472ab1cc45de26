#include "core/event_flag.h"

#include <stdlib.h>

#include "FreeRTOS.h"
#include "event_groups.h"

#include "si91x_device.h"

#include "core/check.h"
#include "core/critical.h"
#include "core/event_loop_i.h"

struct VetuEventFlag {
    /* First, so the record is the event group's handle. */
    StaticEventGroup_t container;
    VetuEventLoopLink event_loop_link;
};

namespace {

constexpr uint32_t kFlagLimit = 0x1000000U;

/* Interrupt context means an active exception handler: the kernel's
 * deferred forms exist for handlers, a masked thread may use the direct
 * ones. */
inline bool in_interrupt() { return __get_IPSR() != 0; }

inline EventGroupHandle_t handle_of(VetuEventFlag *flag) { return (EventGroupHandle_t)(void *)flag; }

inline bool is_error(uint32_t result) { return (result & (uint32_t)VetuFlagError) != 0; }

} // namespace

extern "C" VetuEventFlag *vetu_event_flag_alloc(void)
{
    vetu_check(!in_interrupt());
    VetuEventFlag *flag = (VetuEventFlag *)malloc(sizeof(VetuEventFlag));
    flag->event_loop_link.item_in = nullptr;
    flag->event_loop_link.item_out = nullptr;
    EventGroupHandle_t handle = xEventGroupCreateStatic(&flag->container);
    vetu_check(handle == handle_of(flag));
    return flag;
}

extern "C" void vetu_event_flag_free(VetuEventFlag *flag)
{
    vetu_check(!in_interrupt());
    vetu_check(flag);
    vetu_check(flag->event_loop_link.item_in == nullptr);
    vetu_check(flag->event_loop_link.item_out == nullptr);
    vEventGroupDelete(handle_of(flag));
    free(flag);
}

extern "C" uint32_t vetu_event_flag_set(VetuEventFlag *flag, uint32_t flags)
{
    vetu_check(flag);
    vetu_check(flags < kFlagLimit);
    EventGroupHandle_t handle = handle_of(flag);
    uint32_t result;

    __VetuCriticalInfo info = __vetu_critical_enter();
    if (in_interrupt()) {
        BaseType_t woken = pdFALSE;
        if (xEventGroupSetBitsFromISR(handle, flags, &woken) != pdPASS) {
            result = (uint32_t)VetuFlagErrorResource;
        } else {
            result = flags;
            portYIELD_FROM_ISR(woken);
        }
    } else {
        result = xEventGroupSetBits(handle, flags);
    }
    /* An error value has bits everywhere; it signals nothing. */
    if (!is_error(result) && (result & flags)) {
        vetu_event_loop_link_notify(&flag->event_loop_link, VetuEventLoopEventIn);
    }
    __vetu_critical_exit(info);
    return result;
}

extern "C" uint32_t vetu_event_flag_clear(VetuEventFlag *flag, uint32_t flags)
{
    vetu_check(flag);
    vetu_check(flags < kFlagLimit);
    EventGroupHandle_t handle = handle_of(flag);
    uint32_t result;

    __VetuCriticalInfo info = __vetu_critical_enter();
    if (in_interrupt()) {
        result = xEventGroupGetBitsFromISR(handle);
        if (xEventGroupClearBitsFromISR(handle, flags) != pdPASS) {
            result = (uint32_t)VetuFlagErrorResource;
        } else {
            portYIELD_FROM_ISR(pdTRUE);
        }
    } else {
        result = xEventGroupClearBits(handle, flags);
    }
    if (!is_error(result) && (result & flags)) {
        vetu_event_loop_link_notify(&flag->event_loop_link, VetuEventLoopEventOut);
    }
    __vetu_critical_exit(info);
    return result;
}

extern "C" uint32_t vetu_event_flag_get(VetuEventFlag *flag)
{
    vetu_check(flag);
    EventGroupHandle_t handle = handle_of(flag);
    return in_interrupt() ? xEventGroupGetBitsFromISR(handle) : xEventGroupGetBits(handle);
}

extern "C" uint32_t vetu_event_flag_wait(VetuEventFlag *flag, uint32_t flags, uint32_t options, VetuWait timeout)
{
    vetu_check(!in_interrupt());
    vetu_check(flag);
    vetu_check(flags < kFlagLimit);

    bool wait_all = (options & VetuFlagWaitAll) != 0;
    BaseType_t clear_on_exit = (options & VetuFlagNoClear) ? pdFALSE : pdTRUE;
    uint32_t bits = xEventGroupWaitBits(handle_of(flag), flags, clear_on_exit, wait_all ? pdTRUE : pdFALSE, timeout);

    bool done = wait_all ? (bits & flags) == flags : (bits & flags) != 0;
    if (!done) return timeout == 0 ? (uint32_t)VetuFlagErrorResource : (uint32_t)VetuFlagErrorTimeout;
    vetu_event_loop_link_notify(&flag->event_loop_link, VetuEventLoopEventOut);
    return bits;
}
