#pragma once
/* The UART blocks: USART0 (the link), UART1 and the ULP UART (the log). A
 * PC-style register set with FIFOs, a fractional divisor and a DMA
 * handshake; the shared offsets are unions as on the chip.
 *
 * Offset 0 is the receive buffer on reads and the transmit holding register
 * on writes while LCR.DLAB is clear, the divisor's low byte while it is
 * set; offset 4 is IER or the divisor's high byte the same way. The
 * divisor is DLH:DLL whole units of 16 clocks plus DLF/64 of a unit: the
 * line runs at 4 x clock / (DLH << 14 | DLL << 6 | DLF) baud. */
#include "vchip_reg.h"

#ifdef __cplusplus
extern "C++" {
#endif

typedef struct {
    union {
        vreg32_t RBR;
        vreg32_t THR;
        vreg32_t DLL;
    };
    union {
        vreg32_t DLH;
        vreg32_t IER;
    };
    union {
        vreg32_t IIR;
        vreg32_t FCR;
    };
    vreg32_t LCR;
    vreg32_t MCR;
    vreg32_t LSR;
    vreg32_t MSR;
    vreg32_t SCR;
    vreg32_t RESERVED0[23];
    vreg32_t USR;
    vreg32_t TFL;
    vreg32_t RFL;
    vreg32_t SRR;
    vreg32_t RESERVED1[3];
    vreg32_t SFE;
    vreg32_t RESERVED2[3];
    vreg32_t DMASA;
    vreg32_t RESERVED3[5];
    vreg32_t DLF;
} USART0_Type;
VREG_OFFSET_CHECK(USART0_Type, RBR, 0x00);
VREG_OFFSET_CHECK(USART0_Type, DLH, 0x04);
VREG_OFFSET_CHECK(USART0_Type, FCR, 0x08);
VREG_OFFSET_CHECK(USART0_Type, LCR, 0x0C);
VREG_OFFSET_CHECK(USART0_Type, MCR, 0x10);
VREG_OFFSET_CHECK(USART0_Type, LSR, 0x14);
VREG_OFFSET_CHECK(USART0_Type, MSR, 0x18);
VREG_OFFSET_CHECK(USART0_Type, USR, 0x7C);
VREG_OFFSET_CHECK(USART0_Type, TFL, 0x80);
VREG_OFFSET_CHECK(USART0_Type, RFL, 0x84);
VREG_OFFSET_CHECK(USART0_Type, SRR, 0x88);
VREG_OFFSET_CHECK(USART0_Type, SFE, 0x98);
VREG_OFFSET_CHECK(USART0_Type, DMASA, 0xA8);
VREG_OFFSET_CHECK(USART0_Type, DLF, 0xC0);
static_assert(sizeof(USART0_Type) == 0xC4, "USART0_Type size");

#ifdef __cplusplus
}
#endif

#define USART0_BASE 0x44000000UL
#define UART1_BASE 0x45020000UL
#define ULP_UART_BASE 0x24041800UL
#define USART0 ((USART0_Type *)USART0_BASE)
#define UART1 ((USART0_Type *)UART1_BASE)
#define ULP_UART ((USART0_Type *)ULP_UART_BASE)

/* IER */
#define USART_IER_ERBFI (1UL << 0) /* received data and character time-out */
#define USART_IER_ETBEI (1UL << 1) /* transmit holding register empty */
#define USART_IER_ELSI (1UL << 2)  /* receiver line status */
#define USART_IER_EDSSI (1UL << 3) /* modem status */

/* IIR: interrupt identity in bits 0-3, FIFOs enabled in bits 6-7 */
#define USART_IIR_IID_Msk 0xFUL
#define USART_IIR_IID_MODEM_STATUS 0x0UL
#define USART_IIR_IID_NONE 0x1UL
#define USART_IIR_IID_THR_EMPTY 0x2UL
#define USART_IIR_IID_RX_DATA 0x4UL
#define USART_IIR_IID_LINE_STATUS 0x6UL
#define USART_IIR_IID_BUSY_DETECT 0x7UL
#define USART_IIR_IID_CHAR_TIMEOUT 0xCUL
#define USART_IIR_FIFOSE_Pos 6U
#define USART_IIR_FIFOSE_Msk (0x3UL << USART_IIR_FIFOSE_Pos)

/* FCR (write only) */
#define USART_FCR_FIFOE (1UL << 0)
#define USART_FCR_RFIFOR (1UL << 1)
#define USART_FCR_XFIFOR (1UL << 2)
#define USART_FCR_DMAM (1UL << 3)
#define USART_FCR_TET_Pos 4U /* transmit-empty trigger: empty, 2 chars, 1/4, 1/2 */
#define USART_FCR_TET_Msk (0x3UL << USART_FCR_TET_Pos)
#define USART_FCR_RT_Pos 6U /* receive trigger: 1 char, 1/4, 1/2, 2 less than full */
#define USART_FCR_RT_Msk (0x3UL << USART_FCR_RT_Pos)

/* LCR */
#define USART_LCR_DLS_Msk 0x3UL /* data bits - 5 */
#define USART_LCR_STOP (1UL << 2)
#define USART_LCR_PEN (1UL << 3)
#define USART_LCR_EPS (1UL << 4)
#define USART_LCR_BC (1UL << 6)
#define USART_LCR_DLAB (1UL << 7)
#define USART_LCR_8N1 0x3UL

/* MCR */
#define USART_MCR_DTR (1UL << 0)
#define USART_MCR_RTS (1UL << 1)
#define USART_MCR_LOOPBACK (1UL << 4)
#define USART_MCR_AFCE (1UL << 5) /* automatic RTS/CTS flow control, with MCR.RTS */

/* LSR */
#define USART_LSR_DR (1UL << 0)
#define USART_LSR_OE (1UL << 1)
#define USART_LSR_PE (1UL << 2)
#define USART_LSR_FE (1UL << 3)
#define USART_LSR_BI (1UL << 4)
#define USART_LSR_THRE (1UL << 5)
#define USART_LSR_TEMT (1UL << 6)
#define USART_LSR_RFE (1UL << 7)

/* MSR */
#define USART_MSR_DCTS (1UL << 0)
#define USART_MSR_CTS (1UL << 4)

/* USR */
#define USART_USR_BUSY (1UL << 0)
#define USART_USR_TFNF (1UL << 1)
#define USART_USR_TFE (1UL << 2)
#define USART_USR_RFNE (1UL << 3)
#define USART_USR_RFF (1UL << 4)

/* SRR (write only) */
#define USART_SRR_UR (1UL << 0)
#define USART_SRR_RFR (1UL << 1)
#define USART_SRR_XFR (1UL << 2)

/* Divisor latch fields */
#define USART_DLF_Msk 0x3FUL
#define USART_DLL_Msk 0xFFUL
#define USART_DLH_Msk 0xFFUL
