#pragma once
/*
 * The kernel's port layer on the Cortex-M4F: each task keeps its context on
 * its own stack, below the frame the core stacks at exception entry, and
 * its block records the stack pointer while it does not run.
 */
#include <stdint.h>

namespace kernel {

struct KernelPortTask {
    uint32_t *sp; /* the saved context's lowest word */
};

/* Kernel calls are plain code on the chip. */
inline void kernel_point() { }

} // namespace kernel
