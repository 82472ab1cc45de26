/*
 * The device's endpoints: a Root Node on endpoint 0 and an On/Off Light on
 * endpoint 1, commissioned on the IP network only. Each attribute row:
 * id, type, storage size, flags, default, range.
 */
#include "app-common/zap-generated/callback.h"
#include "app/util/af-types.h"

using chip::Access::Privilege;

namespace {

// Lets clients write the attribute; the privilege they need is set separately, in
// kWriteAttributeOverrides.
constexpr uint8_t W = ATTRIBUTE_MASK_WRITABLE;
// The value is kept across restarts. Rows held in the attribute store without this flag go back to
// their default.
constexpr uint8_t NV = ATTRIBUTE_MASK_NONVOLATILE;
// The last column then points to a range that written values are checked against.
constexpr uint8_t MM = ATTRIBUTE_MASK_MIN_MAX;
// The value is supplied by code outside the attribute store. Such a row takes no room there, so
// its size is left out of the cluster's storage total even when the size column is not 0.
constexpr uint8_t EXT = ATTRIBUTE_MASK_EXTERNAL_STORAGE;
// One value for the whole device, kept apart from the per-endpoint values. The stored rows with
// this flag make up the singleton byte count in kDataModel.
constexpr uint8_t SGL = ATTRIBUTE_MASK_SINGLETON;
// The attribute may be null, which is encoded as a reserved value of its type.
constexpr uint8_t N = ATTRIBUTE_MASK_NULLABLE;

// Lists and structs have no fixed size: their rows give size 0 and carry EXT.
constexpr EmberAfAttributeType ARRAY = ZCL_ARRAY_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType BOOLEAN = ZCL_BOOLEAN_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType BITMAP8 = ZCL_BITMAP8_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType BITMAP32 = ZCL_BITMAP32_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType INT8U = ZCL_INT8U_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType INT16U = ZCL_INT16U_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType INT32U = ZCL_INT32U_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType INT64U = ZCL_INT64U_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType ENUM8 = ZCL_ENUM8_ATTRIBUTE_TYPE;
// The first byte holds the length, so size 33 means at most 32 characters.
constexpr EmberAfAttributeType CHAR_STRING = ZCL_CHAR_STRING_ATTRIBUTE_TYPE;
// Two length bytes come first, so size 258 means at most 256 characters.
constexpr EmberAfAttributeType LONG_CHAR_STRING = ZCL_LONG_CHAR_STRING_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType STRUCT = ZCL_STRUCT_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType FABRIC_IDX = ZCL_FABRIC_IDX_ATTRIBUTE_TYPE;
constexpr EmberAfAttributeType VENDOR_ID = ZCL_VENDOR_ID_ATTRIBUTE_TYPE;

// Ends every command list below. Those lists are passed as bare pointers without a count, so a
// list lacking it would be read past its end.
constexpr chip::CommandId kEnd = kInvalidCommandId;

/* ---- attributes ---- */

const EmberAfAttributeMetadata kDescriptorAttributes[] = {
    {0x0000, ARRAY, 0, EXT, 0, nullptr},    /* DeviceTypeList */
    {0x0001, ARRAY, 0, EXT, 0, nullptr},    /* ServerList */
    {0x0002, ARRAY, 0, EXT, 0, nullptr},    /* ClientList */
    {0x0003, ARRAY, 0, EXT, 0, nullptr},    /* PartsList */
    {0xFFFC, BITMAP32, 4, EXT, 0, nullptr}, /* FeatureMap */
    {0xFFFD, INT16U, 2, EXT, 0, nullptr},   /* ClusterRevision */
};

// Only FeatureMap is held in the attribute store, which gives this cluster its storage size of 4.
const EmberAfAttributeMetadata kAccessControlAttributes[] = {
    {0x0000, ARRAY, 0, W | EXT, 0, nullptr}, /* Acl */
    {0x0002, INT16U, 2, EXT, 0, nullptr},    /* SubjectsPerAccessControlEntry */
    {0x0003, INT16U, 2, EXT, 0, nullptr},    /* TargetsPerAccessControlEntry */
    {0x0004, INT16U, 2, EXT, 0, nullptr},    /* AccessControlEntriesPerFabric */
    {0xFFFC, BITMAP32, 4, 0, 0, nullptr},    /* FeatureMap */
    {0xFFFD, INT16U, 2, EXT, 0, nullptr},    /* ClusterRevision */
};

// Stored here are NodeLabel with 33 bytes, LocalConfigDisabled with 1, FeatureMap with 4 and
// ClusterRevision with 2, together the 40 given in kRootNodeClusters. FeatureMap is not a
// singleton, so the singleton total in kDataModel is 36. Changing the size or the EXT or SGL flag
// of a row means working out these totals again.
const EmberAfAttributeMetadata kBasicInformationAttributes[] = {
    {0x0000, INT16U, 2, EXT | SGL, 0, nullptr},             /* DataModelRevision */
    {0x0001, CHAR_STRING, 33, EXT | SGL, 0, nullptr},       /* VendorName */
    {0x0002, VENDOR_ID, 2, EXT | SGL, 0, nullptr},          /* VendorID */
    {0x0003, CHAR_STRING, 33, EXT | SGL, 0, nullptr},       /* ProductName */
    {0x0004, INT16U, 2, EXT | SGL, 0, nullptr},             /* ProductID */
    {0x0005, CHAR_STRING, 33, W | NV | SGL, 0, nullptr},    /* NodeLabel */
    {0x0006, CHAR_STRING, 3, W | EXT | SGL, 0, nullptr},    /* Location */
    {0x0007, INT16U, 2, EXT | SGL, 0, nullptr},             /* HardwareVersion */
    {0x0008, CHAR_STRING, 65, EXT | SGL, 0, nullptr},       /* HardwareVersionString */
    {0x0009, INT32U, 4, EXT | SGL, 0, nullptr},             /* SoftwareVersion */
    {0x000A, CHAR_STRING, 65, EXT | SGL, 0, nullptr},       /* SoftwareVersionString */
    {0x000B, CHAR_STRING, 17, EXT | SGL, 0, nullptr},       /* ManufacturingDate */
    {0x000C, CHAR_STRING, 33, EXT | SGL, 0, nullptr},       /* PartNumber */
    {0x000D, LONG_CHAR_STRING, 258, EXT | SGL, 0, nullptr}, /* ProductURL */
    {0x000E, CHAR_STRING, 65, EXT | SGL, 0, nullptr},       /* ProductLabel */
    {0x000F, CHAR_STRING, 33, EXT | SGL, 0, nullptr},       /* SerialNumber */
    {0x0010, BOOLEAN, 1, W | NV | SGL, 0, nullptr},         /* LocalConfigDisabled */
    {0x0012, CHAR_STRING, 33, EXT | SGL, 0, nullptr},       /* UniqueID */
    {0x0013, STRUCT, 0, EXT, 0, nullptr},                   /* CapabilityMinima */
    {0x0015, INT32U, 4, EXT | SGL, 0, nullptr},             /* SpecificationVersion */
    {0x0016, INT16U, 2, EXT | SGL, 0, nullptr},             /* MaxPathsPerInvoke */
    {0xFFFC, BITMAP32, 4, 0, 0, nullptr},                   /* FeatureMap */
    {0xFFFD, INT16U, 2, SGL, 4, nullptr},                   /* ClusterRevision */
};

// Storage is 8 + 4 + 2 = 14 bytes. Breadcrumb is writable but not nonvolatile, so a restart brings
// it back to 0.
const EmberAfAttributeMetadata kGeneralCommissioningAttributes[] = {
    {0x0000, INT64U, 8, W, 0, nullptr},    /* Breadcrumb */
    {0x0001, STRUCT, 0, EXT, 0, nullptr},  /* BasicCommissioningInfo */
    {0x0002, ENUM8, 1, EXT, 0, nullptr},   /* RegulatoryConfig */
    {0x0003, ENUM8, 1, EXT, 0, nullptr},   /* LocationCapability */
    {0x0004, BOOLEAN, 1, EXT, 0, nullptr}, /* SupportsConcurrentConnection */
    {0xFFFC, BITMAP32, 4, 0, 0, nullptr},  /* FeatureMap */
    {0xFFFD, INT16U, 2, 0, 2, nullptr},    /* ClusterRevision */
};

// Every row is external, so the cluster's storage size is 0.
const EmberAfAttributeMetadata kGeneralDiagnosticsAttributes[] = {
    {0x0000, ARRAY, 0, EXT, 0, nullptr},    /* NetworkInterfaces */
    {0x0001, INT16U, 2, EXT, 0, nullptr},   /* RebootCount */
    {0x0002, INT64U, 8, EXT, 0, nullptr},   /* UpTime */
    {0x0008, BOOLEAN, 1, EXT, 0, nullptr},  /* TestEventTriggersEnabled */
    {0xFFFC, BITMAP32, 4, EXT, 0, nullptr}, /* FeatureMap */
    {0xFFFD, INT16U, 2, EXT, 0, nullptr},   /* ClusterRevision */
};

// The two nullable rows describe who opened the commissioning window and are null when there is
// nobody to name. Storage is 4 + 2 = 6 bytes.
const EmberAfAttributeMetadata kAdministratorCommissioningAttributes[] = {
    {0x0000, ENUM8, 1, EXT, 0, nullptr},          /* WindowStatus */
    {0x0001, FABRIC_IDX, 1, EXT | N, 0, nullptr}, /* AdminFabricIndex */
    {0x0002, VENDOR_ID, 2, EXT | N, 0, nullptr},  /* AdminVendorId */
    {0xFFFC, BITMAP32, 4, 0, 0, nullptr},         /* FeatureMap */
    {0xFFFD, INT16U, 2, 0, 1, nullptr},           /* ClusterRevision */
};

// The lists and counters come from outside the store; FeatureMap and ClusterRevision make up the 6
// stored bytes.
const EmberAfAttributeMetadata kOperationalCredentialsAttributes[] = {
    {0x0000, ARRAY, 0, EXT, 0, nullptr},  /* NOCs */
    {0x0001, ARRAY, 0, EXT, 0, nullptr},  /* Fabrics */
    {0x0002, INT8U, 1, EXT, 0, nullptr},  /* SupportedFabrics */
    {0x0003, INT8U, 1, EXT, 0, nullptr},  /* CommissionedFabrics */
    {0x0004, ARRAY, 0, EXT, 0, nullptr},  /* TrustedRootCertificates */
    {0x0005, INT8U, 1, EXT, 0, nullptr},  /* CurrentFabricIndex */
    {0xFFFC, BITMAP32, 4, 0, 0, nullptr}, /* FeatureMap */
    {0xFFFD, INT16U, 2, 0, 1, nullptr},   /* ClusterRevision */
};

// GroupKeyMap is writable and external at once, so writes to it are also handled outside the
// store. The cluster's storage size is 0.
const EmberAfAttributeMetadata kGroupKeyManagementAttributes[] = {
    {0x0000, ARRAY, 0, W | EXT, 0, nullptr}, /* GroupKeyMap */
    {0x0001, ARRAY, 0, EXT, 0, nullptr},     /* GroupTable */
    {0x0002, INT16U, 2, EXT, 0, nullptr},    /* MaxGroupsPerFabric */
    {0x0003, INT16U, 2, EXT, 0, nullptr},    /* MaxGroupKeysPerFabric */
    {0xFFFC, BITMAP32, 4, EXT, 0, nullptr},  /* FeatureMap */
    {0xFFFD, INT16U, 2, EXT, 0, nullptr},    /* ClusterRevision */
};

// Storage is 2 + 1 + 4 + 2 = 9 bytes. A write to IdentifyTime takes effect through the attribute
// changed function in kIdentifyFunctions.
const EmberAfAttributeMetadata kIdentifyAttributes[] = {
    {0x0000, INT16U, 2, W, 0, nullptr},   /* IdentifyTime */
    {0x0001, ENUM8, 1, 0, 0, nullptr},    /* IdentifyType */
    {0xFFFC, BITMAP32, 4, 0, 0, nullptr}, /* FeatureMap */
    {0xFFFD, INT16U, 2, 0, 5, nullptr},   /* ClusterRevision */
};

// NameSupport and FeatureMap are both 0: group names are not supported. Storage is 1 + 4 + 2 = 7
// bytes.
const EmberAfAttributeMetadata kGroupsAttributes[] = {
    {0x0000, BITMAP8, 1, 0, 0, nullptr},  /* NameSupport */
    {0xFFFC, BITMAP32, 4, 0, 0, nullptr}, /* FeatureMap */
    {0xFFFD, INT16U, 2, 0, 4, nullptr},   /* ClusterRevision */
};

// Default, minimum and maximum, in that order: 0 is off, 1 on and 2 toggle. Null lies outside this
// range and is allowed by the N flag on the StartUpOnOff row.
const EmberAfAttributeMinMaxValue kStartUpOnOffRange = {0, 0, 2};

// FeatureMap value 1 announces the Lighting feature, which calls for attributes 0x4000 to 0x4003
// and commands 0x40 to 0x42, so these have to stay or go together. Storage is 1 + 1 + 2 + 2 + 1 +
// 4 + 2 = 13 bytes.
const EmberAfAttributeMetadata kOnOffAttributes[] = {
    {0x0000, BOOLEAN, 1, NV, 0, nullptr},                        /* OnOff */
    {0x4000, BOOLEAN, 1, 0, 1, nullptr},                         /* GlobalSceneControl */
    {0x4001, INT16U, 2, W, 0, nullptr},                          /* OnTime */
    {0x4002, INT16U, 2, W, 0, nullptr},                          /* OffWaitTime */
    {0x4003, ENUM8, 1, W | NV | MM | N, 0, &kStartUpOnOffRange}, /* StartUpOnOff */
    {0xFFFC, BITMAP32, 4, 0, 1, nullptr},                        /* FeatureMap: Lighting */
    {0xFFFD, INT16U, 2, 0, 6, nullptr},                          /* ClusterRevision */
};

/* ---- commands and events ---- */

const chip::CommandId kGeneralCommissioningAccepted[] = {0x00, 0x02, 0x04, kEnd};
// Each accepted command has a response with the next id: 0x00 is answered by 0x01, 0x02 by 0x03
// and 0x04 by 0x05.
const chip::CommandId kGeneralCommissioningGenerated[] = {0x01, 0x03, 0x05, kEnd};
const chip::CommandId kGeneralDiagnosticsAccepted[] = {0x00, 0x01, kEnd};
const chip::CommandId kGeneralDiagnosticsGenerated[] = {0x02, kEnd};
const chip::CommandId kAdministratorCommissioningAccepted[] = {0x00, 0x02, kEnd};
// Commands 0x06, 0x07, 0x09 and 0x0A share the response 0x08, and 0x0B is answered by a status
// alone, so eight accepted commands need only four generated ones.
const chip::CommandId kOperationalCredentialsAccepted[] = {0x00, 0x02, 0x04, 0x06, 0x07, 0x09, 0x0A, 0x0B, kEnd};
const chip::CommandId kOperationalCredentialsGenerated[] = {0x01, 0x03, 0x05, 0x08, kEnd};
const chip::CommandId kGroupKeyManagementAccepted[] = {0x00, 0x01, 0x03, 0x04, kEnd};
// Reading a key set (0x01) is answered by 0x02 and listing the indices (0x04) by 0x05; writing and
// removing get a status only.
const chip::CommandId kGroupKeyManagementGenerated[] = {0x02, 0x05, kEnd};
const chip::CommandId kIdentifyAccepted[] = {0x00, 0x40, kEnd};
const chip::CommandId kGroupsAccepted[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, kEnd};
// Requests and responses are numbered separately, so 0x00 here is the response to command 0x00 and
// not the command itself. Commands 0x04 and 0x05 have no response of their own.
const chip::CommandId kGroupsGenerated[] = {0x00, 0x01, 0x02, 0x03, kEnd};
const chip::CommandId kOnOffAccepted[] = {0x00, 0x01, 0x02, 0x40, 0x41, 0x42, kEnd};

// Event lists have no end marker; EVENTS passes their length instead.
const chip::EventId kAccessControlEvents[] = {0x00};
const chip::EventId kBasicInformationEvents[] = {0x00, 0x01, 0x02, 0x03};
const chip::EventId kGeneralDiagnosticsEvents[] = {0x03};

/* ---- cluster functions ---- */

const EmberAfGenericClusterFunction kIdentifyFunctions[] = {
    (EmberAfGenericClusterFunction)emberAfIdentifyClusterServerInitCallback,
    (EmberAfGenericClusterFunction)MatterIdentifyClusterServerAttributeChangedCallback,
};
const EmberAfGenericClusterFunction kGroupsFunctions[] = {
    (EmberAfGenericClusterFunction)emberAfGroupsClusterServerInitCallback,
};
// The pointers stand in the order of the function bits in the cluster's mask, with no gaps: this
// cluster has no attribute changed function, so shutdown comes directly after init. The casts drop
// the real signatures, so the compiler cannot notice a wrong order.
const EmberAfGenericClusterFunction kOnOffFunctions[] = {
    (EmberAfGenericClusterFunction)emberAfOnOffClusterServerInitCallback,
    (EmberAfGenericClusterFunction)MatterOnOffClusterServerShutdownCallback,
};

// Expands to two initialisers, the pointer and the row count, and so fills two neighbouring fields
// of EmberAfCluster. The argument must be the array itself, since sizeof on a pointer would give a
// wrong count.
#define ATTRIBUTES(list) list, (uint16_t)(sizeof(list) / sizeof(list[0]))
#define EVENTS(list) list, (uint16_t)(sizeof(list) / sizeof(list[0]))

// Copied into the cluster lists of both endpoints, so it has to be defined before them. Its rows
// are all external, hence storage size 0.
const EmberAfCluster kDescriptorCluster = {
    0x001D, ATTRIBUTES(kDescriptorAttributes), 0, CLUSTER_MASK_SERVER, nullptr, nullptr, nullptr, nullptr, 0};

/* ---- endpoints ---- */

const EmberAfCluster kRootNodeClusters[] = {
    kDescriptorCluster,
    {0x001F, ATTRIBUTES(kAccessControlAttributes), 4, CLUSTER_MASK_SERVER, nullptr, nullptr, nullptr,
     EVENTS(kAccessControlEvents)},
    {0x0028, ATTRIBUTES(kBasicInformationAttributes), 40, CLUSTER_MASK_SERVER, nullptr, nullptr, nullptr,
     EVENTS(kBasicInformationEvents)},
    {0x0030, ATTRIBUTES(kGeneralCommissioningAttributes), 14, CLUSTER_MASK_SERVER, nullptr,
     kGeneralCommissioningAccepted, kGeneralCommissioningGenerated, nullptr, 0},
    {0x0033, ATTRIBUTES(kGeneralDiagnosticsAttributes), 0, CLUSTER_MASK_SERVER, nullptr, kGeneralDiagnosticsAccepted,
     kGeneralDiagnosticsGenerated, EVENTS(kGeneralDiagnosticsEvents)},
    {0x003C, ATTRIBUTES(kAdministratorCommissioningAttributes), 6, CLUSTER_MASK_SERVER, nullptr,
     kAdministratorCommissioningAccepted, nullptr, nullptr, 0},
    {0x003E, ATTRIBUTES(kOperationalCredentialsAttributes), 6, CLUSTER_MASK_SERVER, nullptr,
     kOperationalCredentialsAccepted, kOperationalCredentialsGenerated, nullptr, 0},
    {0x003F, ATTRIBUTES(kGroupKeyManagementAttributes), 0, CLUSTER_MASK_SERVER, nullptr, kGroupKeyManagementAccepted,
     kGroupKeyManagementGenerated, nullptr, 0},
};

// The fields are id, attributes with count, storage size, mask, functions, accepted commands,
// generated commands and events with count. A null command list means there are none of that kind.
const EmberAfCluster kOnOffLightClusters[] = {
    {0x0003, ATTRIBUTES(kIdentifyAttributes), 9,
     CLUSTER_MASK_SERVER | CLUSTER_MASK_INIT_FUNCTION | CLUSTER_MASK_ATTRIBUTE_CHANGED_FUNCTION, kIdentifyFunctions,
     kIdentifyAccepted, nullptr, nullptr, 0},
    {0x0004, ATTRIBUTES(kGroupsAttributes), 7, CLUSTER_MASK_SERVER | CLUSTER_MASK_INIT_FUNCTION, kGroupsFunctions,
     kGroupsAccepted, kGroupsGenerated, nullptr, 0},
    {0x0006, ATTRIBUTES(kOnOffAttributes), 13,
     CLUSTER_MASK_SERVER | CLUSTER_MASK_INIT_FUNCTION | CLUSTER_MASK_SHUTDOWN_FUNCTION, kOnOffFunctions, kOnOffAccepted,
     nullptr, nullptr, 0},
    kDescriptorCluster,
};

// Cluster list, cluster count and stored bytes, all kept by hand. The root node has 4 + 40 + 14 +
// 6 + 6 = 70 bytes and the light 9 + 7 + 13 = 29; the clusters not named in these sums store
// nothing.
const EmberAfEndpointType kEndpointTypes[] = {
    {kRootNodeClusters, 8, 70},
    {kOnOffLightClusters, 4, 29},
};

// Device type id and its revision: 0x0016 is Root Node, and 0x0100 below is On/Off Light.
const EmberAfDeviceType kRootNodeDeviceTypes[] = {{0x0016, 1}};
const EmberAfDeviceType kOnOffLightDeviceTypes[] = {{0x0100, 1}};

/* Filled with random bytes each time the endpoints are configured. */
chip::DataVersion sRootNodeDataVersions[8];
// One version for each cluster of the endpoint, so the lengths 8 and 4 must grow along with the
// counts in kEndpointTypes.
chip::DataVersion sOnOffLightDataVersions[4];

const EmberAfDefinedEndpoint kEndpoints[] = {
    {0, &kEndpointTypes[0], kRootNodeDeviceTypes, 1, sRootNodeDataVersions, chip::kInvalidEndpointId},
    {1, &kEndpointTypes[1], kOnOffLightDeviceTypes, 1, sOnOffLightDataVersions, chip::kInvalidEndpointId},
};

/* ---- privileges other than View to read and Operate to write or
 * invoke ---- */

const EmberAfAccessOverride kReadAttributeOverrides[] = {
    {0x001F, 0x0000, Privilege::kAdminister},
    {0x001F, 0x0001, Privilege::kAdminister},
    {0x003E, 0x0000, Privilege::kAdminister},
};

// An entry sets only the privilege; the W flag is what makes an attribute writable. IdentifyTime,
// OnTime and OffWaitTime are writable without an entry, so Operate is enough for them.
const EmberAfAccessOverride kWriteAttributeOverrides[] = {
    {0x0006, 0x4003, Privilege::kManage},     {0x001F, 0x0000, Privilege::kAdminister},
    {0x001F, 0x0001, Privilege::kAdminister}, {0x0028, 0x0005, Privilege::kManage},
    {0x0028, 0x0006, Privilege::kAdminister}, {0x0028, 0x0010, Privilege::kManage},
    {0x0030, 0x0000, Privilege::kAdminister}, {0x003F, 0x0000, Privilege::kManage},
};

// Commands left out need only Operate, such as all those of On/Off, 0x01 and 0x02 of Groups, and
// 0x01 of General Diagnostics. A new command that needs more has to be entered here as well as in
// its accepted list.
const EmberAfAccessOverride kInvokeCommandOverrides[] = {
    {0x0003, 0x00, Privilege::kManage},     {0x0003, 0x40, Privilege::kManage},
    {0x0004, 0x00, Privilege::kManage},     {0x0004, 0x03, Privilege::kManage},
    {0x0004, 0x04, Privilege::kManage},     {0x0004, 0x05, Privilege::kManage},
    {0x0030, 0x00, Privilege::kAdminister}, {0x0030, 0x02, Privilege::kAdminister},
    {0x0030, 0x04, Privilege::kAdminister}, {0x0033, 0x00, Privilege::kManage},
    {0x003C, 0x00, Privilege::kAdminister}, {0x003C, 0x02, Privilege::kAdminister},
    {0x003E, 0x00, Privilege::kAdminister}, {0x003E, 0x02, Privilege::kAdminister},
    {0x003E, 0x04, Privilege::kAdminister}, {0x003E, 0x06, Privilege::kAdminister},
    {0x003E, 0x07, Privilege::kAdminister}, {0x003E, 0x09, Privilege::kAdminister},
    {0x003E, 0x0A, Privilege::kAdminister}, {0x003E, 0x0B, Privilege::kAdminister},
    {0x003F, 0x00, Privilege::kAdminister}, {0x003F, 0x01, Privilege::kAdminister},
    {0x003F, 0x03, Privilege::kAdminister}, {0x003F, 0x04, Privilege::kAdminister},
};

const EmberAfAccessOverride kReadEventOverrides[] = {
    {0x001F, 0x00, Privilege::kAdminister},
    {0x001F, 0x01, Privilege::kAdminister},
    {0x001F, 0x02, Privilege::kAdminister},
};

// Forms a braced pair of list and length, so adding an override row needs no other change, unlike
// the hand-kept counts and sizes of clusters and endpoints.
#define OVERRIDES(list)                                                                                                \
    {                                                                                                                  \
        list, sizeof(list) / sizeof(list[0])                                                                           \
    }

// The 2 is the number of entries in kEndpoints, and 36 is the bytes of the stored singleton
// attributes, 33 + 1 + 2 from Basic Information.
const EmberAfGeneratedDataModel kDataModel = {
    kEndpoints,
    2,
    36,
    OVERRIDES(kReadAttributeOverrides),
    OVERRIDES(kWriteAttributeOverrides),
    OVERRIDES(kInvokeCommandOverrides),
    OVERRIDES(kReadEventOverrides),
};

} // namespace

// The tables above are private to this translation unit and reached through this one function. The
// reference stays valid for the life of the program.
const EmberAfGeneratedDataModel &emberAfGeneratedDataModel() { return kDataModel; }
