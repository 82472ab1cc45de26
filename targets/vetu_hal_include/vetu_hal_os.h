#pragma once
/* The system tick's way to the kernel. */
#ifdef __cplusplus
extern "C" {
#endif

void vetu_hal_os_init(void);
void vetu_hal_os_tick(void);

#ifdef __cplusplus
}
#endif
