#pragma once
/*
 * What a command's handler answers through: a status, or a response
 * command with its fields. The interaction model supplies one per received
 * command.
 */
#include <stddef.h>
#include <stdint.h>

#include "app/ConcreteAttributePath.h"
#include "lib/core/CHIPError.h"
#include "lib/core/DataModelTypes.h"
#include "lib/core/TLV.h"
#include "protocols/interaction_model/StatusCode.h"

namespace chip {
namespace app {

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    virtual void AddStatus(const ConcreteCommandPath &path, Protocols::InteractionModel::Status status,
                           const char *context = nullptr) = 0;
    /* A response command `responseId`; `fields` is its TLV structure. */
    virtual CHIP_ERROR AddResponseData(const ConcreteCommandPath &path, CommandId responseId, const uint8_t *fields,
                                       size_t fieldsLength) = 0;
    /* The fabric of the session the command came on (0: none). */
    virtual FabricIndex GetAccessingFabricIndex() const = 0;

    /* A response whose fields `encode(TLVWriter&)` writes inside the
     * response's structure. */
    template <typename Encoder>
    CHIP_ERROR AddResponse(const ConcreteCommandPath &path, CommandId responseId, const Encoder &encode)
    {
        uint8_t buf[kResponseMax];
        TLV::TLVWriter writer;
        writer.Init(buf, sizeof(buf));
        TLV::TLVType outer;
        ReturnErrorOnFailure(writer.StartContainer(TLV::AnonymousTag(), TLV::kTLVType_Structure, outer));
        ReturnErrorOnFailure(encode(writer));
        ReturnErrorOnFailure(writer.EndContainer(outer));
        ReturnErrorOnFailure(writer.Finalize());
        return AddResponseData(path, responseId, buf, writer.GetLengthWritten());
    }

    static constexpr size_t kResponseMax = 256;
};

/* Routes a command that no registered handler took to its cluster's
 * server; defined by the generated configuration. `reader` is positioned on
 * the command's fields. */
void DispatchSingleClusterCommand(const ConcreteCommandPath &path, TLV::TLVReader &reader, CommandHandler *handler);

} // namespace app
} // namespace chip
