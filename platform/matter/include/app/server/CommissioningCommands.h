#pragma once
/*
 * What the commissioning commands do to the server, one call per command,
 * for the General Commissioning and Operational Credentials command
 * callbacks. On the Matter thread (or with the stack lock held); each
 * returns 0x03 while the server is not running.
 */
#include "credentials/FabricTable.h"
#include "lib/core/CHIPError.h"
#include "lib/core/DataModelTypes.h"

namespace chip {
namespace app {
namespace Commissioning {

/* ArmFailSafe: arms or extends the fail-safe for `expiryLengthSeconds`; 0
 * expires it at once. */
CHIP_ERROR ArmFailSafe(uint16_t expiryLengthSeconds);

/* AddNOC: `fabric` becomes the pending fabric (its index in
 * `outFabricIndex`). 0x03 when the fail-safe is not armed or a fabric was
 * already added under it; 0x2F for a fabric id or node id of 0, a node id
 * outside the operational range or a root key that is not an uncompressed
 * point; 0x1A for a fabric the table already has (same root key and fabric
 * id); 0x0B when the table is full. */
CHIP_ERROR AddNOC(const FabricInfo &fabric, FabricIndex *outFabricIndex);

/* CommissioningComplete: commits the pending fabric, disarms the
 * fail-safe, closes the commissioning window and posts
 * kCommissioningComplete with the fabric's index. 0x03 when the fail-safe
 * is not armed or nothing was added under it. */
CHIP_ERROR CommissioningComplete();

/* RemoveFabric: FabricTable::Delete (0x2F for an unknown index). */
CHIP_ERROR RemoveFabric(FabricIndex fabricIndex);

} // namespace Commissioning
} // namespace app
} // namespace chip
