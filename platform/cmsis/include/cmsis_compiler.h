#pragma once
/*
 * CMSIS-Core intrinsics and the compiler's attribute macros. What differs
 * between the builds (the intrinsics themselves, the RAM-code attribute)
 * comes from cmsis_compiler_port.h, which each build finds in its own port
 * folder (platform/port/<build>/include): the chip build issues the
 * instructions, the simulator build asks the virtual core.
 */
#include <stdint.h>

#ifndef __STATIC_INLINE
#define __STATIC_INLINE static inline
#endif
#ifndef __STATIC_FORCEINLINE
#define __STATIC_FORCEINLINE __attribute__((always_inline)) static inline
#endif
#ifndef __WEAK
#define __WEAK __attribute__((weak))
#endif
#ifndef __NO_RETURN
#define __NO_RETURN __attribute__((__noreturn__))
#endif
#ifndef __USED
#define __USED __attribute__((used))
#endif
#ifndef __ALIGNED
#define __ALIGNED(x) __attribute__((aligned(x)))
#endif
#ifndef __PACKED
#define __PACKED __attribute__((packed, aligned(1)))
#endif
#ifndef __ASM
#define __ASM __asm
#endif

#include "cmsis_compiler_port.h"

__STATIC_FORCEINLINE uint32_t __REV(uint32_t v) { return __builtin_bswap32(v); }
__STATIC_FORCEINLINE uint8_t __CLZ(uint32_t v) { return v == 0 ? 32U : (uint8_t)__builtin_clz(v); }
