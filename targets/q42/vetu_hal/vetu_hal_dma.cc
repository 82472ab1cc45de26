/*
 * The micro-DMA controller: one descriptor table for the whole controller,
 * primary descriptors only, one callback per channel called from the
 * controller's interrupt, lowest channel first.
 */
#include "vetu_hal_dma.h"

#include <string.h>

#include "core/check.h"
#include "si91x_device.h"
#include "si91x_udma.h"
#include "vetu_hal_bus.h"

/* The controller's base pointer keeps only address bits 10 and up. */
__attribute__((section(".udma_addr0"), aligned(1024)))
VetuHalDmaDescriptor vetu_hal_dma_descriptor[VETU_HAL_DMA_DESCRIPTOR_COUNT];
static_assert(sizeof(vetu_hal_dma_descriptor) == 1024, "descriptor table size");

VetuHalDmaChannelData vetu_hal_dma_channel[VetuHalDmaChannelMax];

#define VETU_HAL_DMA_IRQ_LINE ((IRQn_Type)33)
#define VETU_HAL_DMA_IRQ_PRIORITY 10

extern "C" void vetu_hal_dma_init_early(void)
{
    vetu_hal_bus_enable(VetuHalBusUDMA_HCLK);

    memset(vetu_hal_dma_descriptor, 0, sizeof(vetu_hal_dma_descriptor));
    UDMA0->CTRL_BASE_PTR = (uint32_t)(uintptr_t)vetu_hal_dma_descriptor;
    UDMA0->UDMA_CONFIG_CTRL_REG = UDMA_CONFIG_CTRL_SINGLE_REQUEST_ENABLE;
    UDMA0->DMA_CFG = UDMA_DMA_CFG_MASTER_ENABLE;

    NVIC_SetPriority(VETU_HAL_DMA_IRQ_LINE,
                     NVIC_EncodePriority(NVIC_GetPriorityGrouping(), VETU_HAL_DMA_IRQ_PRIORITY, 0));
    NVIC_EnableIRQ(VETU_HAL_DMA_IRQ_LINE);
}

extern "C" void vetu_hal_dma_set_callback(VetuHalDmaChannel channel, VetuHalDmaCallback callback, void *context)
{
    vetu_check(channel < VetuHalDmaChannelMax);
    vetu_hal_dma_channel[channel].callback = callback;
    vetu_hal_dma_channel[channel].context = context;
}

/* The address of the last element of a side: the start itself when the
 * side does not move. */
static uint32_t vetu_hal_dma_end_address(uint32_t start, uint32_t count, VetuHalDmaDataWidth width,
                                         VetuHalDmaAddressIncrement increment)
{
    if (increment == VetuHalDmaAddressIncrementNone) return start;
    return start + ((count - 1) << width);
}

extern "C" void vetu_hal_dma_init_channel(VetuHalDmaChannel channel, const VetuHalDmaTransfer *transfer)
{
    vetu_check(channel < VetuHalDmaChannelMax);
    vetu_check(transfer);
    /* The count field holds 1 to 1024 elements; anything else would be
     * truncated into another transfer than the one asked for. */
    vetu_check(transfer->count >= 1 && transfer->count <= 1024);
    uint32_t mask = 1UL << channel;

    UDMA0->CHNL_ENABLE_CLR = mask;
    UDMA0->CHNL_PRI_ALT_CLR = mask;
    UDMA0->UDMA_SKIP_DESC_FETCH_REG |= mask;

    VetuHalDmaDescriptor *descriptor = &vetu_hal_dma_descriptor[channel];
    VetuHalDmaChannelConfig config = {};
    config.transfer_type = transfer->type;
    config.transfer_count = transfer->count - 1;
    config.src_width = transfer->src_width;
    config.src_increment = transfer->src_increment;
    config.dst_width = transfer->dst_width;
    config.dst_increment = transfer->dst_increment;
    descriptor->config = config;
    descriptor->src_end_addr =
        vetu_hal_dma_end_address(transfer->src_address, transfer->count, transfer->src_width, transfer->src_increment);
    descriptor->dst_end_addr =
        vetu_hal_dma_end_address(transfer->dst_address, transfer->count, transfer->dst_width, transfer->dst_increment);

    VREG32_AT(UDMA_START_WORD0_ADDR) |= 1UL;
    UDMA0->CHNL_ENABLE_SET = mask;
    VREG32_AT(UDMA_START_WORD1_ADDR) |= mask;
}

extern "C" {

void IRQ033_Handler(void)
{
    uint32_t done = UDMA0->UDMA_DONE_STATUS_REG;
    for (uint32_t channel = 0; channel < VetuHalDmaChannelMax; channel++) {
        uint32_t mask = 1UL << channel;
        if (!(done & mask)) continue;
        VetuHalDmaChannelData *data = &vetu_hal_dma_channel[channel];
        if (data->callback) data->callback(data->context);
        UDMA0->UDMA_DONE_STATUS_REG = mask;
    }
}

/* The second uDMA controller and the general-purpose DMA are not used. */
void IRQ010_Handler(void) { vetu_crash(0); }
void IRQ031_Handler(void) { vetu_crash(0); }

} /* extern "C" */
