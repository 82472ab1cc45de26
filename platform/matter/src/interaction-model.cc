/*
 * The interaction model's handling of one concrete path, without its wire
 * encoding: the path's existence, the access check, then the attribute
 * storage (stored attributes), the attribute-access code (EXT attributes)
 * or the command dispatch. General Commissioning's commands are taken here
 * before the generated dispatch, as the server's own handler does.
 */
#include <initializer_list>
#include <string.h>

#include "app-common/zap-generated/callback.h"
#include "app/CommandHandler.h"
#include "app/util/attribute-storage.h"
#include "attribute-access.h"
#include "lib/core/TLV.h"
#include "lib/support/CHIPLogging.h"
#include "matter_im_testing.h"

using chip::Protocols::InteractionModel::Status;

namespace chip {
namespace Testing {

namespace {

// Takes the place of a handler that would send an answer: it keeps the outcome in the caller's
// InvokeResult. It holds only a reference, so the result must outlive it, as the order of the
// locals in InvokeCommand ensures.
class RecordingCommandHandler : public app::CommandHandler {
public:
    RecordingCommandHandler(InvokeResult &result, FabricIndex fabric) : mResult(result), mFabric(fabric) { }
    void AddStatus(const app::ConcreteCommandPath &, Status status, const char *) override
    {
        // The first answer wins. If a callback records a status and then returns false, the
        // InvalidCommand that the dispatch adds afterwards is dropped here.
        if (mResult.hasStatus || mResult.hasResponse) return;
        mResult.hasStatus = true;
        mResult.status = status;
    }
    CHIP_ERROR AddResponseData(const app::ConcreteCommandPath &, CommandId responseId, const uint8_t *fields,
                               size_t fieldsLength) override
    {
        if (mResult.hasStatus || mResult.hasResponse) return CHIP_ERROR_INCORRECT_STATE;
        // Checked before anything is changed, so an oversized response leaves the result empty and
        // a status can still be recorded.
        if (fieldsLength > sizeof(mResult.response)) return CHIP_ERROR_BUFFER_TOO_SMALL;
        mResult.hasResponse = true;
        mResult.responseId = responseId;
        memcpy(mResult.response, fields, fieldsLength);
        mResult.responseLength = fieldsLength;
        return CHIP_NO_ERROR;
    }
    FabricIndex GetAccessingFabricIndex() const override { return mFabric; }

private:
    InvokeResult &mResult;
    FabricIndex mFabric;
};

/* The endpoint and cluster exist, else their status. */
Status check_cluster(EndpointId endpoint, ClusterId cluster)
{
    // The endpoint is tested first, so a path with neither endpoint nor cluster reports the
    // missing endpoint.
    if (emberAfFindEndpoint(endpoint) == nullptr) return Status::UnsupportedEndpoint;
    if (emberAfFindServerCluster(endpoint, cluster) == nullptr) return Status::UnsupportedCluster;
    return Status::Success;
}

// The meaning of item depends on operation: a command id for an invoke, an attribute id for a read
// or write.
bool granted(const Caller &caller, Operation operation, ClusterId cluster, uint32_t item)
{
    return Access::PrivilegeGrants(caller.privilege, RequiredPrivilege(operation, cluster, item));
}

void dispatch_general_commissioning(const app::ConcreteCommandPath &path, TLV::TLVReader &reader,
                                    app::CommandHandler *handler)
{
    using namespace app::Clusters::GeneralCommissioning::Commands;
    CHIP_ERROR err = CHIP_NO_ERROR;
    bool handled = false;
    switch (path.mCommandId) {
    case ArmFailSafe::Id: {
        ArmFailSafe::DecodableType f;
        err = f.Decode(reader);
        // The callback sees only fully decoded fields. After a decoding error handled stays false
        // and the status is added below the switch.
        if (err == CHIP_NO_ERROR) handled = emberAfGeneralCommissioningClusterArmFailSafeCallback(handler, path, f);
        break;
    }
    case SetRegulatoryConfig::Id: {
        SetRegulatoryConfig::DecodableType f;
        err = f.Decode(reader);
        if (err == CHIP_NO_ERROR)
            handled = emberAfGeneralCommissioningClusterSetRegulatoryConfigCallback(handler, path, f);
        break;
    }
    case CommissioningComplete::Id: {
        CommissioningComplete::DecodableType f;
        err = f.Decode(reader);
        if (err == CHIP_NO_ERROR)
            handled = emberAfGeneralCommissioningClusterCommissioningCompleteCallback(handler, path, f);
        break;
    }
    // Returns at once, since err and handled still have their initial values and the check after
    // the switch would add InvalidCommand as well.
    default: handler->AddStatus(path, Status::UnsupportedCommand); return;
    }
    // Covers both fields that do not decode and a callback that declines the command. A callback
    // returning true is expected to have answered; if it has not, InvokeCommand records Failure.
    if (err != CHIP_NO_ERROR || !handled) handler->AddStatus(path, Status::InvalidCommand);
}

/* A stored value (raw storage form) as one anonymous TLV element. */
CHIP_ERROR encode_stored(const EmberAfAttributeMetadata &m, const uint8_t *raw, TLV::TLVWriter &w)
{
    TLV::Tag tag = TLV::AnonymousTag();
    if (emberAfIsStringAttributeType(m.attributeType)) {
        // The first byte is the length and 0xFF marks null, so it must be tested before it is used
        // as a length. The text "Hi" is stored as 02 48 69.
        if (raw[0] == 0xFF) return w.PutNull(tag);
        return w.PutString(tag, CharSpan((const char *)raw + 1, raw[0]));
    }
    if (emberAfIsLongStringAttributeType(m.attributeType)) {
        // The length prefix is two bytes, low byte first: 2C 01 is 44 + 256, that is 300
        // characters.
        uint16_t len = (uint16_t)(raw[0] | (raw[1] << 8));
        if (len == 0xFFFF) return w.PutNull(tag);
        return w.PutString(tag, CharSpan((const char *)raw + 2, len));
    }
    if (m.attributeType == ZCL_BOOLEAN_ATTRIBUTE_TYPE) {
        // Only a nullable boolean treats 0xFF as null; otherwise it counts as true like any other
        // nonzero byte.
        if (raw[0] == 0xFF && m.IsNullable()) return w.PutNull(tag);
        return w.PutBoolean(tag, raw[0] != 0);
    }
    uint16_t n = emberAfAttributeIntegerSize(m.attributeType);
    if (n == 0) return CHIP_ERROR_NOT_IMPLEMENTED;
    uint64_t v = 0;
    bool allOnes = true;
    // Storage is low byte first, so the loop starts at the last byte. For 34 12, v becomes 0x12
    // and then 0x1234.
    for (uint16_t i = n; i > 0; i--) {
        v = (v << 8) | raw[i - 1];
        allOnes = allOnes && raw[i - 1] == 0xFF;
    }
    // All bits set means null only for a nullable attribute. A stored one-byte FF is otherwise the
    // plain number 255.
    if (allOnes && m.IsNullable()) return w.PutNull(tag);
    return w.Put(tag, v);
}

/* One TLV element into the raw storage form; a value the type cannot hold
 * is a ConstraintError, an element of another type InvalidDataType. */
Status decode_stored(const EmberAfAttributeMetadata &m, TLV::TLVReader &r, uint8_t *raw, size_t rawSize)
{
    // Clears the whole buffer, so the bytes behind a short string are zero and not leftovers from
    // the stack.
    memset(raw, 0, rawSize);
    // Every later write is bounded by m.size, so this check must come before them.
    if (m.size > rawSize) return Status::ResourceExhausted;
    if (r.GetType() == TLV::kTLVType_Null) {
        if (!m.IsNullable()) return Status::ConstraintError;
        // For a long string only the two length bytes need to be FF; other types are filled to
        // their full size, with at least one byte written.
        memset(raw, 0xFF, emberAfIsLongStringAttributeType(m.attributeType) ? 2 : (m.size ? m.size : 1));
        if (emberAfIsStringAttributeType(m.attributeType)) raw[0] = 0xFF;
        return Status::Success;
    }
    if (emberAfIsStringAttributeType(m.attributeType) || emberAfIsLongStringAttributeType(m.attributeType)) {
        CharSpan text;
        if (r.Get(text) != CHIP_NO_ERROR) return Status::InvalidDataType;
        size_t prefix = emberAfIsLongStringAttributeType(m.attributeType) ? 2 : 1;
        // m.size includes the length prefix. A short string attribute of size 33 takes 32
        // characters; with 33 the sum is 34 and the value is refused.
        if (text.size() + prefix > m.size) return Status::ConstraintError;
        raw[0] = (uint8_t)text.size();
        if (prefix == 2) raw[1] = (uint8_t)(text.size() >> 8);
        memcpy(raw + prefix, text.data(), text.size());
        return Status::Success;
    }
    if (m.attributeType == ZCL_BOOLEAN_ATTRIBUTE_TYPE) {
        bool b = false;
        if (r.Get(b) != CHIP_NO_ERROR) return Status::InvalidDataType;
        raw[0] = b ? 1 : 0;
        return Status::Success;
    }
    uint16_t n = emberAfAttributeIntegerSize(m.attributeType);
    uint64_t v = 0;
    if (n == 0 || r.Get(v) != CHIP_NO_ERROR) return Status::InvalidDataType;
    // For n = 2, 70000 >> 16 is 1, so the value is refused and not cut to 4464. The n < 8 test
    // comes first because shifting a 64-bit value by 64 is undefined.
    if (n < 8 && v >> (8 * n) != 0) return Status::ConstraintError;
    // Low byte first, the order encode_stored reads: 0x1234 becomes 34 12.
    for (uint16_t i = 0; i < n; i++) raw[i] = (uint8_t)(v >> (8 * i));
    /* The null form written as a number is not a value. */
    if (m.IsNullable()) {
        bool allOnes = true;
        for (uint16_t i = 0; i < n; i++) allOnes = allOnes && raw[i] == 0xFF;
        // A nullable one-byte attribute therefore takes at most 254: encode_stored would give a
        // stored 255 back as null.
        if (allOnes) return Status::ConstraintError;
    }
    return Status::Success;
}

// These four ids must stay consecutive, because is_global_list tests them as one range.
constexpr AttributeId kGeneratedCommandList = 0xFFF8;
constexpr AttributeId kAcceptedCommandList = 0xFFF9;
constexpr AttributeId kEventList = 0xFFFA;
constexpr AttributeId kAttributeList = 0xFFFB;

// Works in two modes: with terminated set it ignores count and runs to kInvalidCommandId, so such
// a list must end with that id; otherwise it writes count ids. A null list writes nothing, which
// gives an empty array.
CHIP_ERROR put_ids(TLV::TLVWriter &w, const uint32_t *ids, size_t count, bool terminated)
{
    for (size_t i = 0; ids != nullptr && (terminated || i < count); i++) {
        if (terminated && ids[i] == kInvalidCommandId) break;
        ReturnErrorOnFailure(w.Put(TLV::AnonymousTag(), (uint64_t)ids[i]));
    }
    return CHIP_NO_ERROR;
}

/* The global list attributes every cluster has, from its table. */
CHIP_ERROR encode_global_list(const EmberAfCluster &cluster, AttributeId id, TLV::TLVWriter &w)
{
    TLV::TLVType outer;
    ReturnErrorOnFailure(w.StartContainer(TLV::AnonymousTag(), TLV::kTLVType_Array, outer));
    switch (id) {
    case kGeneratedCommandList: ReturnErrorOnFailure(put_ids(w, cluster.generatedCommandList, 0, true)); break;
    case kAcceptedCommandList: ReturnErrorOnFailure(put_ids(w, cluster.acceptedCommandList, 0, true)); break;
    case kEventList: ReturnErrorOnFailure(put_ids(w, cluster.eventList, cluster.eventCount, false)); break;
    // Of the ids is_global_list lets through, only kAttributeList arrives here.
    default:
        for (uint16_t a = 0; a < cluster.attributeCount; a++)
            ReturnErrorOnFailure(w.Put(TLV::AnonymousTag(), (uint64_t)cluster.attributes[a].attributeId));
        // The global ids are added by hand after the table's own, so a table that also contained
        // them would list them twice.
        for (AttributeId global : {kGeneratedCommandList, kAcceptedCommandList, kEventList, kAttributeList})
            ReturnErrorOnFailure(w.Put(TLV::AnonymousTag(), (uint64_t)global));
        break;
    }
    return w.EndContainer(outer);
}

bool is_global_list(AttributeId id) { return id >= kGeneratedCommandList && id <= kAttributeList; }

} // namespace

// Each check runs only while s is still Success, so the first failure is the one reported. An
// unlisted command sent by a caller without the privilege gives UnsupportedCommand, not
// UnsupportedAccess.
InvokeResult InvokeCommand(const app::ConcreteCommandPath &path, const uint8_t *fields, size_t fieldsLength,
                           const Caller &caller)
{
    InvokeResult result;
    RecordingCommandHandler handler(result, caller.fabricIndex);
    Status s = check_cluster(path.mEndpointId, path.mClusterId);
    /* A command its cluster's table does not list is unsupported before
     * anything else is looked at. */
    if (s == Status::Success && !emberAfServerAcceptsCommand(path.mEndpointId, path.mClusterId, path.mCommandId))
        s = Status::UnsupportedCommand;
    if (s == Status::Success && !granted(caller, Operation::kInvokeCommand, path.mClusterId, path.mCommandId))
        s = Status::UnsupportedAccess;
    if (s != Status::Success) {
        handler.AddStatus(path, s, nullptr);
        return result;
    }
    /* Fields that do not parse leave the reader on no element: the
     * command's decoding then fails (an invalid command), while a command
     * the cluster does not take is unsupported whatever its fields. */
    TLV::TLVReader reader;
    reader.Init(fields, fieldsLength);
    // Init leaves the reader in front of the first element, and the Decode methods expect it to
    // stand on the fields structure already.
    reader.Next();
    if (path.mClusterId == app::Clusters::GeneralCommissioning::Id)
        dispatch_general_commissioning(path, reader, &handler);
    else
        app::DispatchSingleClusterCommand(path, reader, &handler);
    // Makes sure the caller gets an outcome even when the dispatch left neither a status nor a
    // response, for instance after a response that was too large.
    if (!result.hasStatus && !result.hasResponse) handler.AddStatus(path, Status::Failure, nullptr);
    return result;
}

// Access is checked before the attribute is looked up, so a caller without the privilege gets
// UnsupportedAccess even for an attribute that does not exist. The value is encoded straight into
// out, whose content counts only on Success; outLength stays 0 otherwise.
Status ReadAttribute(const app::ConcreteAttributePath &path, uint8_t *out, size_t outSize, size_t &outLength,
                     const Caller &caller)
{
    outLength = 0;
    Status s = check_cluster(path.mEndpointId, path.mClusterId);
    if (s != Status::Success) return s;
    if (!granted(caller, Operation::kReadAttribute, path.mClusterId, path.mAttributeId))
        return Status::UnsupportedAccess;
    TLV::TLVWriter w;
    w.Init(out, outSize);
    // Global lists are built from the cluster's table and need no attribute metadata, so they must
    // be handled before the lookup that would answer UnsupportedAttribute.
    if (is_global_list(path.mAttributeId)) {
        const EmberAfCluster *cluster = emberAfFindServerCluster(path.mEndpointId, path.mClusterId);
        // The cluster pointer is not tested again, because check_cluster has already found the
        // same cluster.
        if (encode_global_list(*cluster, path.mAttributeId, w) != CHIP_NO_ERROR || w.Finalize() != CHIP_NO_ERROR)
            return Status::ResourceExhausted;
        outLength = w.GetLengthWritten();
        return Status::Success;
    }
    const EmberAfAttributeMetadata *m =
        emberAfLocateAttributeMetadata(path.mEndpointId, path.mClusterId, path.mAttributeId);
    if (m == nullptr) return Status::UnsupportedAttribute;
    if (m->IsExternal()) {
        // The external code writes its element directly into w and gets the caller's fabric index;
        // Finalize below is shared with stored attributes.
        s = app::ReadExternalAttribute(path, caller.fabricIndex, w);
        if (s != Status::Success) return s;
    } else {
        uint8_t raw[260];
        s = emberAfReadAttribute(path.mEndpointId, path.mClusterId, path.mAttributeId, raw, sizeof(raw));
        if (s != Status::Success) return s;
        if (encode_stored(*m, raw, w) != CHIP_NO_ERROR) return Status::ResourceExhausted;
    }
    if (w.Finalize() != CHIP_NO_ERROR) return Status::ResourceExhausted;
    outLength = w.GetLengthWritten();
    return Status::Success;
}

Status WriteAttribute(const app::ConcreteAttributePath &path, const uint8_t *value, size_t valueLength,
                      const Caller &caller)
{
    Status s = check_cluster(path.mEndpointId, path.mClusterId);
    if (s != Status::Success) return s;
    if (!granted(caller, Operation::kWriteAttribute, path.mClusterId, path.mAttributeId))
        return Status::UnsupportedAccess;
    const EmberAfAttributeMetadata *m =
        emberAfLocateAttributeMetadata(path.mEndpointId, path.mClusterId, path.mAttributeId);
    if (m == nullptr) return Status::UnsupportedAttribute;
    // Comes after the access check and the lookup, so a read-only attribute is reported as such
    // only to callers allowed to write it.
    if (!m->IsWritable()) return Status::UnsupportedWrite;
    TLV::TLVReader reader;
    reader.Init(value, valueLength);
    // Empty or malformed input ends here, so both branches below start with the reader on an
    // element.
    if (reader.Next() != CHIP_NO_ERROR) return Status::InvalidAction;
    // External attributes bypass decode_stored, so its type, size and null checks do not apply to
    // them.
    if (m->IsExternal()) return app::WriteExternalAttribute(path, reader);
    uint8_t raw[260];
    // The value is converted and checked in a local buffer first, so a refused value leaves the
    // stored attribute unchanged.
    s = decode_stored(*m, reader, raw, sizeof(raw));
    if (s != Status::Success) return s;
    return emberAfWriteAttribute(path.mEndpointId, path.mClusterId, path.mAttributeId, raw, m->attributeType);
}

} // namespace Testing
} // namespace chip
