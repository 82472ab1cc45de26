/*
 * The registry of SDK thread adapters: which osThreadId_t stands for which
 * VetuThread. Only the few SDK threads are in it, so a list walk inside a
 * critical section is enough, and it works in interrupt context too, where
 * the SDK may ask for a mutex's owner.
 */
#include "cmsis_os2.h"

#include <stdlib.h>

#include "core/critical.h"

static VetuThreadAdapter *vetu_cmsis_adapters;

extern "C" VetuThreadAdapter *vetu_cmsis_adapter_alloc(osThreadFunc_t callback, void *context)
{
    VetuThreadAdapter *adapter = (VetuThreadAdapter *)malloc(sizeof(VetuThreadAdapter));
    adapter->callback = callback;
    adapter->context = context;
    adapter->thread = NULL;

    __VetuCriticalInfo info = __vetu_critical_enter();
    adapter->next = vetu_cmsis_adapters;
    vetu_cmsis_adapters = adapter;
    __vetu_critical_exit(info);
    return adapter;
}

extern "C" void vetu_cmsis_adapter_free(VetuThreadAdapter *adapter)
{
    vetu_check(adapter);
    bool found = false;
    __VetuCriticalInfo info = __vetu_critical_enter();
    for (VetuThreadAdapter **link = &vetu_cmsis_adapters; *link; link = &(*link)->next) {
        if (*link == adapter) {
            *link = adapter->next;
            found = true;
            break;
        }
    }
    __vetu_critical_exit(info);
    vetu_check(found);
    free(adapter);
}

extern "C" VetuThreadAdapter *vetu_cmsis_adapter_find(const void *id)
{
    if (id == NULL) return NULL;
    VetuThreadAdapter *result = NULL;
    __VetuCriticalInfo info = __vetu_critical_enter();
    for (VetuThreadAdapter *adapter = vetu_cmsis_adapters; adapter; adapter = adapter->next) {
        if (adapter == id) {
            result = adapter;
            break;
        }
    }
    __vetu_critical_exit(info);
    return result;
}

extern "C" VetuThreadAdapter *vetu_cmsis_adapter_of_thread(VetuThreadId thread_id)
{
    if (thread_id == NULL) return NULL;
    VetuThreadAdapter *result = NULL;
    __VetuCriticalInfo info = __vetu_critical_enter();
    for (VetuThreadAdapter *adapter = vetu_cmsis_adapters; adapter; adapter = adapter->next) {
        if (adapter->thread != NULL && (VetuThreadId)adapter->thread == thread_id) {
            result = adapter;
            break;
        }
    }
    __vetu_critical_exit(info);
    return result;
}
