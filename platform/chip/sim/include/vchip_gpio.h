#pragma once
/*
 * The pins' model as the simulator and tests drive it: the outside world
 * drives a pad or leaves it alone, and sees the level every pad has.
 */
#include <functional>

#include "vchip.h"

namespace vchip {

enum class PinDomain { Hp = 0, Ulp = 1, Uulp = 2 };

/* Pins per domain: the controllers' 80 (of the low-power controller only
 * 0 to 15 have pads), and the always-on pins 0 to 4. */
constexpr unsigned kGpioPins[3] = {80, 80, 5};

/* Something outside drives the pad to `level`, until released. A pad whose
 * own output is enabled keeps its output. */
void gpio_drive(PinDomain domain, unsigned pin, bool level);
void gpio_release(PinDomain domain, unsigned pin);

/* The pad's level as the outside sees it: its output while that is
 * enabled, else what drives it, else its pull (an undriven pad without a
 * pull-up reads low). */
bool gpio_level(PinDomain domain, unsigned pin);
bool gpio_output_enabled(PinDomain domain, unsigned pin);
/* The multiplexer function (MODE) the pin is set to. */
unsigned gpio_function(PinDomain domain, unsigned pin);

/* Called whenever the pad's level changes, from the access that changed
 * it, until the listener's owner is dropped or the next power-on; an owner
 * that is no longer live registers nothing. */
void gpio_on_level(PinDomain domain, unsigned pin, std::function<void(bool level)> fn, OwnerId owner = kNoOwner);

/* Whether an interrupt is masked: slot 0 to 7 of a controller, or always-on
 * pin 0 to 4. */
bool gpio_interrupt_masked(PinDomain domain, unsigned slot_or_pin);

} // namespace vchip
