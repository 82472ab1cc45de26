/*
 * Value types that name a target by its ids, with a shared endpoint-and-cluster base; constructing
 * one does not check that the target exists.
 */
#pragma once
/* One attribute or one command of one cluster instance. */
#include "lib/core/DataModelTypes.h"

namespace chip {
namespace app {

// Either derived path converts implicitly to this base, so emberAfDataVersionStorage can take an
// attribute path directly.
struct ConcreteClusterPath {
    constexpr ConcreteClusterPath(EndpointId endpoint, ClusterId cluster) : mEndpointId(endpoint), mClusterId(cluster)
    { }
    EndpointId mEndpointId;
    ClusterId mClusterId;
};

struct ConcreteAttributePath : public ConcreteClusterPath {
    constexpr ConcreteAttributePath(EndpointId endpoint, ClusterId cluster, AttributeId attribute)
        : ConcreteClusterPath(endpoint, cluster), mAttributeId(attribute)
    { }
    AttributeId mAttributeId;
};

// Unrelated to ConcreteAttributePath, so the compiler rejects one passed for the other.
struct ConcreteCommandPath : public ConcreteClusterPath {
    constexpr ConcreteCommandPath(EndpointId endpoint, ClusterId cluster, CommandId command)
        : ConcreteClusterPath(endpoint, cluster), mCommandId(command)
    { }
    CommandId mCommandId;
};

} // namespace app
} // namespace chip
