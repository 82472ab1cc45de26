#pragma once
/*
 * The platform manager: start-up of the Matter platform components in their
 * fixed order, the random source of the P-256 library, and the hourly
 * operational-hours counter, over the generic template on the core
 * runtime.
 */
#include "GenericPlatformManagerImplVetu.h"
#include "platform/PlatformManager.h"
#include "core/mutex.h"

namespace chip {
namespace System {
class Layer;
}
namespace DeviceLayer {

class PlatformManagerImpl final : public PlatformManager,
                                  public Internal::GenericPlatformManagerImpl_Vetu<PlatformManagerImpl> {
public:
    CHIP_ERROR _InitChipStack();
    void _Shutdown();
    void DispatchEventToDeviceLayer(const ChipDeviceEvent *event);
    /* The system layer's pass over its due timers. */
    CHIP_ERROR HandleSystemLayerTimers();

    static int uECC_RNG_Function(uint8_t *dest, unsigned size);
    static void UpdateOperationalHours(System::Layer *layer, void *context);

    static constexpr uint32_t kOperationalHoursPeriodS = 3600;

    static PlatformManagerImpl sInstance;
    static VetuMutex *rngMutexHandle;
};

} // namespace DeviceLayer
} // namespace chip
