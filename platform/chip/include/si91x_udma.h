#pragma once
/*
 * The micro-DMA controller uDMA0 of the application core: 32 channels, each
 * described by a 16-byte descriptor in a table in RAM whose address goes to
 * CTRL_BASE_PTR (the register keeps address bits 10 and up, so the table of
 * primary descriptors, 16 x channel, and the alternate ones above them is
 * aligned on 1024 bytes).
 *
 * The channel registers work on one bit per channel: the *_SET and *_CLR
 * words set and clear that channel's state when a one is written, and
 * reads of the *_SET word give the state. UDMA_DONE_STATUS_REG reads the
 * channels whose transfer completed since their bit was last cleared;
 * writing ones clears them. Completions are signalled on interrupt line 33.
 *
 * Channel 24 takes its requests from USART0's receiver, 25 from its
 * transmitter, 26 and 27 likewise from UART1.
 */
#include <stdint.h>

#include "vchip_reg.h"

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    vreg32_t DMA_STATUS;           /* 0x000 read only: master enable, state, channels - 1 */
    vreg32_t DMA_CFG;              /* 0x004 write: bit 0 master enable */
    vreg32_t CTRL_BASE_PTR;        /* 0x008 descriptor table */
    vreg32_t ALT_CTRL_BASE_PTR;    /* 0x00C read only: the alternate half of the table */
    vreg32_t DMA_WAITONREQ_STATUS; /* 0x010 */
    vreg32_t CHNL_SW_REQUEST;      /* 0x014 write: software request */
    vreg32_t CHNL_USEBURST_SET;    /* 0x018 */
    vreg32_t CHNL_USEBURST_CLR;    /* 0x01C */
    vreg32_t CHNL_REQ_MASK_SET;    /* 0x020 peripheral requests ignored */
    vreg32_t CHNL_REQ_MASK_CLR;    /* 0x024 */
    vreg32_t CHNL_ENABLE_SET;      /* 0x028 */
    vreg32_t CHNL_ENABLE_CLR;      /* 0x02C */
    vreg32_t CHNL_PRI_ALT_SET;     /* 0x030 use the alternate descriptor */
    vreg32_t CHNL_PRI_ALT_CLR;     /* 0x034 */
    vreg32_t CHNL_PRIORITY_SET;    /* 0x038 */
    vreg32_t CHNL_PRIORITY_CLR;    /* 0x03C */
    vreg32_t RESERVED0[3];
    vreg32_t ERR_CLR;                  /* 0x04C bus error flag, write 1 clears */
    vreg32_t UDMA_SKIP_DESC_FETCH_REG; /* 0x050 one bit per channel */
    vreg32_t UDMA_DONE_STATUS_REG;     /* 0x054 completed channels, write 1 clears */
    vreg32_t UDMA_CONFIG_CTRL_REG;     /* 0x058 bit 0 single-request enable */
} UDMA0_Type;
VREG_OFFSET_CHECK(UDMA0_Type, DMA_STATUS, 0x000);
VREG_OFFSET_CHECK(UDMA0_Type, DMA_CFG, 0x004);
VREG_OFFSET_CHECK(UDMA0_Type, CTRL_BASE_PTR, 0x008);
VREG_OFFSET_CHECK(UDMA0_Type, ALT_CTRL_BASE_PTR, 0x00C);
VREG_OFFSET_CHECK(UDMA0_Type, CHNL_SW_REQUEST, 0x014);
VREG_OFFSET_CHECK(UDMA0_Type, CHNL_REQ_MASK_SET, 0x020);
VREG_OFFSET_CHECK(UDMA0_Type, CHNL_ENABLE_SET, 0x028);
VREG_OFFSET_CHECK(UDMA0_Type, CHNL_ENABLE_CLR, 0x02C);
VREG_OFFSET_CHECK(UDMA0_Type, CHNL_PRI_ALT_SET, 0x030);
VREG_OFFSET_CHECK(UDMA0_Type, CHNL_PRI_ALT_CLR, 0x034);
VREG_OFFSET_CHECK(UDMA0_Type, CHNL_PRIORITY_CLR, 0x03C);
VREG_OFFSET_CHECK(UDMA0_Type, ERR_CLR, 0x04C);
VREG_OFFSET_CHECK(UDMA0_Type, UDMA_SKIP_DESC_FETCH_REG, 0x050);
VREG_OFFSET_CHECK(UDMA0_Type, UDMA_DONE_STATUS_REG, 0x054);
VREG_OFFSET_CHECK(UDMA0_Type, UDMA_CONFIG_CTRL_REG, 0x058);

/* One channel's descriptor in the table: the addresses of the last source
 * and destination elements and the control word. */
typedef struct {
    uint32_t SRC_END_PTR; /* 0x0 */
    uint32_t DST_END_PTR; /* 0x4 */
    uint32_t CHNL_CTRL;   /* 0x8 */
    uint32_t RESERVED;    /* 0xC */
} UDMA_DESC_Type;
static_assert(sizeof(UDMA_DESC_Type) == 16, "UDMA_DESC_Type size");
static_assert(__builtin_offsetof(UDMA_DESC_Type, SRC_END_PTR) == 0, "UDMA_DESC_Type.SRC_END_PTR offset");
static_assert(__builtin_offsetof(UDMA_DESC_Type, DST_END_PTR) == 4, "UDMA_DESC_Type.DST_END_PTR offset");
static_assert(__builtin_offsetof(UDMA_DESC_Type, CHNL_CTRL) == 8, "UDMA_DESC_Type.CHNL_CTRL offset");
static_assert(__builtin_offsetof(UDMA_DESC_Type, RESERVED) == 12, "UDMA_DESC_Type.RESERVED offset");

#ifdef __cplusplus
}
#endif

#define UDMA0_BASE 0x44030000UL
#define UDMA0 ((UDMA0_Type *)UDMA0_BASE)

#define UDMA_CHANNELS 32U
/* Primary descriptors, then the alternate ones. */
#define UDMA_TABLE_BYTES (2U * UDMA_CHANNELS * 16U)
#define UDMA_TABLE_ALIGN 1024U
#define UDMA_CTRL_BASE_PTR_Msk 0xFFFFFC00UL

/* The interrupt line of completed channels. */
#define UDMA0_IRQn_LINE 33

/* DMA_CFG */
#define UDMA_DMA_CFG_MASTER_ENABLE (1UL << 0)
/* DMA_STATUS */
#define UDMA_DMA_STATUS_MASTER_ENABLE (1UL << 0)
#define UDMA_DMA_STATUS_CHNLS_MINUS1_Pos 16U
/* UDMA_CONFIG_CTRL_REG */
#define UDMA_CONFIG_CTRL_SINGLE_REQUEST_ENABLE (1UL << 0)

/* CHNL_CTRL fields */
#define UDMA_CTRL_CYCLE_CTRL_Pos 0U
#define UDMA_CTRL_CYCLE_CTRL_Msk (0x7UL << UDMA_CTRL_CYCLE_CTRL_Pos)
#define UDMA_CTRL_NEXT_USEBURST_Pos 3U
#define UDMA_CTRL_N_MINUS_1_Pos 4U
#define UDMA_CTRL_N_MINUS_1_Msk (0x3FFUL << UDMA_CTRL_N_MINUS_1_Pos)
#define UDMA_CTRL_R_POWER_Pos 14U
#define UDMA_CTRL_R_POWER_Msk (0xFUL << UDMA_CTRL_R_POWER_Pos)
#define UDMA_CTRL_SRC_PROT_Pos 18U
#define UDMA_CTRL_DST_PROT_Pos 21U
#define UDMA_CTRL_SRC_SIZE_Pos 24U
#define UDMA_CTRL_SRC_SIZE_Msk (0x3UL << UDMA_CTRL_SRC_SIZE_Pos)
#define UDMA_CTRL_SRC_INC_Pos 26U
#define UDMA_CTRL_SRC_INC_Msk (0x3UL << UDMA_CTRL_SRC_INC_Pos)
#define UDMA_CTRL_DST_SIZE_Pos 28U
#define UDMA_CTRL_DST_SIZE_Msk (0x3UL << UDMA_CTRL_DST_SIZE_Pos)
#define UDMA_CTRL_DST_INC_Pos 30U
#define UDMA_CTRL_DST_INC_Msk (0x3UL << UDMA_CTRL_DST_INC_Pos)

/* Cycle types (CYCLE_CTRL) */
#define UDMA_CYCLE_STOP 0U
#define UDMA_CYCLE_BASIC 1U
#define UDMA_CYCLE_AUTO 2U
#define UDMA_CYCLE_PING_PONG 3U
#define UDMA_CYCLE_MEM_SG_PRI 4U
#define UDMA_CYCLE_MEM_SG_ALT 5U
#define UDMA_CYCLE_PER_SG_PRI 6U
#define UDMA_CYCLE_PER_SG_ALT 7U

/* Sizes and increments: 0 byte, 1 half-word, 2 word; increment 3 none. */
#define UDMA_INC_NONE 3U

/* Peripheral request lines */
#define UDMA_CHANNEL_USART0_RX 24U
#define UDMA_CHANNEL_USART0_TX 25U
#define UDMA_CHANNEL_UART1_RX 26U
#define UDMA_CHANNEL_UART1_TX 27U

/* Written at every channel start, beside the controller's own registers:
 * bit 0 of the first word, the channel's bit in the second. */
#define UDMA_START_WORD0_ADDR 0x46008058UL
#define UDMA_START_WORD1_ADDR 0x4611000CUL
