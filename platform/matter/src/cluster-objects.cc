/* Decoding of the commands' fields. */
#include "app-common/zap-generated/cluster-objects.h"

#include <initializer_list>

namespace chip {
namespace app {
namespace Clusters {

namespace {

using TLV::TLVReader;

// Reads an unsigned element at full width, then checks it against max, so the narrower overloads
// refuse a value that would otherwise be cut. For a uint8_t field, 300 is above 255 and fails,
// where a plain cast would have stored 44. v may already be overwritten on failure, which is why
// those callers pass a local.
CHIP_ERROR get(TLVReader &r, uint64_t &v, uint64_t max)
{
    ReturnErrorOnFailure(r.Get(v));
    return v <= max ? CHIP_NO_ERROR : CHIP_ERROR_INVALID_INTEGER_VALUE;
}

CHIP_ERROR get(TLVReader &r, uint8_t &out)
{
    uint64_t v = 0;
    ReturnErrorOnFailure(get(r, v, UINT8_MAX));
    // Reached only after the range check, so the cast loses nothing, and on any error out keeps
    // its former value.
    out = (uint8_t)v;
    return CHIP_NO_ERROR;
}

CHIP_ERROR get(TLVReader &r, uint16_t &out)
{
    uint64_t v = 0;
    ReturnErrorOnFailure(get(r, v, UINT16_MAX));
    out = (uint16_t)v;
    return CHIP_NO_ERROR;
}

CHIP_ERROR get(TLVReader &r, uint32_t &out)
{
    uint64_t v = 0;
    ReturnErrorOnFailure(get(r, v, UINT32_MAX));
    out = (uint32_t)v;
    return CHIP_NO_ERROR;
}

CHIP_ERROR get(TLVReader &r, uint64_t &out) { return r.Get(out); }
CHIP_ERROR get(TLVReader &r, bool &out) { return r.Get(out); }
// The span points into the buffer the reader walks and copies nothing, so a decoded command must
// not be used after that buffer is gone.
CHIP_ERROR get(TLVReader &r, CharSpan &out) { return r.Get(out); }
CHIP_ERROR get(TLVReader &r, ByteSpan &out) { return r.Get(out); }

// Handles a field that was sent. An absent optional field never gets here, because no FIELD
// matches its tag, and so the Optional is left untouched.
template <typename T> CHIP_ERROR get(TLVReader &r, Optional<T> &out)
{
    T v {};
    ReturnErrorOnFailure(get(r, v));
    out.SetValue(v);
    return CHIP_NO_ERROR;
}

/* Walks the fields structure the reader is on: `field(tag, reader)` for
 * each context-tagged element, whose result stops the walk on an error.
 * Every tag in `required` (a bit per tag) must have been seen. */
template <typename F> CHIP_ERROR decode_struct(TLVReader &reader, uint32_t required, F &&field)
{
    // Also catches a reader that stands on no element at all, which is how InvokeCommand's
    // unparsable fields end up as a decoding error.
    if (reader.GetType() != TLV::kTLVType_Structure) return CHIP_ERROR_WRONG_TLV_TYPE;
    TLV::TLVType outer;
    ReturnErrorOnFailure(reader.EnterContainer(outer));
    uint32_t seen = 0;
    CHIP_ERROR err;
    while ((err = reader.Next()) == CHIP_NO_ERROR) {
        // Elements without a context tag are passed over and do not fail the command.
        if (!reader.GetTag().IsContext()) continue;
        uint8_t tag = reader.GetTag().Number();
        // The callback sets known only for a tag it handles. Unknown tags therefore succeed, are
        // skipped by the following Next, and never count towards required.
        bool known = false;
        ReturnErrorOnFailure(field(tag, known));
        // The shift is defined only for tags below 32. A repeated tag sets the same bit again, and
        // for a FIELD the later value replaces the earlier one.
        if (known && tag < 32) seen |= 1u << tag;
    }
    // Running out of elements is the normal end of the loop; every other error means malformed
    // input and is passed up.
    if (err != CHIP_ERROR_END_OF_TLV) return err;
    ReturnErrorOnFailure(reader.ExitContainer(outer));
    // With required 29 (tags 0, 2, 3 and 4), seeing tags 0 to 4 gives 31, and 31 & 29 is 29, so it
    // passes. Without tag 3, seen is 23, and 23 & 29 is 21, so it fails.
    return (seen & required) == required ? CHIP_NO_ERROR : CHIP_ERROR_INVALID_TLV_ELEMENT;
}

/* One field: `tag` goes into `out`. */
#define FIELD(n, out)                                                                                                  \
    if (tag == (n)) {                                                                                                  \
        known = true;                                                                                                  \
        return get(reader, out);                                                                                       \
    }

// Expands to the whole body of a Decode method, which must name its parameter reader. The return
// inside FIELD leaves the lambda, not Decode, so the walk goes on with the next element. Since
// each FIELD is an if that returns, they are written side by side without commas. The void casts
// keep commands without fields free of unused-parameter warnings.
#define DECODE(required, ...)                                                                                          \
    return decode_struct(reader, required, [&](uint8_t tag, bool &known) -> CHIP_ERROR {                               \
        __VA_ARGS__;                                                                                                   \
        (void)tag;                                                                                                     \
        (void)known;                                                                                                   \
        return CHIP_NO_ERROR;                                                                                          \
    })

// Builds the mask that decode_struct compares with seen: bits({0, 2}) is 1 | 4, that is 5. Tags
// must be below 32, for the shift and because decode_struct records no higher ones.
constexpr uint32_t bits(std::initializer_list<uint8_t> tags)
{
    uint32_t b = 0;
    for (uint8_t t : tags) b |= 1u << t;
    return b;
}

} // namespace

namespace Identify::Commands {
CHIP_ERROR Identify::DecodableType::Decode(TLVReader &reader) { DECODE(bits({0}), FIELD(0, identifyTime)); }
CHIP_ERROR TriggerEffect::DecodableType::Decode(TLVReader &reader)
{
    // Only presence and width are checked here; which effects and variants are accepted is decided
    // in the Identify cluster's TriggerEffect callback.
    DECODE(bits({0, 1}), FIELD(0, effectIdentifier) FIELD(1, effectVariant));
}
} // namespace Identify::Commands

namespace Groups::Commands {
CHIP_ERROR AddGroup::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0, 1}), FIELD(0, groupID) FIELD(1, groupName));
}
CHIP_ERROR ViewGroup::DecodableType::Decode(TLVReader &reader) { DECODE(bits({0}), FIELD(0, groupID)); }
CHIP_ERROR GetGroupMembership::DecodableType::Decode(TLVReader &reader)
{
    // Reset first, so decoding into an object used before does not append to its old list. An
    // empty array is valid and leaves the count at 0.
    groupCount = 0;
    DECODE(
        bits({0}), if (tag == 0) {
            known = true;
            if (reader.GetType() != TLV::kTLVType_Array) return CHIP_ERROR_WRONG_TLV_TYPE;
            TLV::TLVType outer;
            ReturnErrorOnFailure(reader.EnterContainer(outer));
            CHIP_ERROR err;
            while ((err = reader.Next()) == CHIP_NO_ERROR) {
                // Tested before the store, so the index stays below kMaxGroups. A list of exactly
                // kMaxGroups entries passes; one more fails the whole command.
                if (groupCount == kMaxGroups) return CHIP_ERROR_NO_MEMORY;
                ReturnErrorOnFailure(get(reader, groupList[groupCount]));
                groupCount++;
            }
            if (err != CHIP_ERROR_END_OF_TLV) return err;
            // Leaving the array puts the reader back at the level of the fields structure, which
            // decode_struct needs to go on with its own loop.
            return reader.ExitContainer(outer);
        });
}
CHIP_ERROR RemoveGroup::DecodableType::Decode(TLVReader &reader) { DECODE(bits({0}), FIELD(0, groupID)); }
// With no fields the structure is still walked: anything but a well-formed structure fails, while
// extra fields are ignored.
CHIP_ERROR RemoveAllGroups::DecodableType::Decode(TLVReader &reader) { DECODE(0, ); }
CHIP_ERROR AddGroupIfIdentifying::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0, 1}), FIELD(0, groupID) FIELD(1, groupName));
}
} // namespace Groups::Commands

namespace OnOff::Commands {
CHIP_ERROR NoFields::Decode(TLVReader &reader) { DECODE(0, ); }
CHIP_ERROR OffWithEffect::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0, 1}), FIELD(0, effectIdentifier) FIELD(1, effectVariant));
}
CHIP_ERROR OnWithTimedOff::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0, 1, 2}), FIELD(0, onOffControl) FIELD(1, onTime) FIELD(2, offWaitTime));
}
} // namespace OnOff::Commands

namespace GeneralCommissioning::Commands {
CHIP_ERROR ArmFailSafe::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0, 1}), FIELD(0, expiryLengthSeconds) FIELD(1, breadcrumb));
}
CHIP_ERROR SetRegulatoryConfig::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0, 1, 2}), FIELD(0, newRegulatoryConfig) FIELD(1, countryCode) FIELD(2, breadcrumb));
}
CHIP_ERROR CommissioningComplete::DecodableType::Decode(TLVReader &reader) { DECODE(0, ); }
} // namespace GeneralCommissioning::Commands

namespace GeneralDiagnostics::Commands {
CHIP_ERROR TestEventTrigger::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0, 1}), FIELD(0, enableKey) FIELD(1, eventTrigger));
}
CHIP_ERROR TimeSnapshot::DecodableType::Decode(TLVReader &reader) { DECODE(0, ); }
} // namespace GeneralDiagnostics::Commands

namespace AdministratorCommissioning::Commands {
CHIP_ERROR OpenCommissioningWindow::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0, 1, 2, 3, 4}),
           FIELD(0, commissioningTimeout) FIELD(1, PAKEPasscodeVerifier) FIELD(2, discriminator) FIELD(3, iterations)
               FIELD(4, salt));
}
CHIP_ERROR RevokeCommissioning::DecodableType::Decode(TLVReader &reader) { DECODE(0, ); }
} // namespace AdministratorCommissioning::Commands

namespace OperationalCredentials::Commands {
CHIP_ERROR AttestationRequest::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0}), FIELD(0, attestationNonce));
}
CHIP_ERROR CertificateChainRequest::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0}), FIELD(0, certificateType));
}
CHIP_ERROR CSRRequest::DecodableType::Decode(TLVReader &reader)
{
    // Tag 1 is read when present but is not in the mask, so leaving it out is no error and the
    // member keeps the value it had.
    DECODE(bits({0}), FIELD(0, CSRNonce) FIELD(1, isForUpdateNOC));
}
CHIP_ERROR AddNOC::DecodableType::Decode(TLVReader &reader)
{
    // Tag 1, ICACValue, is the one field a sender may omit; the other four must be there.
    DECODE(bits({0, 2, 3, 4}),
           FIELD(0, NOCValue) FIELD(1, ICACValue) FIELD(2, IPKValue) FIELD(3, caseAdminSubject)
               FIELD(4, adminVendorId));
}
CHIP_ERROR UpdateNOC::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0}), FIELD(0, NOCValue) FIELD(1, ICACValue));
}
CHIP_ERROR UpdateFabricLabel::DecodableType::Decode(TLVReader &reader) { DECODE(bits({0}), FIELD(0, label)); }
CHIP_ERROR RemoveFabric::DecodableType::Decode(TLVReader &reader) { DECODE(bits({0}), FIELD(0, fabricIndex)); }
CHIP_ERROR AddTrustedRootCertificate::DecodableType::Decode(TLVReader &reader)
{
    DECODE(bits({0}), FIELD(0, rootCACertificate));
}
} // namespace OperationalCredentials::Commands

namespace GroupKeyManagement::Commands {
CHIP_ERROR KeySetWrite::DecodableType::Decode(TLVReader &reader)
{
    DECODE(
        bits({0}), if (tag == 0) {
            known = true;
            /* The key set structure: its id (tag 0) is required. */
            return decode_struct(reader, bits({0}), [&](uint8_t inner, bool &innerKnown) -> CHIP_ERROR {
                // Other members of the key set are skipped without being decoded, and their
                // absence goes unnoticed too.
                if (inner != 0) return CHIP_NO_ERROR;
                innerKnown = true;
                return get(reader, groupKeySetID);
            });
        });
}
CHIP_ERROR KeySetRead::DecodableType::Decode(TLVReader &reader) { DECODE(bits({0}), FIELD(0, groupKeySetID)); }
CHIP_ERROR KeySetRemove::DecodableType::Decode(TLVReader &reader) { DECODE(bits({0}), FIELD(0, groupKeySetID)); }
CHIP_ERROR KeySetReadAllIndices::DecodableType::Decode(TLVReader &reader) { DECODE(0, ); }
} // namespace GroupKeyManagement::Commands

} // namespace Clusters
} // namespace app
} // namespace chip
