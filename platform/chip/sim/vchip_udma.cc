/*
 * The micro-DMA controller uDMA0 at 0x44030000 (si91x_udma.h), and the two
 * words the driver sets at every channel start (bit 0 of 0x46008058, the
 * channel's bit in 0x4611000C).
 *
 * What it models:
 * - The channel registers of si91x_udma.h, one bit per channel: enable,
 *   primary/alternate, request mask, burst, priority, skip-fetch; the
 *   master enable (DMA_CFG bit 0, read back in DMA_STATUS bit 0);
 *   CTRL_BASE_PTR keeping address bits 10 and up; UDMA_DONE_STATUS_REG,
 *   write ones to clear.
 * - A channel reads its descriptor (primary at base + 16 x channel, or the
 *   alternate at base + 0x200 + 16 x channel) when CHNL_ENABLE_SET enables
 *   it: the end addresses, the cycle type, the element count
 *   (N_MINUS_1 + 1), the sizes and the increment codes. A side that
 *   increments steps its address by 2^code bytes after each element (code
 *   0: 1 byte, 1: 2, 2: 4; code 3 does not increment), whatever the element
 *   size, and starts at its end address less (count - 1) steps.
 * - Requests: channel 24 runs while USART0's RX FIFO holds a byte, 25 while
 *   its TX FIFO has room, 26 and 27 likewise for UART1 (single requests,
 *   one element each); a CHNL_SW_REQUEST bit is a request of its channel
 *   (2^R_POWER elements of a basic cycle). An auto cycle runs to its end on
 *   one request. CHNL_REQ_MASK_SET masks a channel's peripheral requests.
 * - Arbitration: among channels with a request, the lowest channel moves
 *   one element, then all are looked at again.
 * - The end of a cycle clears the channel's enable, sets its done bit and
 *   requests interrupt line 33; channels that end together share one
 *   request, and a handler that reads the done word once sees them all.
 * - Elements go to or from a UART register (any address inside a UART's
 *   block) through the UART model, and to and from memory everywhere else.
 *
 * Where it differs from the chip:
 * - Elements move in zero time: a request is served within the access or
 *   line event that raised it. The line is always far slower than the bus,
 *   so only the order of events, never their spacing, depends on this.
 * - The descriptor is read once, at the enable, whatever
 *   UDMA_SKIP_DESC_FETCH_REG says, and never written back: the remaining
 *   count and the Stop code the chip stores there at the end of a cycle are
 *   not seen in memory. A cycle type of Stop disables the channel at once
 *   without a done bit.
 * - Ping-pong and scatter-gather cycles, and different source and
 *   destination sizes, stop the simulator with a message; so does enabling
 *   a channel while CTRL_BASE_PTR is 0. An increment smaller than the
 *   element size is not refused: the elements then overlap.
 * - The priority bits, the burst bits, UDMA_CONFIG_CTRL_REG and the
 *   protection fields are storage: arbitration is by channel number only and
 *   every peripheral request is a single request. Bus errors never occur.
 * - An address that belongs to another peripheral's registers is treated as
 *   memory; the only peripherals with DMA requests here are the UARTs.
 * - The clock gate (UDMA_HCLK) is not consulted. The two start words are
 *   plain storage.
 * - The second uDMA controller (line 10) and the general-purpose DMA
 *   (line 31) are not modelled and never raise their lines.
 */
#include <cstring>

#include "si91x_udma.h"
#include "vchip.h"
#include "vchip_internal.h"
#include "vchip_uart.h"

namespace vchip {
namespace {

constexpr uint32_t kSize = 0x1000;
constexpr int kLine = UDMA0_IRQn_LINE;
constexpr unsigned kChannels = UDMA_CHANNELS;

#define OFF(reg) ((uint32_t) __builtin_offsetof(UDMA0_Type, reg))

/* The UART behind a channel's requests, and the direction. */
struct Wiring {
    uint32_t uart; /* 0: no peripheral */
    bool rx;
};
Wiring wiring(unsigned ch)
{
    switch (ch) {
    case UDMA_CHANNEL_USART0_RX: return {0x44000000u, true};
    case UDMA_CHANNEL_USART0_TX: return {0x44000000u, false};
    case UDMA_CHANNEL_UART1_RX: return {0x45020000u, true};
    case UDMA_CHANNEL_UART1_TX: return {0x45020000u, false};
    default: return {0, false};
    }
}

struct Channel {
    uint32_t src = 0, dst = 0;
    uint32_t count = 0, moved = 0;
    unsigned size = 1;
    uint32_t src_step = 0, dst_step = 0;
    unsigned cycle = 0;
    unsigned r_power = 0;
};

uint32_t load(uint32_t addr, unsigned size)
{
    uint32_t v = 0;
    if (uart_dma_read(addr, size, &v)) return v;
    switch (size) {
    case 1: return *(const volatile uint8_t *)(uintptr_t)addr;
    case 2: return *(const volatile uint16_t *)(uintptr_t)addr;
    default: return *(const volatile uint32_t *)(uintptr_t)addr;
    }
}

void store(uint32_t addr, uint32_t v, unsigned size)
{
    if (uart_dma_write(addr, v, size)) return;
    switch (size) {
    case 1: *(volatile uint8_t *)(uintptr_t)addr = (uint8_t)v; break;
    case 2: *(volatile uint16_t *)(uintptr_t)addr = (uint16_t)v; break;
    default: *(volatile uint32_t *)(uintptr_t)addr = v; break;
    }
}

class Udma : public Model {
public:
    uint32_t master = 0, base_ptr = 0, enabled = 0, pri_alt = 0, req_mask = 0, useburst = 0, priority = 0,
             skip_fetch = 0, done = 0, config_ctrl = 0, sw_pending = 0;
    Channel ch[kChannels];
    bool serving = false, again = false;
    uint32_t completions[kChannels] = {};

    void reset()
    {
        master = base_ptr = enabled = pri_alt = req_mask = useburst = priority = 0;
        skip_fetch = done = config_ctrl = sw_pending = 0;
        for (Channel &c : ch) c = Channel();
        serving = again = false;
        for (uint32_t &n : completions) n = 0;
    }

    void enable(unsigned n)
    {
        uint32_t bit = 1u << n;
        if (enabled & bit) return;
        if (base_ptr == 0) fatal("udma: channel %u enabled without a descriptor table", n);
        uint32_t at = base_ptr + ((pri_alt & bit) ? 0x200u : 0u) + 16u * n;
        UDMA_DESC_Type d;
        memcpy(&d, (const void *)(uintptr_t)at, sizeof d);
        uint32_t ctrl = d.CHNL_CTRL;
        Channel &c = ch[n];
        c.cycle = (ctrl & UDMA_CTRL_CYCLE_CTRL_Msk) >> UDMA_CTRL_CYCLE_CTRL_Pos;
        if (c.cycle == UDMA_CYCLE_STOP) return;
        if (c.cycle != UDMA_CYCLE_BASIC && c.cycle != UDMA_CYCLE_AUTO)
            fatal("udma: cycle type %u is not modelled", c.cycle);
        unsigned src_size = (ctrl & UDMA_CTRL_SRC_SIZE_Msk) >> UDMA_CTRL_SRC_SIZE_Pos;
        unsigned dst_size = (ctrl & UDMA_CTRL_DST_SIZE_Msk) >> UDMA_CTRL_DST_SIZE_Pos;
        unsigned src_inc = (ctrl & UDMA_CTRL_SRC_INC_Msk) >> UDMA_CTRL_SRC_INC_Pos;
        unsigned dst_inc = (ctrl & UDMA_CTRL_DST_INC_Msk) >> UDMA_CTRL_DST_INC_Pos;
        if (src_size != dst_size) fatal("udma: channel %u: source and destination sizes differ", n);
        if (src_size > 2) fatal("udma: channel %u: invalid element size", n);
        c.size = 1u << src_size;
        c.count = ((ctrl & UDMA_CTRL_N_MINUS_1_Msk) >> UDMA_CTRL_N_MINUS_1_Pos) + 1;
        c.r_power = (ctrl & UDMA_CTRL_R_POWER_Msk) >> UDMA_CTRL_R_POWER_Pos;
        c.moved = 0;
        c.src_step = src_inc == UDMA_INC_NONE ? 0 : 1u << src_inc;
        c.dst_step = dst_inc == UDMA_INC_NONE ? 0 : 1u << dst_inc;
        c.src = d.SRC_END_PTR - (c.count - 1) * c.src_step;
        c.dst = d.DST_END_PTR - (c.count - 1) * c.dst_step;
        enabled |= bit;
        service();
    }

    bool requested(unsigned n) const
    {
        uint32_t bit = 1u << n;
        if (!(enabled & bit)) return false;
        if (sw_pending & bit) return true;
        if (req_mask & bit) return false;
        Wiring w = wiring(n);
        return w.uart && uart_dma_request(w.uart, w.rx);
    }

    /* Moves one element of channel n; true when its cycle ended. */
    bool move(unsigned n)
    {
        Channel &c = ch[n];
        store(c.dst, load(c.src, c.size), c.size);
        c.src += c.src_step;
        c.dst += c.dst_step;
        return ++c.moved == c.count;
    }

    void finish(unsigned n)
    {
        uint32_t bit = 1u << n;
        enabled &= ~bit;
        sw_pending &= ~bit;
        done |= bit;
        completions[n]++;
        irq_raise(kLine);
    }

    /* Serves every standing request, the lowest channel first; re-entered
     * from the UARTs while it moves elements, which only asks for one more
     * look. */
    void service()
    {
        if (serving) {
            again = true;
            return;
        }
        serving = true;
        do {
            again = false;
            while (master & 1) {
                /* Only enabled channels with a software request or an
                 * unmasked peripheral one can be asking: this runs for every
                 * byte a UART moves, so the other channels are not looked at. */
                int n = -1;
                for (uint32_t maybe = enabled & (sw_pending | ~req_mask); maybe; maybe &= maybe - 1) {
                    unsigned i = (unsigned)__builtin_ctz(maybe);
                    if (requested(i)) {
                        n = (int)i;
                        break;
                    }
                }
                if (n < 0) break;
                uint32_t bit = 1u << n;
                Channel &c = ch[n];
                bool sw = (sw_pending & bit) != 0;
                uint32_t batch = 1;
                if (c.cycle == UDMA_CYCLE_AUTO)
                    batch = c.count - c.moved;
                else if (sw)
                    batch = 1u << c.r_power;
                sw_pending &= ~bit;
                bool ended = false;
                for (uint32_t i = 0; i < batch && !ended; i++) ended = move((unsigned)n);
                if (ended) finish((unsigned)n);
            }
        } while (again);
        serving = false;
    }

    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case OFF(DMA_STATUS): return (master & 1) | ((kChannels - 1) << UDMA_DMA_STATUS_CHNLS_MINUS1_Pos);
        case OFF(CTRL_BASE_PTR): return base_ptr;
        case OFF(ALT_CTRL_BASE_PTR): return base_ptr + 0x200u;
        case OFF(CHNL_USEBURST_SET):
        case OFF(CHNL_USEBURST_CLR): return useburst;
        case OFF(CHNL_REQ_MASK_SET):
        case OFF(CHNL_REQ_MASK_CLR): return req_mask;
        case OFF(CHNL_ENABLE_SET):
        case OFF(CHNL_ENABLE_CLR): return enabled;
        case OFF(CHNL_PRI_ALT_SET):
        case OFF(CHNL_PRI_ALT_CLR): return pri_alt;
        case OFF(CHNL_PRIORITY_SET):
        case OFF(CHNL_PRIORITY_CLR): return priority;
        case OFF(UDMA_SKIP_DESC_FETCH_REG): return skip_fetch;
        case OFF(UDMA_DONE_STATUS_REG): return done;
        case OFF(UDMA_CONFIG_CTRL_REG): return config_ctrl;
        default: return 0;
        }
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case OFF(DMA_CFG):
            master = v & UDMA_DMA_CFG_MASTER_ENABLE;
            service();
            return;
        case OFF(CTRL_BASE_PTR): base_ptr = v & UDMA_CTRL_BASE_PTR_Msk; return;
        case OFF(CHNL_SW_REQUEST):
            sw_pending |= v & enabled;
            service();
            return;
        case OFF(CHNL_USEBURST_SET): useburst |= v; return;
        case OFF(CHNL_USEBURST_CLR): useburst &= ~v; return;
        case OFF(CHNL_REQ_MASK_SET): req_mask |= v; return;
        case OFF(CHNL_REQ_MASK_CLR):
            req_mask &= ~v;
            service();
            return;
        case OFF(CHNL_ENABLE_SET):
            for (unsigned n = 0; n < kChannels; n++)
                if (v & (1u << n)) enable(n);
            return;
        case OFF(CHNL_ENABLE_CLR):
            enabled &= ~v;
            sw_pending &= ~v;
            return;
        case OFF(CHNL_PRI_ALT_SET): pri_alt |= v; return;
        case OFF(CHNL_PRI_ALT_CLR): pri_alt &= ~v; return;
        case OFF(CHNL_PRIORITY_SET): priority |= v; return;
        case OFF(CHNL_PRIORITY_CLR): priority &= ~v; return;
        case OFF(UDMA_SKIP_DESC_FETCH_REG): skip_fetch = v; return;
        case OFF(UDMA_DONE_STATUS_REG): done &= ~v; return;
        case OFF(UDMA_CONFIG_CTRL_REG): config_ctrl = v; return;
        default: return;
        }
    }
};

class Word : public Model {
public:
    uint32_t read(uint32_t, unsigned) override { return value; }
    void write(uint32_t, uint32_t v, unsigned) override { value = v; }
    uint32_t value = 0;
};

Udma g_udma;
Word g_start_words[2];

} // namespace

void power_on_udma()
{
    g_udma.reset();
    bus_map(UDMA0_BASE, kSize, &g_udma);
    g_start_words[0].value = g_start_words[1].value = 0;
    bus_map(UDMA_START_WORD0_ADDR, 4, &g_start_words[0]);
    bus_map(UDMA_START_WORD1_ADDR, 4, &g_start_words[1]);
}

void udma_requests_changed() { g_udma.service(); }

/* Host side of the model, for the simulator and tests. */
uint32_t udma_enabled_channels() { return g_udma.enabled; }
uint32_t udma_done_status() { return g_udma.done; }
uint32_t udma_completions(unsigned channel) { return channel < kChannels ? g_udma.completions[channel] : 0; }
uint32_t udma_start_word(unsigned index) { return index < 2 ? g_start_words[index].value : 0; }

} // namespace vchip
