#pragma once
/* The banner every shell session over the link opens with. */

#ifdef __cplusplus
extern "C" {
#endif

void cli_main_motd(void *context);

#ifdef __cplusplus
}
#endif
