#pragma once
/* The clock blocks' model as the simulator and tests see it: the PLLs, the
 * core clock it has set, and the timing of locks and clock switches. */
#include <cstdint>
#include <vector>

namespace vchip {

/* The reference crystal of the board. */
constexpr uint32_t kClockRefHz = 40000000u;
/* A PLL locks this long after it was programmed with PLL_EN set. */
constexpr uint64_t kClockPllLockNs = 50000;
/* A clock selector completes its switch this long after the write. */
constexpr uint64_t kClockSwitchNs = 1000;

enum class ClockPll { Soc = 0, Intf = 1, I2s = 2, Modem = 3 };

/* Whether the PLL is locked, and its output then (0 while it is not). */
bool clock_pll_locked(ClockPll pll);
uint32_t clock_pll_hz(ClockPll pll);

/* Keeps a PLL from locking (a failure to inject), or lets it lock again
 * (then at once if it is programmed). Cleared at power-on. */
void clock_hold_pll_unlocked(ClockPll pll, bool hold);

/* The core clock after every completed switch of the core's source or
 * divider since power-on, first entry the power-on clock. */
const std::vector<uint32_t> &clock_core_history();

} // namespace vchip
