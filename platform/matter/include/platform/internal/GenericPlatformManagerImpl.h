#pragma once
/*
 * The SDK's generic part of a platform manager: the start-up and shut-down
 * of the stack's layers in their fixed order, the application's event
 * handlers and the routing of events. A platform's template derives from
 * it; ImplClass supplies DispatchEventToDeviceLayer.
 */
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "platform/CHIPDeviceEvent.h"

namespace chip {
namespace DeviceLayer {

typedef void (*EventHandlerFunct)(const ChipDeviceEvent *event, intptr_t arg);

namespace Internal {

template <class ImplClass> class GenericPlatformManagerImpl {
public:
    CHIP_ERROR _InitChipStack();
    void _Shutdown();
    CHIP_ERROR _AddEventHandler(EventHandlerFunct handler, intptr_t arg);
    void _RemoveEventHandler(EventHandlerFunct handler, intptr_t arg);
    void _HandleServerStarted();
    void _HandleServerShuttingDown();
    void _DispatchEvent(const ChipDeviceEvent *event);
    void DispatchEventToApplication(const ChipDeviceEvent *event);

protected:
    struct AppEventHandler {
        AppEventHandler *Next;
        EventHandlerFunct Handler;
        intptr_t Arg;
    };

    AppEventHandler *mAppEventHandlerList;
    bool mMsgLayerWasActive;
    /* While handlers run, a removed entry is only marked (its handler
     * cleared) and freed once the outermost dispatch has finished: the
     * running dispatch may already hold it as its next entry. */
    uint8_t mDispatchDepth;
    bool mHandlerRemovedDuringDispatch;

private:
    void FreeRemovedEventHandlers();
    ImplClass *Impl() { return static_cast<ImplClass *>(this); }
};

} // namespace Internal
} // namespace DeviceLayer
} // namespace chip
