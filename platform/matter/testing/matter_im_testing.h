#pragma once
/*
 * Test-only entry points of the Matter server: what a client (a test, the
 * simulated commissioner) does through the interaction model, without its
 * wire encoding or secure sessions, and what the stand-in's cluster
 * callbacks recorded. Call them on the Matter thread (or with the stack
 * lock held). Firmware code never includes this header.
 */
#include <stddef.h>
#include <stdint.h>

#include "access/Privilege.h"
#include "app/ConcreteAttributePath.h"
#include "lib/core/DataModelTypes.h"
#include "protocols/interaction_model/StatusCode.h"

namespace chip {
namespace Testing {

/* Sees every attribute change the attribute storage makes, just before
 * MatterPostAttributeChangeCallback and with the same arguments; null
 * stops it. */
using AttributeChangeObserver = void (*)(const app::ConcreteAttributePath &path, uint8_t type, uint16_t size,
                                         uint8_t *value);
void SetAttributeChangeObserver(AttributeChangeObserver observer);

/* Who asks: the accessing fabric and the privilege its access control
 * grants the subject on the path. */
struct Caller {
    FabricIndex fabricIndex = 1;
    Access::Privilege privilege = Access::Privilege::kAdminister;
};

/* What a command was answered with: a status, or a response command with
 * its fields (one TLV structure). */
struct InvokeResult {
    bool hasStatus = false;
    Protocols::InteractionModel::Status status = Protocols::InteractionModel::Status::Success;
    bool hasResponse = false;
    CommandId responseId = 0;
    uint8_t response[256] = {};
    size_t responseLength = 0;
};

/* Invokes a command with its fields (`fields`: one TLV element, normally a
 * structure; empty: no fields element at all) after the access check. */
InvokeResult InvokeCommand(const app::ConcreteCommandPath &path, const uint8_t *fields, size_t fieldsLength,
                           const Caller &caller = Caller());

/* Reads an attribute after the access check: its value as one anonymous
 * TLV element in `out`. */
Protocols::InteractionModel::Status ReadAttribute(const app::ConcreteAttributePath &path, uint8_t *out, size_t outSize,
                                                  size_t &outLength, const Caller &caller = Caller());

/* Writes an attribute (the value as one TLV element) after the access
 * check. */
Protocols::InteractionModel::Status WriteAttribute(const app::ConcreteAttributePath &path, const uint8_t *value,
                                                   size_t valueLength, const Caller &caller = Caller());

/* The privilege the data model requires for an operation on a path. */
enum class Operation { kReadAttribute, kWriteAttribute, kInvokeCommand, kReadEvent };
Access::Privilege RequiredPrivilege(Operation operation, ClusterId cluster, uint32_t item);

/* The commands the stand-in's callbacks of Groups, Group Key Management,
 * Operational Credentials, Administrator Commissioning, General
 * Diagnostics and General Commissioning took, oldest first (the last 16). */
struct RecordedCommand {
    EndpointId endpoint;
    ClusterId cluster;
    CommandId command;
    FabricIndex fabricIndex;
};
size_t RecordedCommandCount();
const RecordedCommand &RecordedCommandAt(size_t index);
void ClearRecordedCommands();

} // namespace Testing
} // namespace chip
