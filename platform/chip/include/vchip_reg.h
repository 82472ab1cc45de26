#pragma once
/*
 * Register cells for the device header and CMSIS-Core blocks.
 *
 * On the chip a block is the usual struct of volatile words placed at its
 * address. In the simulator each cell is an object of the same size whose
 * reads and writes go to the model that owns the bus address; the object's
 * own address *is* the bus address, so the same header text
 * (`#define NVIC ((NVIC_Type *)NVIC_BASE)`) serves both builds and a struct
 * member's offset is its register offset. The simulator never dereferences
 * such a pointer: every access goes through the operators below.
 *
 * Raw addresses that have no name in a header go through VREG32_AT().
 */
#include <stdint.h>

#ifdef VELMO_SIM

#ifdef __cplusplus
extern "C" {
#endif
uint32_t vchip_bus_read(uint32_t addr, unsigned size);
void vchip_bus_write(uint32_t addr, uint32_t value, unsigned size);
#ifdef __cplusplus
}

namespace vchip {

template <typename T>
class Reg {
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

#else /* chip build */

typedef volatile uint32_t vreg32_t;
typedef volatile uint16_t vreg16_t;
typedef volatile uint8_t vreg8_t;

#endif

/* A 32-bit register at a raw bus address. */
#define VREG32_AT(addr) (*(vreg32_t *)(uintptr_t)(addr))

/* Compile-time proof of a register's offset inside its block. */
#define VREG_OFFSET_CHECK(type, member, off) \
    static_assert(__builtin_offsetof(type, member) == (off), #type "." #member " offset")
