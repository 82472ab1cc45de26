#pragma once
/*
 * Ordered map keyed by pointer, intrusive: the caller embeds a node in its
 * own record and sets the node's key, so insert and remove never allocate
 * and may run inside a critical section. A balanced binary tree (AVL), so
 * every operation is logarithmic and iteration runs in key order.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VetuPtrMapNode {
    const void *key;
    struct VetuPtrMapNode *left;
    struct VetuPtrMapNode *right;
    int32_t height;
} VetuPtrMapNode;

typedef struct {
    VetuPtrMapNode *root;
    size_t size;
} VetuPtrMap;

#define VETU_PTR_MAP_ENTRY(node, type, member) ((type *)(void *)((char *)(node)-offsetof(type, member)))

void vetu_ptr_map_init(VetuPtrMap *map);

/* The node with `key`, or NULL. */
VetuPtrMapNode *vetu_ptr_map_find(const VetuPtrMap *map, const void *key);

/* Inserts `node` under `node->key`; false (and the map unchanged) when the
 * key is present already. */
bool vetu_ptr_map_insert(VetuPtrMap *map, VetuPtrMapNode *node);

/* Takes the node with `key` out of the map and returns it, or NULL. */
VetuPtrMapNode *vetu_ptr_map_remove(VetuPtrMap *map, const void *key);

/* The node with the smallest key, or NULL when empty. */
VetuPtrMapNode *vetu_ptr_map_first(const VetuPtrMap *map);

/* The node with the smallest key above `key`, or NULL. */
VetuPtrMapNode *vetu_ptr_map_next(const VetuPtrMap *map, const void *key);

static inline size_t vetu_ptr_map_size(const VetuPtrMap *map) { return map->size; }

#ifdef __cplusplus
}
#endif
