#pragma once
/* The codecs' names of enumeration values. */
#include <cstddef>
#include <cstdint>
#include <string>

namespace other_side {

/* names[value], or "unknown (N)" outside the table. */
template <size_t N> std::string channel_enum_name(const char *const (&names)[N], uint32_t value)
{
    if (value < N) return names[value];
    return "unknown (" + std::to_string(value) + ")";
}

} // namespace other_side
