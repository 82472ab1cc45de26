#pragma once
/*
 * The IP stack's operating-system types on the core runtime. The stack's
 * own sources are C and see only the handles; the port (lwip_glue.cc)
 * works with the core objects behind them.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct VetuMutex;
struct VetuSemaphore;
struct VetuMessageQueue;
struct ThreadWrapper;

typedef struct {
    struct VetuMutex *mut;
} sys_mutex_t;

/* A mailbox is a message queue whose messages are one pointer each. */
typedef struct {
    struct VetuMessageQueue *mbx;
} sys_mbox_t;

typedef struct {
    struct VetuSemaphore *sem;
} sys_sem_t;

typedef struct {
    struct ThreadWrapper *thread_handle;
} sys_thread_t;

typedef uint32_t sys_prot_t;

#define sys_mutex_valid(m) ((m)->mut != NULL)
#define sys_mutex_set_invalid(m) ((m)->mut = NULL)
#define sys_mbox_valid(m) ((m)->mbx != NULL)
#define sys_mbox_set_invalid(m) ((m)->mbx = NULL)
#define sys_sem_valid(s) ((s)->sem != NULL)
#define sys_sem_set_invalid(s) ((s)->sem = NULL)

#ifdef __cplusplus
}
#endif
