/* The interface and address iterators over lwIP's interface list. */
#include "inet/InetInterface.h"

#include <stdio.h>
#include <string.h>

#include "lwip/netif.h"

namespace chip {
namespace Inet {

// Walks lwIP's netif_list, with one iterator going by interface and the other by valid IPv6
// address. Both stand on their first entry once constructed, so a caller reads before calling
// Next, and a null mCurNetif marks the end, where the getters return an error. They hold raw netif
// pointers, so the list must stay unchanged during a walk.
InterfaceIterator::InterfaceIterator() : mCurNetif(netif_list) { }

bool InterfaceIterator::Next()
{
    if (mCurNetif) mCurNetif = mCurNetif->next;
    return mCurNetif != nullptr;
}

CHIP_ERROR InterfaceIterator::GetInterfaceName(char *nameBuf, size_t nameBufSize) const
{
    if (!mCurNetif) return CHIP_ERROR_INCORRECT_STATE;
    if (!nameBuf) return CHIP_ERROR_INVALID_ARGUMENT;
    int n = snprintf(nameBuf, nameBufSize, "%c%c%u", mCurNetif->name[0], mCurNetif->name[1], (unsigned)mCurNetif->num);
    // snprintf returns the length without the terminator, so equal is already too long: "en0"
    // gives 3 and needs 4 bytes.
    if (n < 0 || (size_t)n >= nameBufSize) {
        if (nameBufSize) nameBuf[0] = '\0';
        return CHIP_ERROR_BUFFER_TOO_SMALL;
    }
    return CHIP_NO_ERROR;
}

bool InterfaceIterator::IsUp() const { return mCurNetif && netif_is_up(mCurNetif); }

CHIP_ERROR InterfaceIterator::GetInterfaceType(InterfaceType &) const { return CHIP_ERROR_NOT_IMPLEMENTED; }

CHIP_ERROR InterfaceIterator::GetHardwareAddress(uint8_t *addressBuffer, uint8_t &addressSize,
                                                 uint8_t addressBufferSize) const
{
    if (!mCurNetif) return CHIP_ERROR_INCORRECT_STATE;
    if (!addressBuffer) return CHIP_ERROR_INVALID_ARGUMENT;
    // addressSize is written on success alone; a caller must not rely on it after an error.
    if (mCurNetif->hwaddr_len > addressBufferSize) return CHIP_ERROR_BUFFER_TOO_SMALL;
    memcpy(addressBuffer, mCurNetif->hwaddr, mCurNetif->hwaddr_len);
    addressSize = mCurNetif->hwaddr_len;
    return CHIP_NO_ERROR;
}

InterfaceAddressIterator::InterfaceAddressIterator() { Seek(netif_list, 0); }

void InterfaceAddressIterator::Seek(struct netif *netif, int from)
{
    // from applies to the first interface; later ones start at address 0. Next after address 1
    // searches from 2, then moves on.
    for (; netif; netif = netif->next, from = 0) {
        for (int i = from; i < LWIP_IPV6_NUM_ADDRESSES; i++) {
            // Tentative addresses, still under duplicate detection, do not count as valid in lwIP
            // and are passed over.
            if (ip6_addr_isvalid(netif_ip6_addr_state(netif, i))) {
                mCurNetif = netif;
                mCurAddrIndex = i;
                return;
            }
        }
    }
    mCurNetif = nullptr;
    mCurAddrIndex = -1;
}

bool InterfaceAddressIterator::Next()
{
    if (mCurNetif) Seek(mCurNetif, mCurAddrIndex + 1);
    return mCurNetif != nullptr;
}

CHIP_ERROR InterfaceAddressIterator::GetAddress(IPAddress &outIPAddress) const
{
    if (!mCurNetif) return CHIP_ERROR_INCORRECT_STATE;
    static_assert(sizeof(outIPAddress.Addr) == sizeof(ip6_addr_t::addr), "an IPv6 address's 16 bytes");
    memcpy(outIPAddress.Addr, netif_ip6_addr(mCurNetif, mCurAddrIndex)->addr, sizeof(outIPAddress.Addr));
    return CHIP_NO_ERROR;
}

bool InterfaceAddressIterator::IsUp() const { return mCurNetif && netif_is_up(mCurNetif); }

} // namespace Inet
} // namespace chip
