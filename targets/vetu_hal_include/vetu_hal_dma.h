#pragma once
/*
 * The micro-DMA controller: one transfer per channel at a time, described
 * by the channel's primary descriptor in a 1024-byte table, run on the
 * peripheral's requests, with a completion callback per channel from the
 * controller's interrupt (pre-emption level 10).
 *
 * A channel above 31 or a NULL transfer stops the system.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A channel number 0 to 31; the named ones are the UARTs' request lines. */
typedef enum : uint8_t {
    VetuHalDmaChannelSrcUsart0 = 24, /* USART0 receive */
    VetuHalDmaChannelDstUsart0 = 25, /* USART0 transmit */
    VetuHalDmaChannelSrcUart1 = 26,
    VetuHalDmaChannelDstUart1 = 27,
    VetuHalDmaChannelMax = 32,
} VetuHalDmaChannel;

/* The controller's cycle-control codes. */
typedef enum : uint8_t {
    VetuHalDmaTransferTypeStop = 0,
    VetuHalDmaTransferTypeSimple = 1,
    VetuHalDmaTransferTypeAuto = 2,
    VetuHalDmaTransferTypePingPong = 3,
    VetuHalDmaTransferTypeMemScatterGather = 4,
    VetuHalDmaTransferTypeMemAltScatterGather = 5,
    VetuHalDmaTransferTypePeriScatterGather = 6,
} VetuHalDmaTransferType;

typedef enum : uint8_t {
    VetuHalDmaDataWidth8 = 0,
    VetuHalDmaDataWidth16 = 1,
    VetuHalDmaDataWidth32 = 2,
} VetuHalDmaDataWidth;

typedef enum : uint8_t {
    VetuHalDmaAddressIncrement8 = 0,
    VetuHalDmaAddressIncrement16 = 1,
    VetuHalDmaAddressIncrement32 = 2,
    VetuHalDmaAddressIncrementNone = 3,
} VetuHalDmaAddressIncrement;

/* One transfer: `count` elements from `src_address` to `dst_address`. */
typedef struct {
    uint32_t src_address;
    uint32_t dst_address;
    uint32_t count;
    VetuHalDmaTransferType type;
    VetuHalDmaDataWidth src_width;
    VetuHalDmaAddressIncrement src_increment;
    VetuHalDmaDataWidth dst_width;
    VetuHalDmaAddressIncrement dst_increment;
} VetuHalDmaTransfer;

/* Called from the uDMA interrupt. */
typedef void (*VetuHalDmaCallback)(void *context);

typedef struct {
    VetuHalDmaCallback callback;
    void *context;
} VetuHalDmaChannelData;

/* The control word of a descriptor, as the controller reads it. */
typedef struct {
    uint32_t transfer_type : 3;
    uint32_t next_burst : 1;
    uint32_t transfer_count : 10; /* elements - 1 */
    uint32_t arbitr_size : 4;
    uint32_t src_protect : 3;
    uint32_t dst_protect : 3;
    uint32_t src_width : 2;
    uint32_t src_increment : 2;
    uint32_t dst_width : 2;
    uint32_t dst_increment : 2;
} VetuHalDmaChannelConfig;
static_assert(sizeof(VetuHalDmaChannelConfig) == 4, "VetuHalDmaChannelConfig size");

/* A channel's descriptor, a hardware format: the addresses of the last
 * source and destination elements and the control word. */
typedef struct {
    uint32_t src_end_addr;
    uint32_t dst_end_addr;
    VetuHalDmaChannelConfig config;
    uint32_t unused;
} VetuHalDmaDescriptor;
static_assert(sizeof(VetuHalDmaDescriptor) == 16, "VetuHalDmaDescriptor size");
static_assert(__builtin_offsetof(VetuHalDmaDescriptor, src_end_addr) == 0, "VetuHalDmaDescriptor.src_end_addr");
static_assert(__builtin_offsetof(VetuHalDmaDescriptor, dst_end_addr) == 4, "VetuHalDmaDescriptor.dst_end_addr");
static_assert(__builtin_offsetof(VetuHalDmaDescriptor, config) == 8, "VetuHalDmaDescriptor.config");
static_assert(__builtin_offsetof(VetuHalDmaDescriptor, unused) == 12, "VetuHalDmaDescriptor.unused");

/* Primary descriptors of channels 0 to 31, then the alternate ones, which
 * stay zero: 1024 bytes on a 1024-byte boundary. */
#define VETU_HAL_DMA_DESCRIPTOR_COUNT (2 * VetuHalDmaChannelMax)
extern VetuHalDmaDescriptor vetu_hal_dma_descriptor[VETU_HAL_DMA_DESCRIPTOR_COUNT];
extern VetuHalDmaChannelData vetu_hal_dma_channel[VetuHalDmaChannelMax];

/* The controller's clock, table, enables and interrupt; once, before the
 * scheduler starts. */
void vetu_hal_dma_init_early(void);
void vetu_hal_dma_set_callback(VetuHalDmaChannel channel, VetuHalDmaCallback callback, void *context);
/* Programs and starts one transfer on `channel`. */
void vetu_hal_dma_init_channel(VetuHalDmaChannel channel, const VetuHalDmaTransfer *transfer);

#ifdef __cplusplus
}
#endif
