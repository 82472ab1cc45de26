#pragma once
/*
 * The peripheral clock gates of the application core, each by name. A gate
 * is switched on or off only from the other state: switching it twice the
 * same way is a check failure, so two drivers never share a gate unknowingly.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Ids 0-28 are gates of the M4 clock block's first enable register, 29-55
 * of the second, 56-78 of the third, 79-106 of the ULP clock block's
 * soft-set register. */
typedef enum : uint8_t {
    /* CLK_ENABLE_SET_REG1 */
    VetuHalBusUSART1_PCLK = 0,
    VetuHalBusUSART1_SCLK,
    VetuHalBusUSART2_PCLK,
    VetuHalBusUSART2_SCLK,
    VetuHalBusQSPI_2_CLK,
    VetuHalBusQSPI_2_HCLK,
    VetuHalBusQSPI_2_M4_SOC_SYNC,
    VetuHalBusQSPI_2_CLK_ONEHOT,
    VetuHalBusCT_CLK,
    VetuHalBusCT_PCLK,
    VetuHalBusICACHE_CLK,
    VetuHalBusICACHE_CLK_2X,
    VetuHalBusRPDMA_HCLK,
    VetuHalBusSOC_PLL_SPI_CLK,
    VetuHalBusIID_CLK,
    VetuHalBusSDIO_SYS_HCLK,
    VetuHalBusCRC_CLK_M4,
    VetuHalBusM4SS_UM_CLK_STATIC_EN,
    VetuHalBusETH_HCLK,
    VetuHalBusHWRNG_PCLK,
    VetuHalBusGNSS_MEM_CLK,
    VetuHalBusCCI_PCLK,
    VetuHalBusCCI_HCLK,
    VetuHalBusCCI_CLK,
    VetuHalBusMASK_HOST_CLK_WAIT_FIX,
    VetuHalBusMASK31_HOST_CLK_CNT,
    VetuHalBusSD_MEM_INTF_CLK,
    VetuHalBusMASK_HOST_CLK_AVAILABLE_FIX,
    VetuHalBusULPSS_CLK, /* 28 */
    /* CLK_ENABLE_SET_REG2 */
    VetuHalBusGEN_SPI_MST1_HCLK, /* 29 */
    VetuHalBusCAN1_PCLK,
    VetuHalBusCAN1_CLK,
    VetuHalBusUDMA_HCLK,
    VetuHalBusI2C_BUS_CLK,
    VetuHalBusI2C_2_BUS_CLK,
    VetuHalBusSSI_SLV_PCLK,
    VetuHalBusSSI_SLV_SCLK,
    VetuHalBusQSPI_CLK,
    VetuHalBusQSPI_HCLK,
    VetuHalBusI2SM_SCLK,
    VetuHalBusI2SM_INTF_SCLK,
    VetuHalBusI2SM_PCLK,
    VetuHalBusQEI_PCLK,
    VetuHalBusMCPWM_PCLK,
    VetuHalBusSGPIO_PCLK,
    VetuHalBusEGPIO_PCLK,
    VetuHalBusARM_CLK,
    VetuHalBusSSI_MST_PCLK,
    VetuHalBusSSI_MST_SCLK,
    VetuHalBusMEM2_CLK,
    VetuHalBusMEM_CLK_ULP,
    VetuHalBusROM_CLK,
    VetuHalBusPLL_INTF_CLK,
    VetuHalBusSEMAPHORE_CLK,
    VetuHalBusTOT_CLK,
    VetuHalBusRMII_SOFT_RESET, /* 55 */
    /* CLK_ENABLE_SET_REG3 */
    VetuHalBusBUS_CLK, /* 56 */
    VetuHalBusM4_CORE_CLK,
    VetuHalBusCM_BUS_CLK,
    VetuHalBusMISC_CONFIG_PCLK,
    VetuHalBusEFUSE_CLK,
    VetuHalBusICM_CLK,
    VetuHalBusMEM1_CLK,
    VetuHalBusMEM3_CLK,
    VetuHalBusUSB_PHY_CLK_IN,
    VetuHalBusQSPI_CLK_ONEHOT,
    VetuHalBusQSPI_M4_SOC_SYNC,
    VetuHalBusEGPIO_CLK,
    VetuHalBusI2C_CLK,
    VetuHalBusI2C_2_CLK,
    VetuHalBusEFUSE_PCLK,
    VetuHalBusSGPIO_CLK,
    VetuHalBusTASS_M4SS_64K_SWITCH_CLK,
    VetuHalBusTASS_M4SS_128K_SWITCH_CLK,
    VetuHalBusTASS_M4SS_SDIO_SWITCH_CLK,
    VetuHalBusTASS_M4SS_USB_SWITCH_CLK,
    VetuHalBusROM_MISC_STATIC,
    VetuHalBusM4_SOC_CLK_FOR_OTHER,
    VetuHalBusICACHE, /* 78 */
    /* ULP_MISC_SOFT_SET_REG */
    VetuHalBusUlpTOUCH_SENSOR_PCLK, /* 79 */
    VetuHalBusUlpFIM_AHB_CLK,
    VetuHalBusUlpULPSS_TASS_QUASI_SYNC,
    VetuHalBusUlpULPSS_M4SS_SLV_SEL,
    VetuHalBusUlpAUX_SOC_EXT_TRIG_2_SEL,
    VetuHalBusUlpAUX_SOC_EXT_TRIG_1_SEL,
    VetuHalBusUlpAUX_ULP_EXT_TRIG_2_SEL,
    VetuHalBusUlpAUX_ULP_EXT_TRIG_1_SEL,
    VetuHalBusUlpTIMER_PCLK_EN,
    VetuHalBusUlpEGPIO_PCLK_EN,
    VetuHalBusUlpEGPIO_PCLK_DYN_CTRL_DISABLE_ULP,
    VetuHalBusUlpCLK_ULP_MEMORIES,
    VetuHalBusUlpVAD_CLK_EN,
    VetuHalBusUlpFIM_CLK_EN,
    VetuHalBusUlpREG_ACCESS_SPI_CLK_EN,
    VetuHalBusUlpEGPIO_CLK_EN,
    VetuHalBusUlpCLK_TIMER,
    VetuHalBusUlpVAD_PCLK,
    VetuHalBusUlpFIM_PCLK,
    VetuHalBusUlpSCLK_UART,
    VetuHalBusUlpPCLK_UART,
    VetuHalBusUlpSCLK_SSI_MASTER,
    VetuHalBusUlpPCLK_SSI_MASTER,
    VetuHalBusUlpCLK_I2S,
    VetuHalBusUlpPCLK_I2C,
    VetuHalBusUlpIR_PCLK_EN,
    VetuHalBusUlpPCM_FSYNC_START,
    VetuHalBusUlpPCM, /* 106 */
    VetuHalBusMAX,
} VetuHalBus;

/* The gate's bit in its register, by id. */
extern const uint32_t vetu_hal_bus[VetuHalBusMAX];

/* Nothing to do on this board; part of the early board initialisation. */
void vetu_hal_bus_init_early(void);

void vetu_hal_bus_enable(VetuHalBus bus);
void vetu_hal_bus_disable(VetuHalBus bus);
bool vetu_hal_bus_is_enabled(VetuHalBus bus);

#ifdef __cplusplus
}
#endif
