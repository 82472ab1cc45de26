/* The micro-DMA driver on the controller's model: set-up, the descriptor
 * words a channel start writes, the completion interrupt's order, and
 * misuse. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/check.h"
#include "firmware_test.h"
#include "si91x_device.h"
#include "si91x_udma.h"
#include "vchip_uart.h"
#include "vetu_hal_bus.h"
#include "vetu_hal_dma.h"

using fwtest::log;

namespace {

// The bodies passed in below capture nothing. A test therefore gets its readings out through
// static locals and checks them once run_body has returned.
void run_body(std::function<void()> body) { fwtest::run_body(std::move(body), 1000); }

// Raw view of one 16-byte descriptor. The table of 1024 bytes holds 64 of these: entries 0 to 31
// are the channels' primary descriptors, 32 to 63 the alternates.
struct Words {
    uint32_t src_end, dst_end, config, unused;
};

// Copies the descriptor out as plain words, so that the config bits can be compared as one number
// and a later change to the table cannot alter the result.
Words descriptor_words(unsigned channel)
{
    Words w;
    memcpy(&w, &vetu_hal_dma_descriptor[channel], sizeof w);
    return w;
}

} // namespace

TEST(BoardDma, InitEarlySetsUpTheControllerAndItsInterrupt)
{
    static uint32_t base_ptr, status, config_ctrl, prio_byte, enabled;
    static bool gate;
    static bool table_zero;
    run_body([] {
        /* Whatever the table held before, set-up zeroes it. */
        memset(vetu_hal_dma_descriptor, 0xA5, sizeof(vetu_hal_dma_descriptor));
        // Has to follow the fill with 0xA5: a zero table found below is then the work of the
        // set-up, not just how the memory started out.
        vetu_hal_dma_init_early();
        base_ptr = UDMA0->CTRL_BASE_PTR;
        status = UDMA0->DMA_STATUS;
        config_ctrl = UDMA0->UDMA_CONFIG_CTRL_REG;
        // The raw priority byte is read rather than the decoded level, so the check covers the
        // shift as well: level 10 in the upper six bits is 10 << 2 = 40.
        prio_byte = NVIC->IP[33];
        enabled = NVIC_GetEnableIRQ((IRQn_Type)33);
        gate = vetu_hal_bus_is_enabled(VetuHalBusUDMA_HCLK);
        const uint8_t *bytes = (const uint8_t *)vetu_hal_dma_descriptor;
        table_zero = true;
        // One non-zero byte turns the flag false for good, since &= cannot set it again.
        for (size_t i = 0; i < sizeof(vetu_hal_dma_descriptor); i++) table_zero &= bytes[i] == 0;
    });
    EXPECT_EQ(sizeof(vetu_hal_dma_descriptor), 1024u);
    // The controller forms a descriptor's address from the table's base and the channel number, so
    // the base must lie on a multiple of the table's size.
    EXPECT_EQ((uintptr_t)vetu_hal_dma_descriptor % 1024u, 0u);
    EXPECT_EQ(base_ptr, (uint32_t)(uintptr_t)vetu_hal_dma_descriptor);
    EXPECT_EQ(status & UDMA_DMA_STATUS_MASTER_ENABLE, 1u);
    EXPECT_EQ(config_ctrl, 1u);
    /* Pre-emption level 10, sub-priority 0, six implemented bits. */
    EXPECT_EQ(prio_byte, 10u << 2);
    EXPECT_EQ(enabled, 1u);
    EXPECT_TRUE(gate);
    EXPECT_TRUE(table_zero);
}

TEST(BoardDma, ChannelStartWritesTheDescriptorAndStartsTheChannel)
{
    // One transfer and the words it must produce. End addresses are kept as offsets, with 0 for a
    // side whose address does not move.
    struct Case {
        const char *name;
        VetuHalDmaTransfer transfer;
        uint32_t src_end_offset, dst_end_offset; /* from the start addresses */
        uint32_t config;
    };
    // These addresses feed the arithmetic alone. No element is moved in this test, so nothing has
    // to exist there.
    constexpr uint32_t kSrc = 0x20001000u, kDst = 0x20003000u;
    // Held as uint32_t so that shifting it by 30, into the top bits of the word, stays unsigned.
    constexpr uint32_t kNoInc = VetuHalDmaAddressIncrementNone;
    // The config word has the transfer type in its lowest bits, count - 1 from bit 4, the widths
    // at bits 24 and 28, the source increment at 26 and the destination increment at 30. For
    // "Words", 256 elements give 255 << 4, and the source ends 255 * 4 = 1020 bytes on.
    static const Case cases[] = {
        /* A serial transmit: the FIFO register stays put. */
        {"Tx1024",
         {kSrc, kDst, 1024, VetuHalDmaTransferTypeSimple, VetuHalDmaDataWidth8, VetuHalDmaAddressIncrement8,
          VetuHalDmaDataWidth8, VetuHalDmaAddressIncrementNone},
         1023,
         0,
         1u | (1023u << 4) | (kNoInc << 30)},
        /* A serial receive. */
        {"Rx1024",
         {kSrc, kDst, 1024, VetuHalDmaTransferTypeSimple, VetuHalDmaDataWidth8, VetuHalDmaAddressIncrementNone,
          VetuHalDmaDataWidth8, VetuHalDmaAddressIncrement8},
         0,
         1023,
         1u | (1023u << 4) | (kNoInc << 26)},
        {"Single",
         {kSrc, kDst, 1, VetuHalDmaTransferTypeSimple, VetuHalDmaDataWidth8, VetuHalDmaAddressIncrement8,
          VetuHalDmaDataWidth8, VetuHalDmaAddressIncrement8},
         0,
         0,
         1u},
        /* Wider elements: the end lies (count - 1) elements on. */
        {"HalfWords",
         {kSrc, kDst, 10, VetuHalDmaTransferTypeAuto, VetuHalDmaDataWidth16, VetuHalDmaAddressIncrement16,
          VetuHalDmaDataWidth16, VetuHalDmaAddressIncrement16},
         18,
         18,
         2u | (9u << 4) | (1u << 24) | (1u << 26) | (1u << 28) | (1u << 30)},
        {"Words",
         {kSrc, kDst, 256, VetuHalDmaTransferTypeAuto, VetuHalDmaDataWidth32, VetuHalDmaAddressIncrement32,
          VetuHalDmaDataWidth32, VetuHalDmaAddressIncrementNone},
         1020,
         0,
         2u | (255u << 4) | (2u << 24) | (2u << 26) | (2u << 28) | (kNoInc << 30)},
    };
    // The channel list below is sized by this count. A case added without a channel of its own
    // would get channel 0 and overwrite the first case's descriptor.
    constexpr unsigned n = sizeof(cases) / sizeof(cases[0]);
    /* Channels without a peripheral: nothing requests, so the channel
     * stays started and its descriptor as written. */
    static const unsigned channels[n] = {0, 5, 17, 22, 31};
    static Words words[n];
    static uint32_t enabled, skip, word0, word1, alt_clr_after;
    static bool upper_half_zero;

    run_body([] {
        vetu_hal_dma_init_early();
        /* A channel left on its alternate descriptor is moved back. */
        UDMA0->CHNL_PRI_ALT_SET = 1u << channels[0];
        // Goes through the channels in one pass and reads the descriptors in a second, so a start
        // that spilled into another channel's descriptor would show up.
        for (unsigned i = 0; i < n; i++) vetu_hal_dma_init_channel((VetuHalDmaChannel)channels[i], &cases[i].transfer);
        for (unsigned i = 0; i < n; i++) words[i] = descriptor_words(channels[i]);
        enabled = UDMA0->CHNL_ENABLE_SET;
        skip = UDMA0->UDMA_SKIP_DESC_FETCH_REG;
        // Reading the SET register gives the current selection, so 0 means that channel 0, put on
        // its alternate above, is back on its primary descriptor.
        alt_clr_after = UDMA0->CHNL_PRI_ALT_SET;
        word0 = VREG32_AT(UDMA_START_WORD0_ADDR);
        word1 = VREG32_AT(UDMA_START_WORD1_ADDR);
        // The alternates begin right after the primary descriptors. Their 32 * 16 = 512 bytes must
        // still be zero, which shows that the starts wrote primary entries.
        const uint8_t *upper = (const uint8_t *)&vetu_hal_dma_descriptor[VetuHalDmaChannelMax];
        upper_half_zero = true;
        for (size_t i = 0; i < 512; i++) upper_half_zero &= upper[i] == 0;
    });

    // Gathers the expected channel bits: 0, 5, 17, 22 and 31 give 0x80420021.
    uint32_t mask = 0;
    for (unsigned i = 0; i < n; i++) {
        SCOPED_TRACE(cases[i].name);
        const VetuHalDmaTransfer &t = cases[i].transfer;
        // The descriptor holds the address of the last element, not one past it. For "HalfWords"
        // that is 0x20001000 + 9 * 2 = 0x20001012.
        EXPECT_EQ(words[i].src_end, t.src_address + cases[i].src_end_offset);
        EXPECT_EQ(words[i].dst_end, t.dst_address + cases[i].dst_end_offset);
        EXPECT_EQ(words[i].config, cases[i].config);
        EXPECT_EQ(words[i].unused, 0u);
        mask |= 1u << channels[i];
    }
    EXPECT_EQ(enabled, mask);
    // The same mask is asked of the model itself, so the check does not rest on the register's
    // read-back alone.
    EXPECT_EQ(vchip::udma_enabled_channels(), mask);
    EXPECT_EQ(skip, mask);
    EXPECT_EQ(alt_clr_after, 0u);
    EXPECT_EQ(word0, 1u);
    // Holds the bits of the five started channels together, not just the bit of the last one.
    EXPECT_EQ(word1, mask);
    EXPECT_TRUE(upper_half_zero);
}

TEST(BoardDma, ChannelsDoneTogetherAreServedLowestFirstEachClearedAfterItsCallback)
{
    // What one callback saw while it ran. The done bits must be sampled there, because they are
    // gone by the time the test looks.
    struct Seen {
        unsigned channel;
        uint32_t done_in_callback;
        uint32_t ipsr;
    };
    static std::vector<Seen> seen;
    static uint32_t done_after;
    static uint8_t src_a[64], dst_a[64], src_b[64], dst_b[64];
    static unsigned ctx_a = 3, ctx_b = 7;

    run_body([] {
        vetu_hal_dma_init_early();
        for (int i = 0; i < 64; i++) {
            src_a[i] = (uint8_t)i;
            src_b[i] = (uint8_t)(0xFF - i);
        }
        // One callback serves both channels. The context points to the channel's number, which
        // shows whose binding was called.
        auto cb = [](void *context) {
            seen.push_back({*(unsigned *)context, UDMA0->UDMA_DONE_STATUS_REG, __get_IPSR()});
        };
        /* Bound in the opposite order of their numbers. */
        vetu_hal_dma_set_callback((VetuHalDmaChannel)7, cb, &ctx_b);
        vetu_hal_dma_set_callback((VetuHalDmaChannel)3, cb, &ctx_a);
        VetuHalDmaTransfer a = {(uint32_t)(uintptr_t)src_a, (uint32_t)(uintptr_t)dst_a, 64,
                                VetuHalDmaTransferTypeAuto, VetuHalDmaDataWidth8,       VetuHalDmaAddressIncrement8,
                                VetuHalDmaDataWidth8,       VetuHalDmaAddressIncrement8};
        // Differs from the first transfer in element size but not in length: 16 elements of 4
        // bytes are 64 bytes too, so both copies are compared over the full buffers.
        VetuHalDmaTransfer b = a;
        b.src_address = (uint32_t)(uintptr_t)src_b;
        b.dst_address = (uint32_t)(uintptr_t)dst_b;
        b.count = 16;
        b.src_width = b.dst_width = VetuHalDmaDataWidth32;
        b.src_increment = b.dst_increment = VetuHalDmaAddressIncrement32;
        // Starting the channel moves nothing yet. The copy waits for the software request below,
        // which lets both channels finish together.
        vetu_hal_dma_init_channel((VetuHalDmaChannel)7, &b);
        vetu_hal_dma_init_channel((VetuHalDmaChannel)3, &a);
        /* Both end within this one access; the interrupt follows it. */
        UDMA0->CHNL_SW_REQUEST = (1u << 3) | (1u << 7);
        // Read after the interrupt has been served, so a bit still set here would be one the
        // handler left behind.
        done_after = UDMA0->UDMA_DONE_STATUS_REG;
    });

    // Stops the test on a wrong count, since the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].channel, 3u);
    // Channel 3's own bit is still set during its callback, next to that of the waiting channel 7:
    // 0x88. By the second callback it has been cleared, which leaves 0x80.
    EXPECT_EQ(seen[0].done_in_callback, (1u << 3) | (1u << 7));
    EXPECT_EQ(seen[1].channel, 7u);
    EXPECT_EQ(seen[1].done_in_callback, 1u << 7);
    EXPECT_EQ(seen[0].ipsr, 16u + 33u);
    EXPECT_EQ(seen[1].ipsr, 16u + 33u);
    EXPECT_EQ(done_after, 0u);
    EXPECT_EQ(memcmp(src_a, dst_a, 64), 0);
    EXPECT_EQ(memcmp(src_b, dst_b, 64), 0);
    // One completion per channel: serving the interrupt did not set off a second run.
    EXPECT_EQ(vchip::udma_completions(3), 1u);
    EXPECT_EQ(vchip::udma_completions(7), 1u);
}

TEST(BoardDma, DoneChannelWithoutCallbackIsStillCleared)
{
    static uint32_t done_after;
    static uint8_t src[4] = {1, 2, 3, 4}, dst[4];
    run_body([] {
        vetu_hal_dma_init_early();
        VetuHalDmaTransfer t = {(uint32_t)(uintptr_t)src,   (uint32_t)(uintptr_t)dst,   4,
                                VetuHalDmaTransferTypeAuto, VetuHalDmaDataWidth8,       VetuHalDmaAddressIncrement8,
                                VetuHalDmaDataWidth8,       VetuHalDmaAddressIncrement8};
        vetu_hal_dma_init_channel((VetuHalDmaChannel)9, &t);
        // No callback was set for channel 9. The handler still has to clear the done bit, or the
        // line would stay pending and the interrupt would be taken again and again.
        UDMA0->CHNL_SW_REQUEST = 1u << 9;
        done_after = UDMA0->UDMA_DONE_STATUS_REG;
    });
    EXPECT_EQ(done_after, 0u);
    EXPECT_EQ(memcmp(src, dst, 4), 0);
}

/* ---- misuse ---- */

struct DmaCrash {
    // Doubles as the suffix of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *name;
    // A plain function pointer, so the lambdas in the table cannot capture; they build what they
    // need themselves.
    void (*body)();
    const char *message;
};

// Found by googletest through the argument's type, so a failure prints the case's name instead of
// the raw bytes of the struct.
void PrintTo(const DmaCrash &c, std::ostream *os) { *os << c.name; }

class BoardDmaCrash : public ::testing::TestWithParam<DmaCrash> { };

TEST_P(BoardDmaCrash, StopsWithItsMessage)
{
    // Static because the boot lambda captures nothing and still has to reach the case's body.
    static void (*body)();
    body = GetParam().body;
    fwtest::boot_core([] {
        vetu_hal_dma_init_early();
        body();
    });
    // Ends as soon as the system has halted. A misuse that goes unnoticed uses up the limit and
    // fails on the next line.
    fwtest::run_ms(1000, [] { return fwtest::halted(); });
    ASSERT_TRUE(fwtest::halted()) << log();
    // Guards the string comparison below, which would otherwise report a missing message less
    // clearly.
    ASSERT_NE(__vetu_check_message, nullptr);
    EXPECT_STREQ(__vetu_check_message, GetParam().message);
}

void noop(void *) { }

// Builds a transfer that is valid but for the count, so that a crash can be put down to the one
// wrong value of the case. The buffer's halves are 1024 bytes each, room for the largest permitted
// count.
VetuHalDmaTransfer transfer_of(uint32_t count)
{
    static uint8_t buf[2048];
    return {(uint32_t)(uintptr_t)buf,
            (uint32_t)(uintptr_t)buf + 1024,
            count,
            VetuHalDmaTransferTypeSimple,
            VetuHalDmaDataWidth8,
            VetuHalDmaAddressIncrement8,
            VetuHalDmaDataWidth8,
            VetuHalDmaAddressIncrement8};
}

// Raises an interrupt line by software. The barrier gives the pending interrupt a point at which
// it is taken before the function returns.
void pend_line(int line)
{
    NVIC_EnableIRQ((IRQn_Type)line);
    NVIC_SetPendingIRQ((IRQn_Type)line);
    __DSB();
}

INSTANTIATE_TEST_SUITE_P(
    Misuse, BoardDmaCrash,
    ::testing::Values(DmaCrash {"CallbackChannel32",
                                [] { vetu_hal_dma_set_callback((VetuHalDmaChannel)32, noop, nullptr); },
                                "vetu_check failed"},
                      DmaCrash {"StartChannel32",
                                [] {
                                    // A count of 1 is valid, which leaves the channel as the one
                                    // thing wrong: 32 is the first number past the last channel,
                                    // 31.
                                    VetuHalDmaTransfer t = transfer_of(1);
                                    vetu_hal_dma_init_channel((VetuHalDmaChannel)32, &t);
                                },
                                "vetu_check failed"},
                      DmaCrash {"NullTransfer", [] { vetu_hal_dma_init_channel((VetuHalDmaChannel)1, nullptr); },
                                "vetu_check failed"},
                      /* The count field cannot hold these: they would run as another
         * transfer. */
                      DmaCrash {"CountZero",
                                [] {
                                    // The field stores count - 1 in ten bits. For 0 that wraps to
                                    // all ones, 1023, the pattern of a 1024-element transfer.
                                    VetuHalDmaTransfer t = transfer_of(0);
                                    vetu_hal_dma_init_channel((VetuHalDmaChannel)1, &t);
                                },
                                "vetu_check failed"},
                      DmaCrash {"Count1025",
                                [] {
                                    // Here count - 1 is 1024, whose ten low bits are 0, the
                                    // pattern of a single element.
                                    VetuHalDmaTransfer t = transfer_of(1025);
                                    vetu_hal_dma_init_channel((VetuHalDmaChannel)1, &t);
                                },
                                "vetu_check failed"},
                      DmaCrash {"SecondControllerLine", [] { pend_line(10); }, "Fatal Error"},
                      DmaCrash {"GeneralPurposeDmaLine", [] { pend_line(31); }, "Fatal Error"}),
    [](const ::testing::TestParamInfo<DmaCrash> &info) { return std::string(info.param.name); });
