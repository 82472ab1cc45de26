/* The library's random source. */
#include "uECC.h"

static uECC_RNG_Function g_rng_function;

extern "C" void uECC_set_rng(uECC_RNG_Function rng_function) { g_rng_function = rng_function; }
extern "C" uECC_RNG_Function uECC_get_rng(void) { return g_rng_function; }
