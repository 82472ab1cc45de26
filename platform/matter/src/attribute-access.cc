/*
 * The EXT attributes: Descriptor lists from the tables, Basic Information
 * from the device instance provider and the configuration manager, General
 * Commissioning's fixed capabilities, General Diagnostics from the
 * diagnostics provider, the commissioning window's state, the fabrics of
 * the fabric table, and the fixed sizes of access control and group keys.
 * Access control entries, certificates and group keys are not kept by this
 * server: their lists read as UnsupportedRead.
 */
#include "attribute-access.h"

#include <stdio.h>
#include <string.h>

#include "app/server/Server.h"
#include "app/util/attribute-storage.h"
#include "platform/ConfigurationManager.h"
#include "platform/DeviceInstanceInfoProvider.h"
#include "platform/DiagnosticDataProvider.h"

using chip::Protocols::InteractionModel::Status;
using chip::TLV::AnonymousTag;
using chip::TLV::ContextTag;
using chip::TLV::TLVType;
using chip::TLV::TLVWriter;

namespace chip {
namespace app {

namespace {

/* The revision of the data model and the specification this device
 * follows, and the fixed capabilities it reports. */
constexpr uint16_t kDataModelRevision = 17;
constexpr uint32_t kSpecificationVersion = 0x01030000;
constexpr uint16_t kMaxPathsPerInvoke = 1;
constexpr uint16_t kCaseSessionsPerFabric = 3;
constexpr uint16_t kSubscriptionsPerFabric = 3;
constexpr uint16_t kFailSafeExpirySeconds = 60;
constexpr uint16_t kMaxCumulativeFailSafeSeconds = 900;

// A failed write is taken as a full buffer, hence ResourceExhausted; a provider that cannot give a
// number is reported as Failure by the callers instead.
Status ok(CHIP_ERROR err) { return err == CHIP_NO_ERROR ? Status::Success : Status::ResourceExhausted; }

Status put_uint(TLVWriter &w, uint64_t v) { return ok(w.Put(AnonymousTag(), v)); }

/* A provider's text; a provider that has none reads as an empty text. */
Status put_text(TLVWriter &w, CHIP_ERROR err, const char *text)
{
    // The argument that fills `text` is evaluated before this body runs, so a call such as
    // put_text(w, info->GetVendorName(text, 33), text) sees the filled buffer. After an error the
    // buffer is not looked at.
    return ok(w.PutString(AnonymousTag(), err == CHIP_NO_ERROR ? text : ""));
}

// Wraps whatever `items` writes in one anonymous array. `outer` keeps the enclosing container's
// type from StartContainer to EndContainer, so the two must stay paired. When `items` fails, the
// array is not closed, and the status tells the caller that the output is incomplete.
template <typename F> Status put_list(TLVWriter &w, F &&items)
{
    TLVType outer;
    if (w.StartContainer(AnonymousTag(), TLV::kTLVType_Array, outer) != CHIP_NO_ERROR) return Status::ResourceExhausted;
    if (items(w) != CHIP_NO_ERROR) return Status::ResourceExhausted;
    return ok(w.EndContainer(outer));
}

CHIP_ERROR no_items(TLVWriter &) { return CHIP_NO_ERROR; }

// The answers come from the generated tables, so they do not follow any run-time state. The caller
// must pass an endpoint that the tables define, because the list cases use the lookup result
// directly.
Status read_descriptor(const ConcreteAttributePath &path, TLVWriter &w)
{
    const EmberAfDefinedEndpoint *ep = emberAfFindEndpoint(path.mEndpointId);
    switch (path.mAttributeId) {
    case 0x0000:
        // ReturnErrorOnFailure leaves only the lambda, with the writer's error; put_list turns
        // that into a status. A device type becomes a structure with its id under tag 0 and its
        // version under tag 1.
        return put_list(w, [&](TLVWriter &lw) {
            for (uint8_t i = 0; i < ep->deviceTypeCount; i++) {
                TLVType s;
                ReturnErrorOnFailure(lw.StartContainer(AnonymousTag(), TLV::kTLVType_Structure, s));
                ReturnErrorOnFailure(lw.Put(ContextTag(0), (uint64_t)ep->deviceTypes[i].deviceId));
                ReturnErrorOnFailure(lw.Put(ContextTag(1), (uint64_t)ep->deviceTypes[i].deviceVersion));
                ReturnErrorOnFailure(lw.EndContainer(s));
            }
            return CHIP_NO_ERROR;
        });
    case 0x0001:
        return put_list(w, [&](TLVWriter &lw) {
            // Clusters without the server bit in their mask are skipped, so a table of three
            // clusters of which one lacks the bit gives two ids.
            for (uint8_t c = 0; c < ep->endpointType->clusterCount; c++)
                if (ep->endpointType->cluster[c].mask & CLUSTER_MASK_SERVER)
                    ReturnErrorOnFailure(lw.Put(AnonymousTag(), (uint64_t)ep->endpointType->cluster[c].clusterId));
            return CHIP_NO_ERROR;
        });
    case 0x0002: return put_list(w, no_items);
    case 0x0003:
        /* Endpoint 0 lists every other endpoint; the others have no
         * parts. */
        return put_list(w, [&](TLVWriter &lw) {
            if (path.mEndpointId != 0) return CHIP_NO_ERROR;
            const EmberAfGeneratedDataModel &model = emberAfGeneratedDataModel();
            for (uint16_t e = 0; e < model.endpointCount; e++)
                if (model.endpoints[e].endpoint != 0)
                    ReturnErrorOnFailure(lw.Put(AnonymousTag(), (uint64_t)model.endpoints[e].endpoint));
            return CHIP_NO_ERROR;
        });
    case 0xFFFC: return put_uint(w, 0);
    case 0xFFFD: return put_uint(w, 2);
    }
    return Status::UnsupportedAttribute;
}

// The fixed limits read as numbers. Ids without a case, the entry list among them, end as
// UnsupportedRead and not as UnsupportedAttribute, because the attribute exists but its value is
// not kept.
Status read_access_control(const ConcreteAttributePath &path, TLVWriter &w)
{
    switch (path.mAttributeId) {
    case 0x0002: return put_uint(w, 4);
    case 0x0003: return put_uint(w, 3);
    case 0x0004: return put_uint(w, 4);
    case 0xFFFD: return put_uint(w, 1);
    }
    return Status::UnsupportedRead;
}

Status read_basic_information(const ConcreteAttributePath &path, TLVWriter &w)
{
    DeviceLayer::DeviceInstanceInfoProvider *info = DeviceLayer::GetDeviceInstanceInfoProvider();
    DeviceLayer::ConfigurationManager &config = DeviceLayer::ConfigurationMgr();
    // Shared by the text cases and sized for the longest of them, the product URL with 257 bytes.
    // The sizes passed below count the terminator: 33 leaves room for 32 characters.
    char text[260] = {};
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    // Covers the ids 0x0001 to 0x000F except 0x0006, 0x0009 and 0x000A, which come from `config`.
    // With no provider, 0x0001 ends as Failure while 0x0012 can still be read. A new case that
    // uses `info` must be covered here, or it would call through a null pointer.
    bool needsInfo = path.mAttributeId <= 0x000F && path.mAttributeId != 0x0000 && path.mAttributeId != 0x0006 &&
        path.mAttributeId != 0x0009 && path.mAttributeId != 0x000A;
    if (needsInfo && info == nullptr) return Status::Failure;
    switch (path.mAttributeId) {
    case 0x0000: return put_uint(w, kDataModelRevision);
    case 0x0001: return put_text(w, info->GetVendorName(text, 33), text);
    // A number has no empty form as a text has, so a provider error becomes Failure instead of a
    // made-up value.
    case 0x0002: return info->GetVendorId(u16) == CHIP_NO_ERROR ? put_uint(w, u16) : Status::Failure;
    case 0x0003: return put_text(w, info->GetProductName(text, 33), text);
    case 0x0004: return info->GetProductId(u16) == CHIP_NO_ERROR ? put_uint(w, u16) : Status::Failure;
    case 0x0006: {
        size_t len = 0;
        // Three bytes take the two letters and the terminator. An error or a code of another
        // length reads as "XX", so a successful read gives two characters either way.
        CHIP_ERROR err = config.GetCountryCode(text, 3, len);
        if (err != CHIP_NO_ERROR || len != 2) return ok(w.PutString(AnonymousTag(), "XX"));
        return ok(w.PutString(AnonymousTag(), CharSpan(text, 2)));
    }
    case 0x0007: return info->GetHardwareVersion(u16) == CHIP_NO_ERROR ? put_uint(w, u16) : Status::Failure;
    case 0x0008: return put_text(w, info->GetHardwareVersionString(text, 65), text);
    case 0x0009: return config.GetSoftwareVersion(u32) == CHIP_NO_ERROR ? put_uint(w, u32) : Status::Failure;
    case 0x000A: return put_text(w, config.GetSoftwareVersionString(text, 65), text);
    case 0x000B: {
        uint8_t month = 0, day = 0;
        // The three numbers become one text of eight digits: 2024, 3 and 7 give "20240307", the
        // zero padding keeping each part in its place. An error reads as an empty text, as it does
        // for the other texts.
        if (info->GetManufacturingDate(u16, month, day) != CHIP_NO_ERROR) return put_text(w, CHIP_NO_ERROR, "");
        snprintf(text, sizeof(text), "%04u%02u%02u", (unsigned)u16, (unsigned)month, (unsigned)day);
        return put_text(w, CHIP_NO_ERROR, text);
    }
    case 0x000C: return put_text(w, info->GetPartNumber(text, 33), text);
    case 0x000D: return put_text(w, info->GetProductURL(text, 257), text);
    case 0x000E: return put_text(w, info->GetProductLabel(text, 65), text);
    case 0x000F: return put_text(w, info->GetSerialNumber(text, 33), text);
    case 0x0012: return put_text(w, config.GetUniqueId(text, 33), text);
    case 0x0013: {
        TLVType s;
        // The conditions run left to right and stop at the first error, so no field is written
        // into a structure that did not open.
        if (w.StartContainer(AnonymousTag(), TLV::kTLVType_Structure, s) != CHIP_NO_ERROR ||
            w.Put(ContextTag(0), (uint64_t)kCaseSessionsPerFabric) != CHIP_NO_ERROR ||
            w.Put(ContextTag(1), (uint64_t)kSubscriptionsPerFabric) != CHIP_NO_ERROR)
            return Status::ResourceExhausted;
        return ok(w.EndContainer(s));
    }
    case 0x0015: return put_uint(w, kSpecificationVersion);
    case 0x0016: return put_uint(w, kMaxPathsPerInvoke);
    }
    return Status::UnsupportedAttribute;
}

Status read_general_commissioning(const ConcreteAttributePath &path, TLVWriter &w)
{
    uint8_t location = 0;
    switch (path.mAttributeId) {
    case 0x0001: {
        TLVType s;
        if (w.StartContainer(AnonymousTag(), TLV::kTLVType_Structure, s) != CHIP_NO_ERROR ||
            w.Put(ContextTag(0), (uint64_t)kFailSafeExpirySeconds) != CHIP_NO_ERROR ||
            w.Put(ContextTag(1), (uint64_t)kMaxCumulativeFailSafeSeconds) != CHIP_NO_ERROR)
            return Status::ResourceExhausted;
        return ok(w.EndContainer(s));
    }
    case 0x0002:
        // The initial 0 of `location` is not reported when the configuration has no answer,
        // because the error returns Failure first.
        if (DeviceLayer::ConfigurationMgr().GetRegulatoryLocation(location) != CHIP_NO_ERROR) return Status::Failure;
        return put_uint(w, location);
    case 0x0003:
        if (DeviceLayer::ConfigurationMgr().GetLocationCapability(location) != CHIP_NO_ERROR) return Status::Failure;
        return put_uint(w, location);
    case 0x0004: return ok(w.PutBoolean(AnonymousTag(), true));
    }
    return Status::UnsupportedAttribute;
}

// Reboot count and up time are asked of the provider on each read. An error there gives Failure,
// since a 0 would look like a real count.
Status read_general_diagnostics(const ConcreteAttributePath &path, TLVWriter &w)
{
    DeviceLayer::DiagnosticDataProvider &diag = DeviceLayer::GetDiagnosticDataProvider();
    uint16_t reboots = 0;
    uint64_t up = 0;
    switch (path.mAttributeId) {
    case 0x0000:
        /* The network interfaces are not reported yet. */
        return put_list(w, no_items);
    case 0x0001: return diag.GetRebootCount(reboots) == CHIP_NO_ERROR ? put_uint(w, reboots) : Status::Failure;
    case 0x0002: return diag.GetUpTime(up) == CHIP_NO_ERROR ? put_uint(w, up) : Status::Failure;
    case 0x0008: return ok(w.PutBoolean(AnonymousTag(), false));
    case 0xFFFC: return put_uint(w, 0);
    case 0xFFFD: return put_uint(w, 2);
    }
    return Status::UnsupportedAttribute;
}

Status read_administrator_commissioning(const ConcreteAttributePath &path, TLVWriter &w)
{
    switch (path.mAttributeId) {
    case 0x0000:
        /* 0 not open; 2 a basic window (no enhanced windows here). */
        return put_uint(w, Server::GetInstance().GetCommissioningWindowManager().IsCommissioningWindowOpen() ? 2 : 0);
    case 0x0001:
    case 0x0002: return ok(w.PutNull(AnonymousTag()));
    }
    return Status::UnsupportedAttribute;
}

// `fabric`, the reader's own index, is used for 0x0005 alone; the other values describe the table
// as a whole.
Status read_operational_credentials(const ConcreteAttributePath &path, FabricIndex fabric, TLVWriter &w)
{
    FabricTable &fabrics = Server::GetInstance().GetFabricTable();
    switch (path.mAttributeId) {
    case 0x0001:
        return put_list(w, [&](TLVWriter &lw) {
            for (size_t i = 0; i < FabricTable::kMaxFabrics; i++) {
                const FabricInfo *f = fabrics.FabricAt(i);
                // The first null ends the list, so FabricAt must give the fabrics without gaps
                // from position 0. With two fabrics, FabricAt(2) is null and two structures are
                // written.
                if (f == nullptr) break;
                TLVType s;
                ReturnErrorOnFailure(lw.StartContainer(AnonymousTag(), TLV::kTLVType_Structure, s));
                ReturnErrorOnFailure(lw.PutBytes(ContextTag(1), f->rootPublicKey, sizeof(f->rootPublicKey)));
                ReturnErrorOnFailure(lw.Put(ContextTag(2), (uint64_t)f->vendorId));
                ReturnErrorOnFailure(lw.Put(ContextTag(3), f->fabricId));
                ReturnErrorOnFailure(lw.Put(ContextTag(4), f->nodeId));
                ReturnErrorOnFailure(lw.PutString(ContextTag(5), f->fabricLabel));
                ReturnErrorOnFailure(lw.Put(ContextTag(0xFE), (uint64_t)f->fabricIndex));
                ReturnErrorOnFailure(lw.EndContainer(s));
            }
            return CHIP_NO_ERROR;
        });
    case 0x0002: return put_uint(w, FabricTable::kMaxFabrics);
    case 0x0003: return put_uint(w, fabrics.FabricCount());
    case 0x0005: return put_uint(w, fabric);
    }
    /* NOCs and trusted roots: the table keeps no certificates. */
    return Status::UnsupportedRead;
}

// The two lists read as empty arrays and the two limits as 1; an id without a case is
// UnsupportedAttribute, unlike in read_access_control.
Status read_group_key_management(const ConcreteAttributePath &path, TLVWriter &w)
{
    switch (path.mAttributeId) {
    case 0x0000:
    case 0x0001: return put_list(w, no_items);
    case 0x0002:
    case 0x0003: return put_uint(w, 1);
    case 0xFFFC: return put_uint(w, 0);
    case 0xFFFD: return put_uint(w, 1);
    }
    return Status::UnsupportedAttribute;
}

} // namespace

// Chooses by cluster alone and leaves the attribute id to the cluster's own function. Only
// read_descriptor looks at the endpoint, so the other clusters answer alike on any endpoint. A
// cluster without a case gives UnsupportedRead, so marking an attribute of a new cluster as EXT in
// the tables needs a case here.
Status ReadExternalAttribute(const ConcreteAttributePath &path, FabricIndex fabric, TLVWriter &writer)
{
    switch (path.mClusterId) {
    case 0x001D: return read_descriptor(path, writer);
    case 0x001F: return read_access_control(path, writer);
    case 0x0028: return read_basic_information(path, writer);
    case 0x0030: return read_general_commissioning(path, writer);
    case 0x0033: return read_general_diagnostics(path, writer);
    case 0x003C: return read_administrator_commissioning(path, writer);
    case 0x003E: return read_operational_credentials(path, fabric, writer);
    case 0x003F: return read_group_key_management(path, writer);
    }
    return Status::UnsupportedRead;
}

Status WriteExternalAttribute(const ConcreteAttributePath &path, TLV::TLVReader &reader)
{
    /* Location: the two-letter country code of the configuration. */
    if (path.mClusterId == 0x0028 && path.mAttributeId == 0x0006) {
        // The checks run before the store is touched: a value that cannot be read as text gives
        // InvalidDataType, and "USA", with three characters, gives ConstraintError. The size goes
        // along to StoreCountryCode because a CharSpan promises no terminator.
        CharSpan code;
        if (reader.Get(code) != CHIP_NO_ERROR) return Status::InvalidDataType;
        if (code.size() != 2) return Status::ConstraintError;
        return DeviceLayer::ConfigurationMgr().StoreCountryCode(code.data(), code.size()) == CHIP_NO_ERROR
            ? Status::Success
            : Status::Failure;
    }
    /* Access control entries and group key maps are not kept. */
    return Status::UnsupportedWrite;
}

} // namespace app
} // namespace chip
