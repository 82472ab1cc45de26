/*
 * Peripheral clock gates. The M4 clock block has a set register that reads
 * back the gates that are on and a clear register 4 bytes above it; the ULP
 * clock block has one read-write register. Every switch checks the gate's
 * current state first, inside a critical section, so that the check and the
 * switch are one step for every thread and interrupt.
 */
#include "vetu_hal_bus.h"

#include <stddef.h>

#include "core/check.h"
#include "core/critical.h"
#include "si91x_device.h"

#define BIT(n) (1UL << (n))

extern "C" const uint32_t vetu_hal_bus[VetuHalBusMAX] = {
    /* CLK_ENABLE_SET_REG1 */
    BIT(0),  /* USART1_PCLK */
    BIT(1),  /* USART1_SCLK */
    BIT(2),  /* USART2_PCLK */
    BIT(3),  /* USART2_SCLK */
    BIT(4),  /* QSPI_2_CLK */
    BIT(5),  /* QSPI_2_HCLK */
    BIT(6),  /* QSPI_2_M4_SOC_SYNC */
    BIT(7),  /* QSPI_2_CLK_ONEHOT */
    BIT(9),  /* CT_CLK */
    BIT(10), /* CT_PCLK */
    BIT(11), /* ICACHE_CLK */
    BIT(12), /* ICACHE_CLK_2X */
    BIT(13), /* RPDMA_HCLK */
    BIT(14), /* SOC_PLL_SPI_CLK */
    BIT(16), /* IID_CLK */
    BIT(17), /* SDIO_SYS_HCLK */
    BIT(18), /* CRC_CLK_M4 */
    BIT(19), /* M4SS_UM_CLK_STATIC_EN */
    BIT(21), /* ETH_HCLK */
    BIT(22), /* HWRNG_PCLK */
    BIT(23), /* GNSS_MEM_CLK */
    BIT(24), /* CCI_PCLK */
    BIT(25), /* CCI_HCLK */
    BIT(26), /* CCI_CLK */
    BIT(27), /* MASK_HOST_CLK_WAIT_FIX */
    BIT(28), /* MASK31_HOST_CLK_CNT */
    BIT(29), /* SD_MEM_INTF_CLK */
    BIT(30), /* MASK_HOST_CLK_AVAILABLE_FIX */
    BIT(31), /* ULPSS_CLK */
    /* CLK_ENABLE_SET_REG2 */
    BIT(0),  /* GEN_SPI_MST1_HCLK */
    BIT(2),  /* CAN1_PCLK */
    BIT(3),  /* CAN1_CLK */
    BIT(6),  /* UDMA_HCLK */
    BIT(7),  /* I2C_BUS_CLK */
    BIT(8),  /* I2C_2_BUS_CLK */
    BIT(9),  /* SSI_SLV_PCLK */
    BIT(10), /* SSI_SLV_SCLK */
    BIT(11), /* QSPI_CLK */
    BIT(12), /* QSPI_HCLK */
    BIT(13), /* I2SM_SCLK */
    BIT(14), /* I2SM_INTF_SCLK */
    BIT(15), /* I2SM_PCLK */
    BIT(17), /* QEI_PCLK */
    BIT(18), /* MCPWM_PCLK */
    BIT(20), /* SGPIO_PCLK */
    BIT(21), /* EGPIO_PCLK */
    BIT(22), /* ARM_CLK */
    BIT(23), /* SSI_MST_PCLK */
    BIT(24), /* SSI_MST_SCLK */
    BIT(25), /* MEM2_CLK */
    BIT(26), /* MEM_CLK_ULP */
    BIT(27), /* ROM_CLK */
    BIT(28), /* PLL_INTF_CLK */
    BIT(29), /* SEMAPHORE_CLK */
    BIT(30), /* TOT_CLK */
    BIT(31), /* RMII_SOFT_RESET */
    /* CLK_ENABLE_SET_REG3 */
    BIT(0),  /* BUS_CLK */
    BIT(1),  /* M4_CORE_CLK */
    BIT(2),  /* CM_BUS_CLK */
    BIT(4),  /* MISC_CONFIG_PCLK */
    BIT(5),  /* EFUSE_CLK */
    BIT(6),  /* ICM_CLK */
    BIT(7),  /* MEM1_CLK */
    BIT(8),  /* MEM3_CLK */
    BIT(12), /* USB_PHY_CLK_IN */
    BIT(13), /* QSPI_CLK_ONEHOT */
    BIT(14), /* QSPI_M4_SOC_SYNC */
    BIT(16), /* EGPIO_CLK */
    BIT(17), /* I2C_CLK */
    BIT(18), /* I2C_2_CLK */
    BIT(19), /* EFUSE_PCLK */
    BIT(20), /* SGPIO_CLK */
    BIT(21), /* TASS_M4SS_64K_SWITCH_CLK */
    BIT(22), /* TASS_M4SS_128K_SWITCH_CLK */
    BIT(23), /* TASS_M4SS_SDIO_SWITCH_CLK */
    BIT(24), /* TASS_M4SS_USB_SWITCH_CLK */
    BIT(25), /* ROM_MISC_STATIC */
    BIT(26), /* M4_SOC_CLK_FOR_OTHER */
    BIT(27), /* ICACHE */
    /* ULP_MISC_SOFT_SET_REG */
    BIT(31), /* UlpTOUCH_SENSOR_PCLK */
    BIT(30), /* UlpFIM_AHB_CLK */
    BIT(27), /* UlpULPSS_TASS_QUASI_SYNC */
    BIT(26), /* UlpULPSS_M4SS_SLV_SEL */
    BIT(25), /* UlpAUX_SOC_EXT_TRIG_2_SEL */
    BIT(24), /* UlpAUX_SOC_EXT_TRIG_1_SEL */
    BIT(23), /* UlpAUX_ULP_EXT_TRIG_2_SEL */
    BIT(22), /* UlpAUX_ULP_EXT_TRIG_1_SEL */
    BIT(21), /* UlpTIMER_PCLK_EN */
    BIT(20), /* UlpEGPIO_PCLK_EN */
    BIT(19), /* UlpEGPIO_PCLK_DYN_CTRL_DISABLE_ULP */
    BIT(18), /* UlpCLK_ULP_MEMORIES */
    BIT(17), /* UlpVAD_CLK_EN */
    BIT(16), /* UlpFIM_CLK_EN */
    BIT(15), /* UlpREG_ACCESS_SPI_CLK_EN */
    BIT(14), /* UlpEGPIO_CLK_EN */
    BIT(13), /* UlpCLK_TIMER */
    BIT(12), /* UlpVAD_PCLK */
    BIT(11), /* UlpFIM_PCLK */
    BIT(10), /* UlpSCLK_UART */
    BIT(9),  /* UlpPCLK_UART */
    BIT(8),  /* UlpSCLK_SSI_MASTER */
    BIT(7),  /* UlpPCLK_SSI_MASTER */
    BIT(6),  /* UlpCLK_I2S */
    BIT(5),  /* UlpPCLK_I2C */
    BIT(4),  /* UlpIR_PCLK_EN */
    BIT(1),  /* UlpPCM_FSYNC_START */
    BIT(0),  /* UlpPCM */
};

static_assert(VetuHalBusULPSS_CLK == 28 && VetuHalBusRMII_SOFT_RESET == 55 && VetuHalBusICACHE == 78 &&
                  VetuHalBusUlpPCM == 106 && VetuHalBusMAX == 107,
              "gate id ranges");

/* The set register of an M4 gate (its clear twin is the next word), or NULL
 * for a ULP gate. */
static vreg32_t *vetu_hal_bus_set_register(VetuHalBus bus)
{
    if (bus <= VetuHalBusULPSS_CLK) return &M4CLK->CLK_ENABLE_SET_REG1;
    if (bus <= VetuHalBusRMII_SOFT_RESET) return &M4CLK->CLK_ENABLE_SET_REG2;
    if (bus <= VetuHalBusICACHE) return &M4CLK->CLK_ENABLE_SET_REG3;
    return NULL;
}

static bool vetu_hal_bus_read(VetuHalBus bus)
{
    vreg32_t *set = vetu_hal_bus_set_register(bus);
    uint32_t state = set ? (uint32_t)*set : (uint32_t)ULPCLK->ULP_MISC_SOFT_SET_REG;
    return (state & vetu_hal_bus[bus]) != 0;
}

extern "C" void vetu_hal_bus_init_early(void) { }

extern "C" void vetu_hal_bus_enable(VetuHalBus bus)
{
    vetu_check(bus < VetuHalBusMAX);
    uint32_t mask = vetu_hal_bus[bus];
    __VetuCriticalInfo info = __vetu_critical_enter();
    vetu_check(!vetu_hal_bus_read(bus));
    vreg32_t *set = vetu_hal_bus_set_register(bus);
    if (set) {
        *set = mask;
    } else {
        ULPCLK->ULP_MISC_SOFT_SET_REG |= mask;
    }
    __vetu_critical_exit(info);
}

extern "C" void vetu_hal_bus_disable(VetuHalBus bus)
{
    vetu_check(bus < VetuHalBusMAX);
    uint32_t mask = vetu_hal_bus[bus];
    __VetuCriticalInfo info = __vetu_critical_enter();
    vetu_check(vetu_hal_bus_read(bus));
    vreg32_t *set = vetu_hal_bus_set_register(bus);
    if (set) {
        set[1] = mask; /* the clear register */
    } else {
        ULPCLK->ULP_MISC_SOFT_SET_REG &= ~mask;
    }
    __vetu_critical_exit(info);
}

extern "C" bool vetu_hal_bus_is_enabled(VetuHalBus bus)
{
    vetu_check(bus < VetuHalBusMAX);
    __VetuCriticalInfo info = __vetu_critical_enter();
    bool enabled = vetu_hal_bus_read(bus);
    __vetu_critical_exit(info);
    return enabled;
}
