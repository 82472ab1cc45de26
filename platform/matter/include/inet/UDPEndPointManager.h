#pragma once
/*
 * The SDK's UDP end points: a fixed pool of 64, on the system layer it was
 * initialised with. Without Matter traffic in this stand-in an end point
 * holds only its port; the pool's bookkeeping is what the platform sees.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "system/SystemLayer.h"
#include "system/SystemTimer.h"

namespace chip {
namespace Inet {

class UDPEndPoint {
public:
    uint16_t mBoundPort = 0;
};

class UDPEndPointManagerImpl {
public:
    static constexpr size_t kMaxEndPoints = 64;

    /* Only from Uninitialized: 0x03 otherwise. */
    CHIP_ERROR Init(System::Layer &systemLayer);
    /* Back to Uninitialized; the system layer is dropped. */
    void Shutdown();
    System::Layer &SystemLayer() const { return *mSystemLayer; }
    bool IsInitialized() const { return mLayerState == System::ObjectLifeCycle::Initialized; }
    /* 0x03 before Init, 0x0B with all 64 in use. */
    CHIP_ERROR NewEndPoint(UDPEndPoint **endPoint);
    void DeleteEndPoint(UDPEndPoint *endPoint);
    size_t InUse() const { return mPool.Allocated(); }

private:
    System::ObjectLifeCycle mLayerState = System::ObjectLifeCycle::Uninitialized;
    System::Layer *mSystemLayer = nullptr;
    System::BitMapObjectPool<UDPEndPoint, kMaxEndPoints> mPool;
};

} // namespace Inet
} // namespace chip
