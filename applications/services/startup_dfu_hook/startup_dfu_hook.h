#pragma once
/*
 * The start-up firmware-update hook: with the firmware-update button held
 * at start and the link not up yet, the status light warns (blinking
 * orange) and, after 3 s held, shows the update start as entered (red)
 * until the link is up; a release or the link coming up ends it, light off.
 */
#ifdef __cplusplus
extern "C" {
#endif

void startup_dfu_hook_on_system_start(void);

#ifdef __cplusplus
}
#endif
