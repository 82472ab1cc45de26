/*
 * The bus, and the models of the core's system-control space: NVIC, SCB,
 * SysTick, DWT and the core debug registers.
 *
 * Where the models differ from the Cortex-M4:
 * - An access to an address no model maps stops the simulator with a
 *   message (the chip would raise a bus fault).
 * - NVIC: 80 external lines; priority bytes keep their top six bits. STIR
 *   pends a line. IABR reads the active state.
 * - SCB: CPUID reads r0p1. The fault status registers are plain storage that
 *   tests fill (set_fault_state); writes of ones clear bits as on the chip.
 *   SHCSR is storage: a fault that is pended while disabled is not escalated.
 *   AIRCR ignores writes without the key; SYSRESETREQ ends the run with
 *   Stop::Reset. SCR and CCR are storage.
 * - SysTick counts core cycles whatever CLKSOURCE says. A LOAD change takes
 *   effect at the next reload, as on the chip; VAL reads the live count.
 * - DWT: only CTRL.CYCCNTENA and CYCCNT are live; CYCCNT counts while both
 *   it and DEMCR.TRCENA are set. The other counters read zero.
 * - Debug: DHCSR reads C_DEBUGEN from the test's setting and ignores writes;
 *   DEMCR is storage.
 */
#include "vchip.h"
#include "vchip_cpu.h"
#include "vchip_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vchip {
namespace {

// Routes each register access of the firmware to the model that owns the address, and implements
// the models behind the core's system-control space and its cycle counter. An access enters
// through the extern "C" functions at the end, lookup() turns the address into a model and an
// offset, and the model's read() or write() does the rest. Scs holds little interrupt state
// itself: enables, priorities and pending bits live in the core and are reached through calls.
// SysTick and CYCCNT are derived from the cycle count when read, so no work is done per cycle. At
// power-on the map must be emptied before any model is mapped again.
struct Mapping {
    uint32_t base;
    uint32_t size;
    Model *model;
};
// Sorted by base and free of overlaps, which lookup() relies on; bus_map() keeps both true. The
// pointers are not owned, so a model must outlive its mapping.
std::vector<Mapping> g_map;
// Index of the last mapping found, tried first. It is only a guess: lookup() checks its range
// again, so a stale index costs a search and cannot give a wrong model.
size_t g_last = 0;

Model *lookup(uint32_t addr, uint32_t *offset)
{
    if (g_last < g_map.size()) {
        const Mapping &m = g_map[g_last];
        // One unsigned compare covers both ends, as an address below the base wraps to a huge
        // value. With base 0xE000E000 and size 0x1000, 0xE000ED04 gives 0xD04 and matches, while
        // 0xE000DFFF gives 0xFFFFFFFF and does not.
        if (addr - m.base < m.size) {
            *offset = addr - m.base;
            return m.model;
        }
    }
    // Finds the first mapping that starts above the address; the one before it is then the only
    // one that can contain it.
    auto it =
        std::upper_bound(g_map.begin(), g_map.end(), addr, [](uint32_t a, const Mapping &m) { return a < m.base; });
    if (it != g_map.begin()) {
        --it;
        if (addr - it->base < it->size) {
            g_last = (size_t)(it - g_map.begin());
            *offset = addr - it->base;
            return it->model;
        }
    }
    return nullptr;
}

[[noreturn]] void unmapped(const char *what, uint32_t addr) { fatal("%s of unmapped address 0x%08x", what, addr); }

constexpr uint32_t kCpuid = 0x410FC241;

class Scs : public Model {
public:
    void reset()
    {
        vtor = 0;
        scr = ccr = shcsr = 0;
        cfsr = hfsr = dfsr = mmfar = bfar = afsr = 0;
        cpacr = 0;
        demcr = 0;
        st_ctrl = st_load = st_val = 0;
        st_zero_at = 0;
        // The id is dropped without a cancel, so the event queue must already be empty of the old
        // SysTick event, or that event would still call systick_zero().
        st_event = 0;
        debugger = false;
    }

    uint32_t read(uint32_t off, unsigned size) override
    {
        if (off >= 0x400 && off < 0x4F0) return read_bytes_prio(off - 0x400, size, kExcIrq0);
        // The first byte belongs to exception 4, so 0xD22 is exception 14 (PendSV) and 0xD23 is
        // exception 15 (SysTick).
        if (off >= 0xD18 && off < 0xD24) return read_bytes_prio(off - 0xD18, size, 4);
        if (off >= 0x100 && off < 0x120) return line_bits(off - 0x100, [](int e) { return core_is_enabled(e); });
        // The clear-enable words read back the same state as the set-enable words; the pending
        // pair below does likewise.
        if (off >= 0x180 && off < 0x1A0) return line_bits(off - 0x180, [](int e) { return core_is_enabled(e); });
        if (off >= 0x200 && off < 0x220) return line_bits(off - 0x200, [](int e) { return is_pending(e); });
        if (off >= 0x280 && off < 0x2A0) return line_bits(off - 0x280, [](int e) { return is_pending(e); });
        if (off >= 0x300 && off < 0x320) return line_bits(off - 0x300, [](int e) { return is_active(e); });
        switch (off) {
        // Number of 32-line words minus one: 80 lines give 111 / 32 = 3 words, so this reads 2.
        case 0x004: return (uint32_t)(kIrqLines + 31) / 32 - 1;
        case 0x010: {
            uint32_t v = st_ctrl;
            // COUNTFLAG is cleared by the read that reports it, hence the copy taken first. A
            // second read sees 0 until the count reaches zero again.
            st_ctrl &= ~(1u << 16);
            return v;
        }
        case 0x014: return st_load;
        case 0x018: return systick_value();
        case 0x01C: return 0;
        case 0xD00: return kCpuid;
        case 0xD04: return icsr();
        case 0xD08: return vtor;
        // The key field reads back as 0xFA05, not as the 0x05FA a write must carry, so writing
        // back an unmodified read has no effect.
        case 0xD0C: return (0xFA05u << 16) | (core_prigroup() << 8);
        case 0xD10: return scr;
        case 0xD14: return ccr;
        case 0xD24: return shcsr;
        case 0xD28: return cfsr;
        case 0xD2C: return hfsr;
        case 0xD30: return dfsr;
        case 0xD34: return mmfar;
        case 0xD38: return bfar;
        case 0xD3C: return afsr;
        case 0xD88: return cpacr;
        case 0xDF0: return debugger ? 1u : 0u;
        case 0xDF4:
        case 0xDF8: return 0;
        case 0xDFC: return demcr;
        default: break;
        }
        if (off >= 0xD40 && off < 0xD88) return 0; /* feature registers */
        return 0;
    }

    void write(uint32_t off, uint32_t v, unsigned size) override
    {
        if (off >= 0x400 && off < 0x4F0) return write_bytes_prio(off - 0x400, v, size, kExcIrq0);
        if (off >= 0xD18 && off < 0xD24) return write_bytes_prio(off - 0xD18, v, size, 4);
        if (off >= 0x100 && off < 0x120) return set_bits(off - 0x100, v, [](int e) { core_set_enabled(e, true); });
        if (off >= 0x180 && off < 0x1A0) return set_bits(off - 0x180, v, [](int e) { core_set_enabled(e, false); });
        if (off >= 0x200 && off < 0x220) return set_bits(off - 0x200, v, [](int e) { set_pending(e); });
        if (off >= 0x280 && off < 0x2A0) return set_bits(off - 0x280, v, [](int e) { clear_pending(e); });
        switch (off) {
        case 0x010: systick_ctrl(v); return;
        case 0x014: st_load = v & 0xFFFFFF; return;
        case 0x018: systick_clear(); return;
        case 0xD04: icsr_write(v); return;
        // The low seven bits are dropped, which aligns the table to 128 bytes: 0x080001C4 is
        // stored as 0x08000180.
        case 0xD08: vtor = v & ~0x7Fu; return;
        case 0xD0C:
            if ((v >> 16) != 0x05FA) return;
            core_set_prigroup((v >> 8) & 7);
            if (v & (1u << 2)) core_request_reset();
            return;
        case 0xD10: scr = v; return;
        case 0xD14: ccr = v; return;
        case 0xD24: shcsr = v; return;
        // Ones clear and zeros keep: with 0x8200 stored, writing 0x0200 leaves 0x8000.
        case 0xD28: cfsr &= ~v; return;
        case 0xD2C: hfsr &= ~v; return;
        case 0xD30: dfsr &= ~v; return;
        case 0xD34: mmfar = v; return;
        case 0xD38: bfar = v; return;
        case 0xD3C: afsr &= ~v; return;
        case 0xD88: cpacr = v; return;
        case 0xDF0:
        case 0xDF4:
        case 0xDF8: return;
        case 0xDFC: demcr = v; return;
        case 0xF00:
            if ((v & 0x1FF) < (uint32_t)kIrqLines) set_pending(kExcIrq0 + (int)(v & 0x1FF));
            return;
        default: return;
        }
    }

    uint32_t vtor = 0;
    uint32_t demcr = 0;
    bool debugger = false;
    uint32_t cfsr = 0, hfsr = 0, dfsr = 0, mmfar = 0, bfar = 0, afsr = 0;

private:
    template <typename F> static uint32_t line_bits(uint32_t off, F f)
    {
        uint32_t word = off / 4, v = 0;
        for (int b = 0; b < 32; b++) {
            int line = (int)word * 32 + b;
            if (line < kIrqLines && f(kExcIrq0 + line)) v |= 1u << b;
        }
        return v;
    }
    // Calls f for the lines whose bit is one. Zeros do nothing, so firmware can change one line
    // without a read-modify-write.
    template <typename F> static void set_bits(uint32_t off, uint32_t v, F f)
    {
        uint32_t word = off / 4;
        for (int b = 0; b < 32; b++) {
            int line = (int)word * 32 + b;
            if ((v & (1u << b)) && line < kIrqLines) f(kExcIrq0 + line);
        }
    }
    static uint32_t read_bytes_prio(uint32_t off, unsigned size, int first_exc)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < size; i++) {
            int e = first_exc + (int)(off + i);
            if (e < exception_count()) v |= (uint32_t)core_prio(e) << (8 * i);
        }
        return v;
    }
    static void write_bytes_prio(uint32_t off, uint32_t v, unsigned size, int first_exc)
    {
        for (unsigned i = 0; i < size; i++) {
            int e = first_exc + (int)(off + i);
            if (e < exception_count()) core_set_prio(e, (uint8_t)(v >> (8 * i)));
        }
    }

    uint32_t icsr()
    {
        uint32_t v = core_ipsr() & 0x1FF;
        // RETTOBASE: set when no exception other than the current one is active.
        if (!core_any_other_active((int)core_ipsr())) v |= 1u << 11;
        v |= ((uint32_t)core_vect_pending() & 0x1FF) << 12;
        if (core_any_irq_pending()) v |= 1u << 22;
        if (is_pending(kExcSysTick)) v |= 1u << 26;
        if (is_pending(kExcPendSv)) v |= 1u << 28;
        if (is_pending(kExcNmi)) v |= 1u << 31;
        return v;
    }
    void icsr_write(uint32_t v)
    {
        if (v & (1u << 31)) set_pending(kExcNmi);
        // If a write carries both the set and the clear bit, set wins; the same holds for SysTick
        // below.
        if (v & (1u << 28))
            set_pending(kExcPendSv);
        else if (v & (1u << 27))
            clear_pending(kExcPendSv);
        if (v & (1u << 26))
            set_pending(kExcSysTick);
        else if (v & (1u << 25))
            clear_pending(kExcSysTick);
    }

    /* SysTick: st_zero_at is the cycle at which the count reaches zero. */
    bool systick_running() const { return (st_ctrl & 1) && st_load != 0; }
    // While running, the count is the distance to the zero cycle: with st_zero_at 1500, cycle 1200
    // reads 300. When stopped it is the value saved in st_val.
    uint32_t systick_value() const
    {
        if (!systick_running()) return st_val;
        return (uint32_t)(st_zero_at - cycles());
    }
    void systick_schedule()
    {
        // Cancelling first keeps at most one zero event pending. Callers must update st_zero_at
        // before calling this.
        if (st_event) cancel(st_event);
        st_event = 0;
        if (!systick_running()) return;
        st_event = schedule_at(st_zero_at, [this] { systick_zero(); });
    }
    void systick_zero()
    {
        st_event = 0;
        st_ctrl |= 1u << 16;
        if (st_ctrl & 2) set_pending(kExcSysTick);
        // Counts on from the planned zero, not from the current cycle, so an event that runs late
        // adds no drift. With LOAD 999 and a zero at 1000, running at 1003 still puts the next at
        // 2000.
        st_zero_at += 1 + (uint64_t)st_load; /* reloads on the next cycle */
        systick_schedule();
    }
    void systick_ctrl(uint32_t v)
    {
        bool was = systick_running();
        // Saved before st_ctrl changes, as systick_value() depends on the enable bit; this is what
        // freezes the count on a stop.
        st_val = systick_value();
        st_ctrl = (st_ctrl & (1u << 16)) | (v & 7);
        // Only a start sets a new zero cycle, so rewriting CTRL while running keeps the phase.
        // Restarting at cycle 5000 with 300 left gives 5300; with 0 left and LOAD 999 it gives
        // 6000.
        if (systick_running() && !was) {
            st_zero_at = cycles() + (st_val == 0 ? 1 + (uint64_t)st_load : st_val);
        }
        systick_schedule();
    }
    void systick_clear()
    {
        st_val = 0;
        st_ctrl &= ~(1u << 16);
        if (systick_running()) {
            st_zero_at = cycles() + 1 + (uint64_t)st_load;
            systick_schedule();
        }
    }

    uint32_t scr = 0, ccr = 0, shcsr = 0, cpacr = 0;
    uint32_t st_ctrl = 0, st_load = 0, st_val = 0;
    uint64_t st_zero_at = 0;
    // 0 means that no event is pending.
    EventId st_event = 0;
};

class Dwt : public Model {
public:
    explicit Dwt(Scs &scs) : scs_(scs) { }
    void reset()
    {
        ctrl_ = 0;
        base_value_ = 0;
        base_time_ = 0;
    }
    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case 0x000: return ctrl_ | (4u << 28);
        case 0x004: return cyccnt();
        default: return 0;
        }
    }
    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case 0x000: {
            // Sampled under the old enable bit, then made the new base. Counting from 100 since
            // cycle 1000 and stopped at 1250, the counter stays at 350.
            uint32_t now = cyccnt();
            ctrl_ = v & 1u;
            base_value_ = now;
            base_time_ = cycles();
            return;
        }
        case 0x004:
            base_value_ = v;
            base_time_ = cycles();
            return;
        default: return;
        }
    }

private:
    bool counting() const { return (ctrl_ & 1) && (scs_.demcr & (1u << 24)); }
    uint32_t cyccnt() const
    {
        if (!counting()) return base_value_;
        // Wraps at 32 bits as the register does: base 0xFFFFFFF0 plus 0x20 cycles reads 0x10.
        return base_value_ + (uint32_t)(cycles() - base_time_);
    }
    Scs &scs_;
    uint32_t ctrl_ = 0;
    uint32_t base_value_ = 0;
    uint64_t base_time_ = 0;
};

Scs g_scs;
Dwt g_dwt(g_scs);

} // namespace

void bus_map(uint32_t base, uint32_t size, Model *model)
{
    for (const Mapping &m : g_map) {
        // Both ranges are half-open, so ranges that merely touch are accepted.
        if (base < m.base + m.size && m.base < base + size)
            fatal("bus range 0x%08x+0x%x overlaps 0x%08x", base, size, m.base);
    }
    g_map.push_back({base, size, model});
    std::sort(g_map.begin(), g_map.end(), [](const Mapping &a, const Mapping &b) { return a.base < b.base; });
    g_last = 0;
}

void power_on_bus()
{
    // Without this, mapping the same ranges again at the next power-on would stop in bus_map() as
    // an overlap.
    g_map.clear();
    g_last = 0;
}

void power_on_scs()
{
    g_scs.reset();
    g_dwt.reset();
    bus_map(0xE000E000u, 0x1000u, &g_scs);
    bus_map(0xE0001000u, 0x1000u, &g_dwt);
}

void set_debugger_attached(bool attached) { g_scs.debugger = attached; }

void set_fault_state(const FaultState &f)
{
    // Replaces the stored values instead of merging bits; DFSR and AFSR keep theirs.
    g_scs.cfsr = f.cfsr;
    g_scs.hfsr = f.hfsr;
    g_scs.mmfar = f.mmfar;
    g_scs.bfar = f.bfar;
}

uint32_t scb_vtor() { return g_scs.vtor; }
bool debugger_attached() { return g_scs.debugger; }

} // namespace vchip

extern "C" uint32_t vchip_bus_read(uint32_t addr, unsigned size)
{
    // The access time is charged before the read, so the value returned reflects events that fell
    // due in those cycles.
    vchip_point(4);
    uint32_t off;
    vchip::Model *m = vchip::lookup(addr, &off);
    if (!m) vchip::unmapped("read", addr);
    return m->read(off, size);
}

extern "C" bool vchip_bus_read_block(uint32_t addr, void *buf, size_t len)
{
    // An empty block succeeds even at an unmapped address.
    if (len == 0) return true;
    uint32_t off, last_off;
    vchip::Model *m = vchip::lookup(addr, &off);
    uint32_t last = addr + (uint32_t)(len - 1);
    // Rejects the block before any register is read, so a failure has no side effects. The last
    // test demands that both ends lie in one mapping, even if a model is mapped twice, and also
    // catches lengths that do not fit 32 bits.
    if (!m || last < addr || vchip::lookup(last, &last_off) != m || last_off - off != len - 1) return false;
    uint8_t *out = static_cast<uint8_t *>(buf);
    for (size_t done = 0; done < len;) {
        // Words while four bytes remain, then single bytes: 10 bytes are read as 4, 4, 1, 1. Each
        // is a real model read with its side effects.
        unsigned n = len - done >= 4 ? 4 : 1;
        uint32_t v = m->read(off + (uint32_t)done, n);
        memcpy(out + done, &v, n);
        done += n;
    }
    return true;
}

extern "C" void vchip_bus_write(uint32_t addr, uint32_t value, unsigned size)
{
    uint32_t off;
    vchip::Model *m = vchip::lookup(addr, &off);
    if (!m) vchip::unmapped("write", addr);
    m->write(off, value, size);
    // Charged after the write, the reverse of a read, so events due in these cycles see the new
    // register value.
    vchip_point(4);
}
