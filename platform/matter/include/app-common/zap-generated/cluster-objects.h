#pragma once
/*
 * The clusters this device serves: their ids, and each accepted command's
 * fields as decoded from the command's TLV structure (context tags in
 * field order; unknown tags are skipped, a missing required field or a
 * field of the wrong type fails the decoding). Text and byte fields point
 * into the command's buffer: they live as long as the command is handled.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/core/DataModelTypes.h"
#include "lib/core/Optional.h"
#include "lib/core/TLV.h"
#include "lib/support/Span.h"

namespace chip {
namespace app {
namespace Clusters {

namespace Identify {
constexpr ClusterId Id = 0x0003;
namespace Commands {
namespace Identify {
constexpr CommandId Id = 0x00;
struct DecodableType {
    uint16_t identifyTime = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace Identify
namespace TriggerEffect {
constexpr CommandId Id = 0x40;
struct DecodableType {
    uint8_t effectIdentifier = 0;
    uint8_t effectVariant = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace TriggerEffect
} // namespace Commands
} // namespace Identify

namespace Groups {
constexpr ClusterId Id = 0x0004;
namespace Commands {
namespace AddGroup {
constexpr CommandId Id = 0x00;
struct DecodableType {
    uint16_t groupID = 0;
    CharSpan groupName;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace AddGroup
namespace ViewGroup {
constexpr CommandId Id = 0x01;
struct DecodableType {
    uint16_t groupID = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace ViewGroup
namespace GetGroupMembership {
constexpr CommandId Id = 0x02;
struct DecodableType {
    static constexpr size_t kMaxGroups = 8;
    uint16_t groupList[kMaxGroups] = {};
    size_t groupCount = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace GetGroupMembership
namespace RemoveGroup {
constexpr CommandId Id = 0x03;
struct DecodableType {
    uint16_t groupID = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace RemoveGroup
namespace RemoveAllGroups {
constexpr CommandId Id = 0x04;
struct DecodableType {
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace RemoveAllGroups
namespace AddGroupIfIdentifying {
constexpr CommandId Id = 0x05;
struct DecodableType {
    uint16_t groupID = 0;
    CharSpan groupName;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace AddGroupIfIdentifying
} // namespace Commands
} // namespace Groups

namespace OnOff {
constexpr ClusterId Id = 0x0006;
namespace Commands {
/* Off, On and Toggle are declared with the On/Off server. */
struct NoFields {
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
namespace Off {
using DecodableType = NoFields;
}
namespace On {
using DecodableType = NoFields;
}
namespace Toggle {
using DecodableType = NoFields;
}
namespace OffWithEffect {
constexpr CommandId Id = 0x40;
struct DecodableType {
    uint8_t effectIdentifier = 0;
    uint8_t effectVariant = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace OffWithEffect
namespace OnWithRecallGlobalScene {
constexpr CommandId Id = 0x41;
using DecodableType = NoFields;
} // namespace OnWithRecallGlobalScene
namespace OnWithTimedOff {
constexpr CommandId Id = 0x42;
struct DecodableType {
    uint8_t onOffControl = 0;
    uint16_t onTime = 0;
    uint16_t offWaitTime = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace OnWithTimedOff
} // namespace Commands
} // namespace OnOff

namespace Descriptor {
constexpr ClusterId Id = 0x001D;
}
namespace AccessControl {
constexpr ClusterId Id = 0x001F;
}
namespace BasicInformation {
constexpr ClusterId Id = 0x0028;
}

namespace GeneralCommissioning {
constexpr ClusterId Id = 0x0030;
namespace Commands {
namespace ArmFailSafe {
constexpr CommandId Id = 0x00;
struct DecodableType {
    uint16_t expiryLengthSeconds = 0;
    uint64_t breadcrumb = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace ArmFailSafe
namespace ArmFailSafeResponse {
constexpr CommandId Id = 0x01;
}
namespace SetRegulatoryConfig {
constexpr CommandId Id = 0x02;
struct DecodableType {
    uint8_t newRegulatoryConfig = 0;
    CharSpan countryCode;
    uint64_t breadcrumb = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace SetRegulatoryConfig
namespace SetRegulatoryConfigResponse {
constexpr CommandId Id = 0x03;
}
namespace CommissioningComplete {
constexpr CommandId Id = 0x04;
struct DecodableType {
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace CommissioningComplete
namespace CommissioningCompleteResponse {
constexpr CommandId Id = 0x05;
}
} // namespace Commands
} // namespace GeneralCommissioning

namespace GeneralDiagnostics {
constexpr ClusterId Id = 0x0033;
namespace Commands {
namespace TestEventTrigger {
constexpr CommandId Id = 0x00;
struct DecodableType {
    ByteSpan enableKey;
    uint64_t eventTrigger = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace TestEventTrigger
namespace TimeSnapshot {
constexpr CommandId Id = 0x01;
struct DecodableType {
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace TimeSnapshot
namespace TimeSnapshotResponse {
constexpr CommandId Id = 0x02;
}
} // namespace Commands
} // namespace GeneralDiagnostics

namespace AdministratorCommissioning {
constexpr ClusterId Id = 0x003C;
namespace Commands {
namespace OpenCommissioningWindow {
constexpr CommandId Id = 0x00;
struct DecodableType {
    uint16_t commissioningTimeout = 0;
    ByteSpan PAKEPasscodeVerifier;
    uint16_t discriminator = 0;
    uint32_t iterations = 0;
    ByteSpan salt;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace OpenCommissioningWindow
namespace RevokeCommissioning {
constexpr CommandId Id = 0x02;
struct DecodableType {
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace RevokeCommissioning
} // namespace Commands
} // namespace AdministratorCommissioning

namespace OperationalCredentials {
constexpr ClusterId Id = 0x003E;
namespace Commands {
namespace AttestationRequest {
constexpr CommandId Id = 0x00;
struct DecodableType {
    ByteSpan attestationNonce;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace AttestationRequest
namespace CertificateChainRequest {
constexpr CommandId Id = 0x02;
struct DecodableType {
    uint8_t certificateType = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace CertificateChainRequest
namespace CSRRequest {
constexpr CommandId Id = 0x04;
struct DecodableType {
    ByteSpan CSRNonce;
    Optional<bool> isForUpdateNOC;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace CSRRequest
namespace AddNOC {
constexpr CommandId Id = 0x06;
struct DecodableType {
    ByteSpan NOCValue;
    Optional<ByteSpan> ICACValue;
    ByteSpan IPKValue;
    uint64_t caseAdminSubject = 0;
    uint16_t adminVendorId = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace AddNOC
namespace UpdateNOC {
constexpr CommandId Id = 0x07;
struct DecodableType {
    ByteSpan NOCValue;
    Optional<ByteSpan> ICACValue;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace UpdateNOC
namespace UpdateFabricLabel {
constexpr CommandId Id = 0x09;
struct DecodableType {
    CharSpan label;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace UpdateFabricLabel
namespace RemoveFabric {
constexpr CommandId Id = 0x0A;
struct DecodableType {
    FabricIndex fabricIndex = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace RemoveFabric
namespace AddTrustedRootCertificate {
constexpr CommandId Id = 0x0B;
struct DecodableType {
    ByteSpan rootCACertificate;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace AddTrustedRootCertificate
} // namespace Commands
} // namespace OperationalCredentials

namespace GroupKeyManagement {
constexpr ClusterId Id = 0x003F;
namespace Commands {
namespace KeySetWrite {
constexpr CommandId Id = 0x00;
struct DecodableType {
    /* The key set's id, from the group key set structure (tag 0). */
    uint16_t groupKeySetID = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace KeySetWrite
namespace KeySetRead {
constexpr CommandId Id = 0x01;
struct DecodableType {
    uint16_t groupKeySetID = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace KeySetRead
namespace KeySetRemove {
constexpr CommandId Id = 0x03;
struct DecodableType {
    uint16_t groupKeySetID = 0;
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace KeySetRemove
namespace KeySetReadAllIndices {
constexpr CommandId Id = 0x04;
struct DecodableType {
    CHIP_ERROR Decode(TLV::TLVReader &reader);
};
} // namespace KeySetReadAllIndices
} // namespace Commands
} // namespace GroupKeyManagement

} // namespace Clusters
} // namespace app
} // namespace chip
