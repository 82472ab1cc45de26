#include "vetu_ptr_map.h"

namespace {

inline uintptr_t key_of(const void *p) { return (uintptr_t)p; }

inline int32_t height(const VetuPtrMapNode *n) { return n ? n->height : 0; }

inline void update(VetuPtrMapNode *n)
{
    int32_t l = height(n->left);
    int32_t r = height(n->right);
    n->height = (l > r ? l : r) + 1;
}

VetuPtrMapNode *rotate_right(VetuPtrMapNode *n)
{
    VetuPtrMapNode *l = n->left;
    n->left = l->right;
    l->right = n;
    update(n);
    update(l);
    return l;
}

VetuPtrMapNode *rotate_left(VetuPtrMapNode *n)
{
    VetuPtrMapNode *r = n->right;
    n->right = r->left;
    r->left = n;
    update(n);
    update(r);
    return r;
}

VetuPtrMapNode *balance(VetuPtrMapNode *n)
{
    update(n);
    int32_t diff = height(n->left) - height(n->right);
    if (diff > 1) {
        if (height(n->left->left) < height(n->left->right)) n->left = rotate_left(n->left);
        return rotate_right(n);
    }
    if (diff < -1) {
        if (height(n->right->right) < height(n->right->left)) n->right = rotate_right(n->right);
        return rotate_left(n);
    }
    return n;
}

VetuPtrMapNode *insert(VetuPtrMapNode *root, VetuPtrMapNode *node, bool *inserted)
{
    if (!root) {
        node->left = nullptr;
        node->right = nullptr;
        node->height = 1;
        *inserted = true;
        return node;
    }
    if (key_of(node->key) < key_of(root->key)) {
        root->left = insert(root->left, node, inserted);
    } else if (key_of(node->key) > key_of(root->key)) {
        root->right = insert(root->right, node, inserted);
    } else {
        return root;
    }
    return balance(root);
}

/* Detaches the smallest node of the subtree into *min. */
VetuPtrMapNode *remove_min(VetuPtrMapNode *root, VetuPtrMapNode **min)
{
    if (!root->left) {
        *min = root;
        return root->right;
    }
    root->left = remove_min(root->left, min);
    return balance(root);
}

VetuPtrMapNode *remove(VetuPtrMapNode *root, uintptr_t key, VetuPtrMapNode **removed)
{
    if (!root) return nullptr;
    if (key < key_of(root->key)) {
        root->left = remove(root->left, key, removed);
    } else if (key > key_of(root->key)) {
        root->right = remove(root->right, key, removed);
    } else {
        *removed = root;
        VetuPtrMapNode *left = root->left;
        VetuPtrMapNode *right = root->right;
        root->left = nullptr;
        root->right = nullptr;
        root->height = 0;
        if (!right) return left;
        VetuPtrMapNode *min = nullptr;
        right = remove_min(right, &min);
        min->left = left;
        min->right = right;
        return balance(min);
    }
    return balance(root);
}

} // namespace

extern "C" void vetu_ptr_map_init(VetuPtrMap *map)
{
    map->root = nullptr;
    map->size = 0;
}

extern "C" VetuPtrMapNode *vetu_ptr_map_find(const VetuPtrMap *map, const void *key)
{
    VetuPtrMapNode *n = map->root;
    while (n) {
        if (key_of(key) < key_of(n->key)) {
            n = n->left;
        } else if (key_of(key) > key_of(n->key)) {
            n = n->right;
        } else {
            return n;
        }
    }
    return nullptr;
}

extern "C" bool vetu_ptr_map_insert(VetuPtrMap *map, VetuPtrMapNode *node)
{
    bool inserted = false;
    map->root = insert(map->root, node, &inserted);
    if (inserted) map->size++;
    return inserted;
}

extern "C" VetuPtrMapNode *vetu_ptr_map_remove(VetuPtrMap *map, const void *key)
{
    VetuPtrMapNode *removed = nullptr;
    map->root = remove(map->root, key_of(key), &removed);
    if (removed) map->size--;
    return removed;
}

extern "C" VetuPtrMapNode *vetu_ptr_map_first(const VetuPtrMap *map)
{
    VetuPtrMapNode *n = map->root;
    while (n && n->left) n = n->left;
    return n;
}

extern "C" VetuPtrMapNode *vetu_ptr_map_next(const VetuPtrMap *map, const void *key)
{
    VetuPtrMapNode *n = map->root;
    VetuPtrMapNode *best = nullptr;
    while (n) {
        if (key_of(n->key) > key_of(key)) {
            best = n;
            n = n->left;
        } else {
            n = n->right;
        }
    }
    return best;
}
