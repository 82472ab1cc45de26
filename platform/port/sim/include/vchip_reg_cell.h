#pragma once
/*
 * Register cells of the simulator build (see vchip_reg.h): each read and
 * write of a cell is a bus access of the virtual chip, an instrumented
 * point that reaches the model owning the address.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif
uint32_t vchip_bus_read(uint32_t addr, unsigned size);
void vchip_bus_write(uint32_t addr, uint32_t value, unsigned size);
/* Copies `len` bytes of bus memory from `addr`, as the core's plain loads
 * would: no instrumented point, no time. False, with nothing copied, when
 * the range is not wholly inside one mapping. */
bool vchip_bus_read_block(uint32_t addr, void *buf, size_t len);
#ifdef __cplusplus
}

namespace vchip {

template <typename T> class Reg {
public:
    operator T() const { return (T)vchip_bus_read(addr(), sizeof(T)); }
    Reg &operator=(T v)
    {
        vchip_bus_write(addr(), (uint32_t)v, sizeof(T));
        return *this;
    }
    // Copying one register into another is a read followed by a write,
    // never a host-side copy of the cell.
    Reg &operator=(const Reg &o) { return *this = (T)o; }
    Reg &operator|=(T v) { return *this = (T)(*this | v); }
    Reg &operator&=(T v) { return *this = (T)(*this & v); }
    Reg &operator^=(T v) { return *this = (T)(*this ^ v); }
    Reg &operator+=(T v) { return *this = (T)(*this + v); }
    Reg &operator-=(T v) { return *this = (T)(*this - v); }
    Reg &operator<<=(unsigned n) { return *this = (T)(*this << n); }
    Reg &operator>>=(unsigned n) { return *this = (T)(*this >> n); }

private:
    uint32_t addr() const { return (uint32_t)(uintptr_t)this; }
    T cell_; // never touched: it only gives the register its width
};

} // namespace vchip

typedef vchip::Reg<uint32_t> vreg32_t;
typedef vchip::Reg<uint16_t> vreg16_t;
typedef vchip::Reg<uint8_t> vreg8_t;
#endif /* __cplusplus */

/* Bus addresses are not host addresses here: the bus copies. */
static inline bool vmem_read(uint32_t addr, void *buf, size_t len) { return vchip_bus_read_block(addr, buf, len); }
