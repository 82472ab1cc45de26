#pragma once
/*
 * The kernel's port layer on the virtual core: each task is an execution
 * context of the core (vchip_port.h), and every kernel call is an
 * instrumented point.
 */
#include "vchip_cpu.h"
#include "vchip_port.h"

namespace kernel {

struct KernelPortTask {
    VchipContext *ctx;
};

/* An instrumented point at the entry of every kernel call. */
inline void kernel_point() { vchip_point(20); }

} // namespace kernel
