#pragma once
/* The attribute-access code: the values of EXT attributes, computed from
 * the server's state and the platform's providers. */
#include "app/ConcreteAttributePath.h"
#include "lib/core/DataModelTypes.h"
#include "lib/core/TLV.h"
#include "protocols/interaction_model/StatusCode.h"

namespace chip {
namespace app {

/* Writes the value as one anonymous element; UnsupportedRead for what the
 * server does not keep. `fabric` is the reader's accessing fabric. */
Protocols::InteractionModel::Status ReadExternalAttribute(const ConcreteAttributePath &path, FabricIndex fabric,
                                                          TLV::TLVWriter &writer);
/* The reader is on the value. */
Protocols::InteractionModel::Status WriteExternalAttribute(const ConcreteAttributePath &path, TLV::TLVReader &reader);

} // namespace app
} // namespace chip
