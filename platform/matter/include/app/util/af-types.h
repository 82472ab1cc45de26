#pragma once
/*
 * The data model's tables, as the application's generated configuration
 * defines them and the attribute storage reads them: endpoints, their
 * clusters, each cluster's attributes (type, size, flags, default, range),
 * commands and events, the cluster functions, the data versions and the
 * access privileges that differ from the defaults.
 */
#include <stddef.h>
#include <stdint.h>

#include "access/Privilege.h"
#include "app/ConcreteAttributePath.h"
#include "lib/core/DataModelTypes.h"

/* Attribute types (the data model's type numbers). */
using EmberAfAttributeType = uint8_t;
constexpr EmberAfAttributeType ZCL_BOOLEAN_ATTRIBUTE_TYPE = 0x10;
constexpr EmberAfAttributeType ZCL_BITMAP8_ATTRIBUTE_TYPE = 0x18;
constexpr EmberAfAttributeType ZCL_BITMAP32_ATTRIBUTE_TYPE = 0x1B;
constexpr EmberAfAttributeType ZCL_INT8U_ATTRIBUTE_TYPE = 0x20;
constexpr EmberAfAttributeType ZCL_INT16U_ATTRIBUTE_TYPE = 0x21;
constexpr EmberAfAttributeType ZCL_INT32U_ATTRIBUTE_TYPE = 0x23;
constexpr EmberAfAttributeType ZCL_INT64U_ATTRIBUTE_TYPE = 0x27;
constexpr EmberAfAttributeType ZCL_ENUM8_ATTRIBUTE_TYPE = 0x30;
constexpr EmberAfAttributeType ZCL_CHAR_STRING_ATTRIBUTE_TYPE = 0x42;
constexpr EmberAfAttributeType ZCL_LONG_CHAR_STRING_ATTRIBUTE_TYPE = 0x44;
constexpr EmberAfAttributeType ZCL_ARRAY_ATTRIBUTE_TYPE = 0x48;
constexpr EmberAfAttributeType ZCL_STRUCT_ATTRIBUTE_TYPE = 0x4C;
constexpr EmberAfAttributeType ZCL_FABRIC_IDX_ATTRIBUTE_TYPE = 0x52;
constexpr EmberAfAttributeType ZCL_VENDOR_ID_ATTRIBUTE_TYPE = 0x53;

/* Attribute flags. */
constexpr uint8_t ATTRIBUTE_MASK_WRITABLE = 0x01;
constexpr uint8_t ATTRIBUTE_MASK_NONVOLATILE = 0x02;
constexpr uint8_t ATTRIBUTE_MASK_MIN_MAX = 0x04;
constexpr uint8_t ATTRIBUTE_MASK_EXTERNAL_STORAGE = 0x10;
constexpr uint8_t ATTRIBUTE_MASK_SINGLETON = 0x20;
constexpr uint8_t ATTRIBUTE_MASK_NULLABLE = 0x40;

/* Cluster flags; the functions of a cluster are listed in this order. */
constexpr uint8_t CLUSTER_MASK_INIT_FUNCTION = 0x01;
constexpr uint8_t CLUSTER_MASK_ATTRIBUTE_CHANGED_FUNCTION = 0x02;
constexpr uint8_t CLUSTER_MASK_SHUTDOWN_FUNCTION = 0x10;
constexpr uint8_t CLUSTER_MASK_SERVER = 0x40;

constexpr chip::CommandId kInvalidCommandId = 0xFFFFFFFF;

/* An integer attribute's default and its bounds (MM). */
struct EmberAfAttributeMinMaxValue {
    uint32_t defaultValue;
    uint32_t minValue;
    uint32_t maxValue;
};

struct EmberAfAttributeMetadata {
    chip::AttributeId attributeId;
    EmberAfAttributeType attributeType;
    /* Bytes in storage; strings count their length prefix. */
    uint16_t size;
    uint8_t mask;
    /* Integers of up to four bytes; longer values start zeroed. */
    uint32_t defaultValue;
    /* With ATTRIBUTE_MASK_MIN_MAX: the default and the range. */
    const EmberAfAttributeMinMaxValue *minMax;

    bool IsWritable() const { return mask & ATTRIBUTE_MASK_WRITABLE; }
    bool IsNonVolatile() const { return mask & ATTRIBUTE_MASK_NONVOLATILE; }
    bool HasMinMax() const { return mask & ATTRIBUTE_MASK_MIN_MAX; }
    bool IsExternal() const { return mask & ATTRIBUTE_MASK_EXTERNAL_STORAGE; }
    bool IsSingleton() const { return mask & ATTRIBUTE_MASK_SINGLETON; }
    bool IsNullable() const { return mask & ATTRIBUTE_MASK_NULLABLE; }
};

using EmberAfGenericClusterFunction = void (*)();
using EmberAfInitFunction = void (*)(chip::EndpointId endpoint);
using EmberAfClusterAttributeChangedCallback = void (*)(const chip::app::ConcreteAttributePath &path);
using EmberAfShutdownFunction = void (*)(chip::EndpointId endpoint);

struct EmberAfCluster {
    chip::ClusterId clusterId;
    const EmberAfAttributeMetadata *attributes;
    uint16_t attributeCount;
    /* Storage bytes of its attributes without EXT (singletons included). */
    uint16_t clusterSize;
    uint8_t mask;
    /* Init, attribute-changed and shutdown, those the mask has, in that
     * order. */
    const EmberAfGenericClusterFunction *functions;
    /* Terminated by kInvalidCommandId; null for none. */
    const chip::CommandId *acceptedCommandList;
    const chip::CommandId *generatedCommandList;
    const chip::EventId *eventList;
    uint16_t eventCount;
};

struct EmberAfDeviceType {
    uint32_t deviceId;
    uint8_t deviceVersion;
};

struct EmberAfEndpointType {
    const EmberAfCluster *cluster;
    uint8_t clusterCount;
    uint16_t endpointSize;
};

struct EmberAfDefinedEndpoint {
    chip::EndpointId endpoint;
    const EmberAfEndpointType *endpointType;
    const EmberAfDeviceType *deviceTypes;
    uint8_t deviceTypeCount;
    /* One per cluster, in the cluster order. */
    chip::DataVersion *dataVersions;
    chip::EndpointId parentEndpointId;
};

/* An operation on one item (attribute, command or event id) of a cluster
 * that needs another privilege than the default. */
struct EmberAfAccessOverride {
    chip::ClusterId clusterId;
    uint32_t itemId;
    chip::Access::Privilege privilege;
};

struct EmberAfAccessOverrides {
    const EmberAfAccessOverride *entries;
    size_t count;
};

/* The whole generated configuration. */
struct EmberAfGeneratedDataModel {
    const EmberAfDefinedEndpoint *endpoints;
    uint16_t endpointCount;
    /* Bytes of the store shared by singleton attributes. */
    uint16_t singletonSize;
    EmberAfAccessOverrides readAttribute;
    EmberAfAccessOverrides writeAttribute;
    EmberAfAccessOverrides invokeCommand;
    EmberAfAccessOverrides readEvent;
};

/* Defined by the application's generated configuration. */
const EmberAfGeneratedDataModel &emberAfGeneratedDataModel();
