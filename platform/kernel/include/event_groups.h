/*
 * Groups of flag bits that tasks set, clear and wait on. Changes from an interrupt are handed to
 * the timer-service task, so they take effect later, while the read from an interrupt is
 * immediate.
 */
#pragma once
#include "FreeRTOS.h"
#include "timers.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EventGroupDef_t *EventGroupHandle_t;
typedef TickType_t EventBits_t;

/* The top eight bits are the kernel's own; 24 bits are usable. */
#define eventEVENT_BITS_CONTROL_BYTES 0xff000000UL

EventGroupHandle_t xEventGroupCreateStatic(StaticEventGroup_t *block);
void vEventGroupDelete(EventGroupHandle_t group);
/* A time-out also returns the group's bits, so the caller must test the result for the bits it
   wanted. */
EventBits_t xEventGroupWaitBits(EventGroupHandle_t group, EventBits_t bits, BaseType_t clear_on_exit,
                                BaseType_t wait_for_all, TickType_t ticks);
EventBits_t xEventGroupSetBits(EventGroupHandle_t group, EventBits_t bits);
EventBits_t xEventGroupClearBits(EventGroupHandle_t group, EventBits_t bits);
EventBits_t xEventGroupGetBitsFromISR(EventGroupHandle_t group);
/* Success means the set was queued, not that the bits are set yet. */
BaseType_t xEventGroupSetBitsFromISR(EventGroupHandle_t group, EventBits_t bits, BaseType_t *higher_priority_woken);
BaseType_t xEventGroupClearBitsFromISR(EventGroupHandle_t group, EventBits_t bits);

#define xEventGroupGetBits(g) xEventGroupClearBits((g), 0)

#ifdef __cplusplus
}
#endif
