#pragma once
/*
 * Intrusive doubly linked list with a sentinel head. A node is linked while
 * its pointers are set and both pointers are NULL while it is in no list, so
 * "is this item queued" is a look at the node. Nothing here allocates.
 */
#include <stdbool.h>
#include <stddef.h>

typedef struct VetuIListNode {
    struct VetuIListNode *prev;
    struct VetuIListNode *next;
} VetuIListNode;

typedef struct {
    VetuIListNode head;
} VetuIList;

#define VETU_ILIST_ENTRY(node, type, member) ((type *)(void *)((char *)(node)-offsetof(type, member)))

static inline void vetu_ilist_init(VetuIList *list)
{
    list->head.prev = &list->head;
    list->head.next = &list->head;
}

static inline bool vetu_ilist_empty(const VetuIList *list) { return list->head.next == &list->head; }

static inline bool vetu_ilist_is_linked(const VetuIListNode *node) { return node->next != NULL; }

/* Links `node` right after `position` (the head for the front). */
static inline void vetu_ilist_insert_after(VetuIListNode *position, VetuIListNode *node)
{
    node->prev = position;
    node->next = position->next;
    position->next->prev = node;
    position->next = node;
}

static inline void vetu_ilist_push_back(VetuIList *list, VetuIListNode *node)
{
    vetu_ilist_insert_after(list->head.prev, node);
}

static inline void vetu_ilist_push_front(VetuIList *list, VetuIListNode *node)
{
    vetu_ilist_insert_after(&list->head, node);
}

static inline void vetu_ilist_remove(VetuIListNode *node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = NULL;
    node->next = NULL;
}

static inline VetuIListNode *vetu_ilist_front(const VetuIList *list)
{
    return vetu_ilist_empty(list) ? NULL : list->head.next;
}

static inline VetuIListNode *vetu_ilist_back(const VetuIList *list)
{
    return vetu_ilist_empty(list) ? NULL : list->head.prev;
}

/* The node before `node`, NULL at the front. */
static inline VetuIListNode *vetu_ilist_prev(const VetuIList *list, const VetuIListNode *node)
{
    return node->prev == &list->head ? NULL : node->prev;
}

static inline VetuIListNode *vetu_ilist_next(const VetuIList *list, const VetuIListNode *node)
{
    return node->next == &list->head ? NULL : node->next;
}

static inline VetuIListNode *vetu_ilist_pop_front(VetuIList *list)
{
    VetuIListNode *node = vetu_ilist_front(list);
    if (node) vetu_ilist_remove(node);
    return node;
}
