#pragma once
/*
 * The generic platform manager's operations; included by the platform's
 * PlatformManagerImpl source, which instantiates them.
 */
#include "lib/support/CHIPLogging.h"
#include "lib/support/CHIPMem.h"
#include "platform/ConfigurationManager.h"
#include "platform/ConnectivityManager.h"
#include "platform/PlatformManager.h"
#include "platform/internal/GenericPlatformManagerImpl.h"
#include "system/SystemLayer.h"

namespace chip {
namespace DeviceLayer {
namespace Internal {

template <class ImplClass> CHIP_ERROR GenericPlatformManagerImpl<ImplClass>::_InitChipStack()
{
    CHIP_ERROR err;
    mMsgLayerWasActive = false;
    RegisterCHIPLayerErrorFormatter();
    RegisterDeviceLayerErrorFormatter();

    err = InitEntropy();
    if (err != CHIP_NO_ERROR) {
        ChipLogError(DeviceLayer, "Entropy initialization failed: %" CHIP_ERROR_FORMAT, err.Format());
        return err;
    }
    err = SystemLayer().Init();
    if (err != CHIP_NO_ERROR) {
        ChipLogError(DeviceLayer, "SystemLayer initialization failed: %" CHIP_ERROR_FORMAT, err.Format());
        return err;
    }
    err = ConfigurationMgr().Init();
    if (err != CHIP_NO_ERROR) {
        ChipLogError(DeviceLayer, "Configuration Manager initialization failed: %" CHIP_ERROR_FORMAT, err.Format());
        return err;
    }
    err = UDPEndPointManager()->Init(SystemLayer());
    if (err != CHIP_NO_ERROR) {
        ChipLogError(DeviceLayer, "UDP initialization failed: %" CHIP_ERROR_FORMAT, err.Format());
        return err;
    }
    err = ConnectivityMgr().Init();
    if (err != CHIP_NO_ERROR) {
        ChipLogError(DeviceLayer, "Connectivity Manager initialization failed: %" CHIP_ERROR_FORMAT, err.Format());
        return err;
    }
    return CHIP_NO_ERROR;
}

template <class ImplClass> void GenericPlatformManagerImpl<ImplClass>::_Shutdown()
{
    ChipLogProgress(DeviceLayer, "Inet Layer shutdown");
    UDPEndPointManager()->Shutdown();
    ChipLogProgress(DeviceLayer, "System Layer shutdown");
    SystemLayer().Shutdown();
}

template <class ImplClass>
CHIP_ERROR GenericPlatformManagerImpl<ImplClass>::_AddEventHandler(EventHandlerFunct handler, intptr_t arg)
{
    for (AppEventHandler *h = mAppEventHandlerList; h; h = h->Next)
        if (h->Handler == handler && h->Arg == arg) return CHIP_NO_ERROR;
    AppEventHandler *entry = (AppEventHandler *)Platform::MemoryAlloc(sizeof(AppEventHandler));
    if (!entry) return CHIP_ERROR_NO_MEMORY;
    entry->Next = mAppEventHandlerList;
    entry->Handler = handler;
    entry->Arg = arg;
    mAppEventHandlerList = entry;
    return CHIP_NO_ERROR;
}

template <class ImplClass>
void GenericPlatformManagerImpl<ImplClass>::_RemoveEventHandler(EventHandlerFunct handler, intptr_t arg)
{
    AppEventHandler **link = &mAppEventHandlerList;
    while (*link) {
        AppEventHandler *h = *link;
        if (h->Handler == handler && h->Arg == arg && mDispatchDepth > 0) {
            h->Handler = nullptr;
            mHandlerRemovedDuringDispatch = true;
            link = &h->Next;
        } else if (h->Handler == handler && h->Arg == arg) {
            *link = h->Next;
            Platform::MemoryFree(h);
        } else
            link = &h->Next;
    }
}

template <class ImplClass> void GenericPlatformManagerImpl<ImplClass>::FreeRemovedEventHandlers()
{
    AppEventHandler **link = &mAppEventHandlerList;
    while (*link) {
        AppEventHandler *h = *link;
        if (h->Handler == nullptr) {
            *link = h->Next;
            Platform::MemoryFree(h);
        } else
            link = &h->Next;
    }
    mHandlerRemovedDuringDispatch = false;
}

template <class ImplClass> void GenericPlatformManagerImpl<ImplClass>::_HandleServerStarted()
{
    PlatformManagerDelegate *delegate = Impl()->GetDelegate();
    if (!delegate) return;
    uint32_t version = 0;
    if (ConfigurationMgr().GetSoftwareVersion(version) == CHIP_NO_ERROR) delegate->OnStartup(version);
}

template <class ImplClass> void GenericPlatformManagerImpl<ImplClass>::_HandleServerShuttingDown()
{
    PlatformManagerDelegate *delegate = Impl()->GetDelegate();
    if (delegate) delegate->OnShutdown();
}

template <class ImplClass> void GenericPlatformManagerImpl<ImplClass>::_DispatchEvent(const ChipDeviceEvent *event)
{
    switch (event->Type) {
    case DeviceEventType::kNoOp: break;
    case DeviceEventType::kCallWorkFunct: event->CallWorkFunct.WorkFunct(event->CallWorkFunct.Arg); break;
    case DeviceEventType::kChipLambdaEvent: event->LambdaEvent(); break;
    default:
        Impl()->DispatchEventToDeviceLayer(event);
        if (DeviceEventType::IsPublic(event->Type)) DispatchEventToApplication(event);
        break;
    }
}

template <class ImplClass>
void GenericPlatformManagerImpl<ImplClass>::DispatchEventToApplication(const ChipDeviceEvent *event)
{
    /* A handler may remove itself or any other entry meanwhile. */
    mDispatchDepth++;
    for (AppEventHandler *h = mAppEventHandlerList; h; h = h->Next)
        if (h->Handler) h->Handler(event, h->Arg);
    mDispatchDepth--;
    if (mDispatchDepth == 0 && mHandlerRemovedDuringDispatch) FreeRemovedEventHandlers();
}

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
