/*
 * Fixes the identifiers' widths. The aliases are plain integers, so swapping a ClusterId and an
 * AttributeId still compiles, whereas VendorId needs a cast.
 */
#pragma once
/* The data model's identifiers. */
#include <stdint.h>

namespace chip {

using EndpointId = uint16_t;
using ClusterId = uint32_t;
using AttributeId = uint32_t;
using CommandId = uint32_t;
using EventId = uint32_t;
using FabricIndex = uint8_t;
using NodeId = uint64_t;
using DataVersion = uint32_t;

enum class VendorId : uint16_t {
    Common = 0x0000,
    TestVendor1 = 0xFFF1,
    NotSpecified = 0xFFFF,
};

constexpr EndpointId kInvalidEndpointId = 0xFFFF;
constexpr FabricIndex kUndefinedFabricIndex = 0;

} // namespace chip
