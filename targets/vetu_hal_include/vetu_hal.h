#pragma once
/* The board's three start-up groups: before the core runtime exists, before
 * the scheduler starts, and on the thread "Init". */
#ifdef __cplusplus
extern "C" {
#endif

void vetu_hal_init_super_early(void);
void vetu_hal_init_early(void);
void vetu_hal_init(void);

#ifdef __cplusplus
}
#endif
