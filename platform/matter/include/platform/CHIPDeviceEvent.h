#pragma once
/*
 * The device layer's event: a 16-bit type and a union. Events are copied
 * bytewise through the platform's queue, so everything in it is trivially
 * copyable, and the queue's message size is sizeof(ChipDeviceEvent).
 */
#include <stddef.h>
#include <stdint.h>
#include <type_traits>

#include "system/LambdaBridge.h"

namespace chip {
namespace DeviceLayer {

namespace DeviceEventType {

/* Public events have the top bit set. */
constexpr uint16_t kRange_Public = 0x8000;

enum InternalEventTypes : uint16_t {
    kNoOp = 1,
    kCallWorkFunct = 2,
    kChipLambdaEvent = 3,
};

enum PublicEventTypes : uint16_t {
    kWiFiConnectivityChange = 0x8000,
    kInternetConnectivityChange = 0x8002,
    kInterfaceIpAddressChanged = 0x800E,
    kCommissioningComplete = 0x800F,
    kFailSafeTimerExpired = 0x8010,
    kDnssdRestartNeeded = 0x8013,
    kSecureSessionEstablished = 0x8018,
};

constexpr bool IsPublic(uint16_t type) { return (type & kRange_Public) != 0; }

} // namespace DeviceEventType

enum ConnectivityChange : int8_t {
    kConnectivity_Lost = -1,
    kConnectivity_NoChange = 0,
    kConnectivity_Established = 1,
};

enum class InterfaceIpChangeType : uint8_t {
    kIpV4_Assigned = 0,
    kIpV4_Lost = 1,
    kIpV6_Assigned = 2,
    kIpV6_Lost = 3,
};

typedef void (*AsyncWorkFunct)(intptr_t arg);

struct ChipDeviceEvent {
    uint16_t Type;
    union {
        struct {
            AsyncWorkFunct WorkFunct;
            intptr_t Arg;
        } CallWorkFunct;
        System::LambdaBridge LambdaEvent;
        struct {
            ConnectivityChange Result;
        } WiFiConnectivityChange;
        struct {
            ConnectivityChange IPv4;
            ConnectivityChange IPv6;
        } InternetConnectivityChange;
        struct {
            InterfaceIpChangeType Type;
        } InterfaceIpAddressChanged;
        struct {
            uint8_t SessionType; /* PASE 1, CASE 2 */
        } SecureSessionEstablished;
        struct {
            uint8_t FabricIndex;
        } CommissioningComplete;
    };
};

static_assert(std::is_trivially_copyable<ChipDeviceEvent>::value, "ChipDeviceEvent is copied bytewise");
static_assert(sizeof(void *) != 4 || sizeof(ChipDeviceEvent) == 40, "40 bytes on a 32-bit core");
static_assert(offsetof(ChipDeviceEvent, CallWorkFunct) == sizeof(void *), "the union follows the type");

} // namespace DeviceLayer
} // namespace chip
