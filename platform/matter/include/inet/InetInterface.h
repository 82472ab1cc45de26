#pragma once
/*
 * The SDK's view of the IP stack's interfaces and their addresses, over
 * lwIP's interface list. The iterators read the list as it stands: a
 * caller that walks it while the stack's thread may change it holds the
 * stack's core lock for the walk.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"

struct netif;

namespace chip {
namespace Inet {

enum class InterfaceType : uint8_t {
    Unknown = 0,
    WiFi = 1,
    Ethernet = 2,
    Cellular = 3,
    Thread = 4,
};

/* An interface of the IP stack; the null id names none. */
class InterfaceId {
public:
    using PlatformType = struct netif *;
    constexpr InterfaceId() : mPlatformInterface(nullptr) { }
    explicit constexpr InterfaceId(PlatformType interface) : mPlatformInterface(interface) { }
    static constexpr InterfaceId Null() { return InterfaceId(); }
    bool IsPresent() const { return mPlatformInterface != nullptr; }
    PlatformType GetPlatformInterface() const { return mPlatformInterface; }
    bool operator==(const InterfaceId &other) const { return mPlatformInterface == other.mPlatformInterface; }
    bool operator!=(const InterfaceId &other) const { return !(*this == other); }

private:
    PlatformType mPlatformInterface;
};

/* An IPv6 address: its 16 bytes in network order. */
class IPAddress {
public:
    static constexpr size_t kLength = 16;
    uint32_t Addr[4] = {0, 0, 0, 0};
};

/* Every interface of the IP stack, in the stack's order. */
class InterfaceIterator {
public:
    InterfaceIterator();
    bool HasCurrent() const { return mCurNetif != nullptr; }
    /* Moves on; false when there is no further interface. */
    bool Next();
    InterfaceId GetInterfaceId() const { return InterfaceId(mCurNetif); }
    /* The stack's name: its two letters and its number ("WL0"); 0x19 when
     * it does not fit with its terminator, 0x03 without a current
     * interface. */
    CHIP_ERROR GetInterfaceName(char *nameBuf, size_t nameBufSize) const;
    bool IsUp() const;
    /* The stack does not tell: 0x2D, `type` untouched. */
    CHIP_ERROR GetInterfaceType(InterfaceType &type) const;
    /* The link-layer address into `addressBuffer`, its length into
     * `addressSize`: 0x2F without a buffer, 0x19 when it does not fit, 0x03
     * without a current interface. */
    CHIP_ERROR GetHardwareAddress(uint8_t *addressBuffer, uint8_t &addressSize, uint8_t addressBufferSize) const;

private:
    struct netif *mCurNetif;
};

/* Every valid IPv6 address of the IP stack (not one still being checked
 * for duplicates), interface by interface. */
class InterfaceAddressIterator {
public:
    InterfaceAddressIterator();
    bool HasCurrent() const { return mCurNetif != nullptr; }
    bool Next();
    /* 0x03 without a current address. */
    CHIP_ERROR GetAddress(IPAddress &outIPAddress) const;
    InterfaceId GetInterfaceId() const { return InterfaceId(mCurNetif); }
    bool IsUp() const;

private:
    /* From slot `from` on, the first valid address, on this interface or a
     * later one. */
    void Seek(struct netif *netif, int from);

    struct netif *mCurNetif;
    int mCurAddrIndex;
};

} // namespace Inet
} // namespace chip
