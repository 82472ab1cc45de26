/*
 * The attribute storage over the generated tables. Storage layout: the
 * endpoints' areas one after the other, each cluster's bytes in table order
 * inside its endpoint's area and each attribute without EXT in attribute
 * order inside its cluster's bytes. A singleton keeps its reserved bytes in
 * the endpoint area unused: its value lives once in the singleton store, at
 * the offset it has among the singletons of the first endpoint that serves
 * its cluster.
 */
#include "app/util/attribute-storage.h"

#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "app/util/attribute-change.h"
#include "crypto/CHIPCryptoPAL.h"
#include "lib/support/CHIPLogging.h"
#include "lib/support/CodeUtils.h"
#include "matter_im_testing.h"

using chip::AttributeId;
using chip::ClusterId;
using chip::EndpointId;
using chip::Protocols::InteractionModel::Status;

/* The application defines the real hook; without one, changes go nowhere. */
__attribute__((weak)) void MatterPostAttributeChangeCallback(const chip::app::ConcreteAttributePath &, uint8_t,
                                                             uint16_t, uint8_t *)
{ }

namespace {

/* Enough for the device's two endpoints with room to spare; the tables
 * are checked against it when the endpoints are configured. */
constexpr size_t kAttributeDataMax = 256;
// The tables' singletonSize is checked against this when the endpoints are configured, and locate
// checks each singleton again, so larger tables stop the program instead of reaching past the
// store.
constexpr size_t kSingletonDataMax = 64;
/* The largest stored value (a long string). */
constexpr size_t kAttributeValueMax = 260;

uint8_t sAttributeData[kAttributeDataMax];
uint8_t sSingletonData[kSingletonDataMax];
// Null is allowed: values then start from their defaults, and changes last only until the next
// configure.
chip::PersistentStorageDelegate *sStorage = nullptr;
// Set once values and versions are in place; until then attribute reads and writes return Failure.
bool sConfigured = false;
chip::Testing::AttributeChangeObserver sObserver = nullptr;

const EmberAfGeneratedDataModel &model() { return emberAfGeneratedDataModel(); }

// What locate found, filled step by step: endpoint, then cluster, then attribute. After an error
// only the levels before the failing one are set. `data` stays null for an EXT attribute, which is
// how the read and write functions recognise one.
struct Located {
    const EmberAfDefinedEndpoint *endpoint = nullptr;
    const EmberAfCluster *cluster = nullptr;
    uint8_t clusterIndex = 0;
    const EmberAfAttributeMetadata *attribute = nullptr;
    /* The value's bytes (stored attributes only). */
    uint8_t *data = nullptr;
};

bool singletons_counted_before(uint16_t endpointIndex, ClusterId clusterId);

/* Offset of a singleton in the singleton store, or -1 when the cluster
 * holds it nowhere. */
long singleton_offset(ClusterId clusterId, AttributeId attributeId)
{
    // Walks endpoints and clusters in table order and adds up the singletons' sizes until the
    // wanted one is reached. If cluster A has singletons of 4 and 2 bytes and B follows, B's first
    // is at 6; A on a second endpoint adds nothing. emberAfEndpointConfigure counts by the same
    // rule, so the two must change together.
    long base = 0;
    for (uint16_t e = 0; e < model().endpointCount; e++) {
        const EmberAfEndpointType *type = model().endpoints[e].endpointType;
        for (uint8_t c = 0; c < type->clusterCount; c++) {
            const EmberAfCluster &cluster = type->cluster[c];
            /* A cluster's singletons are laid out once, where it first
             * appears. */
            if (singletons_counted_before(e, cluster.clusterId)) continue;
            long offset = base;
            for (uint16_t a = 0; a < cluster.attributeCount; a++) {
                const EmberAfAttributeMetadata &m = cluster.attributes[a];
                if (m.IsExternal() || !m.IsSingleton()) continue;
                if (cluster.clusterId == clusterId && m.attributeId == attributeId) return offset;
                offset += m.size;
            }
            if (cluster.clusterId == clusterId) return -1;
            base = offset;
        }
    }
    return -1;
}

/* Whether the singletons of this cluster were laid out already by an
 * earlier endpoint (they are counted once). */
bool singletons_counted_before(uint16_t endpointIndex, ClusterId clusterId)
{
    for (uint16_t e = 0; e < endpointIndex; e++) {
        const EmberAfEndpointType *type = model().endpoints[e].endpointType;
        for (uint8_t c = 0; c < type->clusterCount; c++)
            if (type->cluster[c].clusterId == clusterId) return true;
    }
    return false;
}

// Finds metadata and value bytes by walking the tables with a running offset. With endpoint areas
// of 40 and 20 bytes, the second endpoint's first cluster begins at 40; if that cluster has 8
// bytes, the next begins at 48. The status names the level that failed: endpoint, cluster or
// attribute.
Status locate(EndpointId endpoint, ClusterId clusterId, AttributeId attributeId, Located &out)
{
    size_t base = 0;
    for (uint16_t e = 0; e < model().endpointCount; e++) {
        const EmberAfDefinedEndpoint &ep = model().endpoints[e];
        if (ep.endpoint != endpoint) {
            base += ep.endpointType->endpointSize;
            continue;
        }
        out.endpoint = &ep;
        size_t clusterBase = base;
        for (uint8_t c = 0; c < ep.endpointType->clusterCount; c++) {
            const EmberAfCluster &cluster = ep.endpointType->cluster[c];
            if (cluster.clusterId != clusterId) {
                clusterBase += cluster.clusterSize;
                continue;
            }
            out.cluster = &cluster;
            out.clusterIndex = c;
            size_t offset = clusterBase;
            for (uint16_t a = 0; a < cluster.attributeCount; a++) {
                const EmberAfAttributeMetadata &m = cluster.attributes[a];
                if (m.attributeId == attributeId) {
                    out.attribute = &m;
                    if (m.IsExternal()) return Status::Success;
                    if (m.IsSingleton()) {
                        long s = singleton_offset(clusterId, attributeId);
                        VerifyOrDie(s >= 0 && (size_t)s + m.size <= kSingletonDataMax);
                        out.data = sSingletonData + s;
                    } else {
                        out.data = sAttributeData + offset;
                    }
                    return Status::Success;
                }
                // A singleton is added as well, though its value lives in the other store:
                // clusterSize counts its reserved bytes, and skipping them would shift the
                // attributes after it.
                if (!m.IsExternal()) offset += m.size;
            }
            return Status::UnsupportedAttribute;
        }
        return Status::UnsupportedCluster;
    }
    return Status::UnsupportedEndpoint;
}

bool is_integer_type(EmberAfAttributeType type) { return emberAfAttributeIntegerSize(type) != 0; }

uint64_t read_le(const uint8_t *p, uint16_t n)
{
    uint64_t v = 0;
    // Starts at the last, most significant byte: the bytes 34 12 give 0x12, then 0x1234. Going
    // byte by byte makes the result independent of alignment and of the processor's byte order.
    for (uint16_t i = n; i > 0; i--) v = (v << 8) | p[i - 1];
    return v;
}

void write_le(uint8_t *p, uint16_t n, uint64_t v)
{
    for (uint16_t i = 0; i < n; i++) p[i] = (uint8_t)(v >> (8 * i));
}

/* Bytes a stored value of this attribute takes as given (strings: their
 * prefix and text; 0 when the value does not fit its attribute). */
uint16_t value_length(const EmberAfAttributeMetadata &m, const uint8_t *value)
{
    // In a short string attribute of 33 bytes, a length of 32 gives 33, while a length of 33 would
    // need 34 bytes and gives 0. The null markers 0xFF and 0xFFFF are tested first, since they are
    // not lengths, and count as the prefix alone. Other types take their full size.
    if (emberAfIsLongStringAttributeType(m.attributeType)) {
        uint16_t len = (uint16_t)(value[0] | (value[1] << 8));
        if (len == 0xFFFF) return 2;
        return (uint32_t)len + 2 <= m.size ? (uint16_t)(len + 2) : 0;
    }
    if (emberAfIsStringAttributeType(m.attributeType)) {
        uint8_t len = value[0];
        if (len == 0xFF) return 1;
        return (uint32_t)len + 1 <= m.size ? (uint16_t)(len + 1) : 0;
    }
    return m.size;
}

// Null is the pattern with all bits set: in the length prefix for strings, in each byte for
// integers, so a 16-bit FF 00 is not null. It follows that the highest value of an unsigned
// integer type cannot be stored as a number. Types outside these groups have no null.
bool value_is_null(const EmberAfAttributeMetadata &m, const uint8_t *value)
{
    if (emberAfIsLongStringAttributeType(m.attributeType)) return value[0] == 0xFF && value[1] == 0xFF;
    if (emberAfIsStringAttributeType(m.attributeType)) return value[0] == 0xFF;
    if (m.attributeType == ZCL_BOOLEAN_ATTRIBUTE_TYPE) return value[0] == 0xFF;
    if (!is_integer_type(m.attributeType)) return false;
    for (uint16_t i = 0; i < m.size; i++)
        if (value[i] != 0xFF) return false;
    return true;
}

// Null is settled before the range, because a nullable 8-bit attribute with a maximum of 100 must
// accept 0xFF, which the comparison would reject as 255. A null for an attribute that is not
// nullable is refused here too.
Status check_value(const EmberAfAttributeMetadata &m, const uint8_t *value)
{
    if (value_length(m, value) == 0) return Status::ConstraintError;
    if (value_is_null(m, value)) return m.IsNullable() ? Status::Success : Status::ConstraintError;
    if (m.attributeType == ZCL_BOOLEAN_ATTRIBUTE_TYPE && value[0] > 1) return Status::ConstraintError;
    if (m.HasMinMax() && is_integer_type(m.attributeType) && m.minMax != nullptr) {
        uint64_t v = read_le(value, m.size);
        if (v < m.minMax->minValue || v > m.minMax->maxValue) return Status::ConstraintError;
    }
    return Status::Success;
}

void nv_key(char (&key)[chip::PersistentStorageDelegate::kKeyLengthMax + 1], EndpointId endpoint, ClusterId cluster,
            AttributeId attribute)
{
    // Loading and saving share this format, so changing it would leave stored values unfound.
    // Endpoint 1, cluster 0x28 and attribute 5 give "g/a/1/28/5".
    snprintf(key, sizeof(key), "g/a/%x/%lx/%lx", (unsigned)endpoint, (unsigned long)cluster, (unsigned long)attribute);
}

void set_default(const EmberAfAttributeMetadata &m, uint8_t *data)
{
    // Zeroing first gives strings a zero length prefix, which is an empty text, and clears the
    // upper half of 8-byte integers, since the default has only 32 bits.
    memset(data, 0, m.size);
    uint32_t def = m.HasMinMax() && m.minMax != nullptr ? m.minMax->defaultValue : m.defaultValue;
    if (is_integer_type(m.attributeType) || m.attributeType == ZCL_BOOLEAN_ATTRIBUTE_TYPE)
        write_le(data, m.size < 4 ? m.size : 4, def);
}

/* The stored value replaces the default when it fits the attribute;
 * anything else (another size, out of range) is left unused. */
void load_nv(EndpointId endpoint, ClusterId cluster, const EmberAfAttributeMetadata &m, uint8_t *data)
{
    if (sStorage == nullptr) return;
    char key[chip::PersistentStorageDelegate::kKeyLengthMax + 1];
    nv_key(key, endpoint, cluster, m.attributeId);
    uint8_t value[kAttributeValueMax];
    uint16_t size = m.size;
    CHIP_ERROR err = sStorage->SyncGetKeyValue(key, value, size);
    if (err == CHIP_ERROR_PERSISTED_STORAGE_VALUE_NOT_FOUND) return;
    // The size is tested for 0 before check_value looks at the bytes. The length derived from the
    // value must equal the stored one: the short string "ab" is saved as three bytes and is taken
    // only with a size of 3, which sorts out values saved when the attribute had another size.
    if (err != CHIP_NO_ERROR || size == 0 || check_value(m, value) != Status::Success ||
        value_length(m, value) != size) {
        ChipLogError(Zcl, "Stored value of attribute 0x%04lX of cluster 0x%04lX ignored", (unsigned long)m.attributeId,
                     (unsigned long)cluster);
        return;
    }
    // Only `size` bytes are replaced. Behind a short string the zeros from set_default remain, so
    // set_default has to run first.
    memcpy(data, value, size);
}

void save_nv(EndpointId endpoint, ClusterId cluster, const EmberAfAttributeMetadata &m, const uint8_t *data)
{
    if (sStorage == nullptr) return;
    char key[chip::PersistentStorageDelegate::kKeyLengthMax + 1];
    nv_key(key, endpoint, cluster, m.attributeId);
    // Strings are saved without their unused tail, which is the length load_nv expects. An error
    // is only logged: the new value stays in force in memory, and the caller is not told.
    CHIP_ERROR err = sStorage->SyncSetKeyValue(key, data, value_length(m, data));
    if (err != CHIP_NO_ERROR)
        ChipLogError(Zcl, "Saving attribute 0x%04lX of cluster 0x%04lX failed: 0x%" CHIP_ERROR_FORMAT,
                     (unsigned long)m.attributeId, (unsigned long)cluster, err.Format());
}

/* The cluster function of `flag`, or null. */
EmberAfGenericClusterFunction cluster_function(const EmberAfCluster &cluster, uint8_t flag)
{
    // `functions` holds entries only for the flags set in the mask, packed in the order init,
    // changed, shutdown. With init and shutdown set, shutdown is at index 1; with shutdown alone,
    // at 0. The loop's list must keep that order, or the wrong function is cast and called.
    if (!(cluster.mask & flag) || cluster.functions == nullptr) return nullptr;
    size_t index = 0;
    for (uint8_t f :
         {CLUSTER_MASK_INIT_FUNCTION, CLUSTER_MASK_ATTRIBUTE_CHANGED_FUNCTION, CLUSTER_MASK_SHUTDOWN_FUNCTION}) {
        if (f == flag) return cluster.functions[index];
        if (cluster.mask & f) index++;
    }
    return nullptr;
}

} // namespace

namespace chip {
namespace Testing {
void SetAttributeChangeObserver(AttributeChangeObserver observer) { sObserver = observer; }
} // namespace Testing
} // namespace chip

// The 0 also tells is_integer_type that a type is no integer; booleans and strings end there and
// have their own branches. A new integer type needs a case here, or its range, null and default
// are not handled.
uint16_t emberAfAttributeIntegerSize(EmberAfAttributeType type)
{
    switch (type) {
    case ZCL_BITMAP8_ATTRIBUTE_TYPE:
    case ZCL_INT8U_ATTRIBUTE_TYPE:
    case ZCL_ENUM8_ATTRIBUTE_TYPE:
    case ZCL_FABRIC_IDX_ATTRIBUTE_TYPE: return 1;
    case ZCL_INT16U_ATTRIBUTE_TYPE:
    case ZCL_VENDOR_ID_ATTRIBUTE_TYPE: return 2;
    case ZCL_BITMAP32_ATTRIBUTE_TYPE:
    case ZCL_INT32U_ATTRIBUTE_TYPE: return 4;
    case ZCL_INT64U_ATTRIBUTE_TYPE: return 8;
    default: return 0;
    }
}

bool emberAfIsStringAttributeType(EmberAfAttributeType type) { return type == ZCL_CHAR_STRING_ATTRIBUTE_TYPE; }
bool emberAfIsLongStringAttributeType(EmberAfAttributeType type) { return type == ZCL_LONG_CHAR_STRING_ATTRIBUTE_TYPE; }

// Must run before attributes are read or written. It first checks the tables, then fills the
// values, and only then calls the clusters, so an init function can already use attributes of any
// endpoint. Tables that disagree with themselves stop the program, because locate builds its
// offsets from those sizes.
void emberAfEndpointConfigure(chip::PersistentStorageDelegate *storage)
{
    sStorage = storage;
    memset(sAttributeData, 0, sizeof(sAttributeData));
    memset(sSingletonData, 0, sizeof(sSingletonData));
    VerifyOrDie(model().singletonSize <= kSingletonDataMax);

    /* The tables' sizes must agree with their attributes. */
    size_t total = 0;
    size_t singletons = 0;
    for (uint16_t e = 0; e < model().endpointCount; e++) {
        const EmberAfDefinedEndpoint &ep = model().endpoints[e];
        size_t endpointBytes = 0;
        for (uint8_t c = 0; c < ep.endpointType->clusterCount; c++) {
            const EmberAfCluster &cluster = ep.endpointType->cluster[c];
            size_t clusterBytes = 0;
            // A repeated cluster's singletons still count into clusterBytes, since their bytes are
            // reserved on each endpoint, but only once into `singletons`.
            bool counted = singletons_counted_before(e, cluster.clusterId);
            for (uint16_t a = 0; a < cluster.attributeCount; a++) {
                const EmberAfAttributeMetadata &m = cluster.attributes[a];
                if (m.IsExternal()) continue;
                VerifyOrDie(m.size <= kAttributeValueMax);
                clusterBytes += m.size;
                if (m.IsSingleton() && !counted) singletons += m.size;
            }
            VerifyOrDie(clusterBytes == cluster.clusterSize);
            endpointBytes += clusterBytes;
        }
        VerifyOrDie(endpointBytes == ep.endpointType->endpointSize);
        total += endpointBytes;
    }
    VerifyOrDie(total <= kAttributeDataMax);
    VerifyOrDie(singletons == model().singletonSize);

    /* Defaults, then what was stored. */
    for (uint16_t e = 0; e < model().endpointCount; e++) {
        const EmberAfDefinedEndpoint &ep = model().endpoints[e];
        for (uint8_t c = 0; c < ep.endpointType->clusterCount; c++) {
            const EmberAfCluster &cluster = ep.endpointType->cluster[c];
            for (uint16_t a = 0; a < cluster.attributeCount; a++) {
                const EmberAfAttributeMetadata &m = cluster.attributes[a];
                if (m.IsExternal()) continue;
                Located where;
                VerifyOrDie(locate(ep.endpoint, cluster.clusterId, m.attributeId, where) == Status::Success);
                set_default(m, where.data);
                if (m.IsNonVolatile()) load_nv(ep.endpoint, cluster.clusterId, m, where.data);
            }
        }
        size_t versionBytes = ep.endpointType->clusterCount * sizeof(chip::DataVersion);
        // Versions start at random, so a client that remembers one from before a restart is
        // unlikely to take changed data for unchanged. Without random bytes they start at 0.
        if (chip::Crypto::DRBG_get_bytes((uint8_t *)ep.dataVersions, versionBytes) != CHIP_NO_ERROR)
            memset(ep.dataVersions, 0, versionBytes);
    }
    sConfigured = true;

    for (uint16_t e = 0; e < model().endpointCount; e++) {
        const EmberAfDefinedEndpoint &ep = model().endpoints[e];
        for (uint8_t c = 0; c < ep.endpointType->clusterCount; c++) {
            const EmberAfCluster &cluster = ep.endpointType->cluster[c];
            emberAfClusterInitCallback(ep.endpoint, cluster.clusterId);
            if (auto fn = cluster_function(cluster, CLUSTER_MASK_INIT_FUNCTION))
                reinterpret_cast<EmberAfInitFunction>(fn)(ep.endpoint);
        }
    }
}

void emberAfEndpointShutdown()
{
    if (!sConfigured) return;
    for (uint16_t e = 0; e < model().endpointCount; e++) {
        const EmberAfDefinedEndpoint &ep = model().endpoints[e];
        for (uint8_t c = 0; c < ep.endpointType->clusterCount; c++) {
            const EmberAfCluster &cluster = ep.endpointType->cluster[c];
            if (auto fn = cluster_function(cluster, CLUSTER_MASK_SHUTDOWN_FUNCTION))
                reinterpret_cast<EmberAfShutdownFunction>(fn)(ep.endpoint);
        }
    }
}

const EmberAfDefinedEndpoint *emberAfFindEndpoint(EndpointId endpoint)
{
    for (uint16_t e = 0; e < model().endpointCount; e++)
        if (model().endpoints[e].endpoint == endpoint) return &model().endpoints[e];
    return nullptr;
}

const EmberAfCluster *emberAfFindServerCluster(EndpointId endpoint, ClusterId clusterId)
{
    const EmberAfDefinedEndpoint *ep = emberAfFindEndpoint(endpoint);
    if (ep == nullptr) return nullptr;
    for (uint8_t c = 0; c < ep->endpointType->clusterCount; c++)
        if (ep->endpointType->cluster[c].clusterId == clusterId) return &ep->endpointType->cluster[c];
    return nullptr;
}

const EmberAfAttributeMetadata *emberAfLocateAttributeMetadata(EndpointId endpoint, ClusterId clusterId,
                                                               AttributeId attributeId)
{
    Located where;
    return locate(endpoint, clusterId, attributeId, where) == Status::Success ? where.attribute : nullptr;
}

chip::DataVersion *emberAfDataVersionStorage(const chip::app::ConcreteClusterPath &path)
{
    const EmberAfDefinedEndpoint *ep = emberAfFindEndpoint(path.mEndpointId);
    if (ep == nullptr) return nullptr;
    // dataVersions runs parallel to the cluster table: the version of the cluster at index c is at
    // index c.
    for (uint8_t c = 0; c < ep->endpointType->clusterCount; c++)
        if (ep->endpointType->cluster[c].clusterId == path.mClusterId) return &ep->dataVersions[c];
    return nullptr;
}

Status emberAfReadAttribute(EndpointId endpoint, ClusterId cluster, AttributeId attributeId, uint8_t *dataPtr,
                            uint16_t readLength)
{
    if (!sConfigured) return Status::Failure;
    Located where;
    Status s = locate(endpoint, cluster, attributeId, where);
    if (s != Status::Success) return s;
    if (where.data == nullptr) return Status::UnsupportedRead;
    // The whole stored size is copied, also for a short text: a 33-byte attribute holding "ab"
    // still needs a buffer of 33.
    if (readLength < where.attribute->size) return Status::ResourceExhausted;
    memcpy(dataPtr, where.data, where.attribute->size);
    return Status::Success;
}

Status emberAfWriteAttribute(EndpointId endpoint, ClusterId cluster, AttributeId attributeId, const uint8_t *dataPtr,
                             EmberAfAttributeType dataType)
{
    if (!sConfigured) return Status::Failure;
    Located where;
    Status s = locate(endpoint, cluster, attributeId, where);
    if (s != Status::Success) return s;
    const EmberAfAttributeMetadata &m = *where.attribute;
    if (where.data == nullptr) return Status::UnsupportedWrite;
    if (dataType != m.attributeType) return Status::InvalidDataType;
    s = check_value(m, dataPtr);
    if (s != Status::Success) return s;

    uint16_t len = value_length(m, dataPtr);
    // An equal value ends as success without a new version, a save or callbacks. Comparing `len`
    // bytes is enough for strings, because the prefix is among them: "ab" over "abc" already
    // differs in the length.
    if (memcmp(where.data, dataPtr, len) == 0) return Status::Success;
    // Clears the tail, so that a shorter text leaves nothing of the longer one behind for reads to
    // copy out.
    memset(where.data, 0, m.size);
    memcpy(where.data, dataPtr, len);
    where.endpoint->dataVersions[where.clusterIndex]++;
    // Value and version are updated before any callback runs, so one that reads the attribute sees
    // the new state.
    if (m.IsNonVolatile()) save_nv(endpoint, cluster, m, where.data);

    chip::app::ConcreteAttributePath path(endpoint, cluster, attributeId);
    if (auto fn = cluster_function(*where.cluster, CLUSTER_MASK_ATTRIBUTE_CHANGED_FUNCTION))
        reinterpret_cast<EmberAfClusterAttributeChangedCallback>(fn)(path);
    // The application's callback takes a writable pointer, so it gets a copy and cannot change the
    // storage through it. The copy is made after the cluster's own function has run, so a change
    // made there is included.
    uint8_t copy[kAttributeValueMax];
    memcpy(copy, where.data, m.size);
    if (sObserver) sObserver(path, m.attributeType, m.size, copy);
    MatterPostAttributeChangeCallback(path, m.attributeType, m.size, copy);
    return Status::Success;
}

bool emberAfServerAcceptsCommand(chip::EndpointId endpoint, chip::ClusterId clusterId, chip::CommandId commandId)
{
    const EmberAfCluster *c = emberAfFindServerCluster(endpoint, clusterId);
    if (c == nullptr || c->acceptedCommandList == nullptr) return false;
    // The list carries no count and ends with kInvalidCommandId; without that last entry the loop
    // would run past its end. A null list means that no command is accepted.
    for (const chip::CommandId *id = c->acceptedCommandList; *id != kInvalidCommandId; id++)
        if (*id == commandId) return true;
    return false;
}
