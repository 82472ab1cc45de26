#pragma once
/*
 * Moves values stored under an older layout to the current one, once, at
 * stack start-up; the number of the last applied migration is stored.
 */
#include <stdint.h>

namespace chip {
namespace DeviceLayer {
namespace Silabs {

class MigrationManager {
public:
    static MigrationManager &GetMigrationInstance();
    void applyMigrations();
    /* When `old` holds a value of that size: write it under `new`, then
     * delete `old`; any failure leaves `old` in place. */
    static void MigrateUint16(uint32_t oldKey, uint32_t newKey);
    static void MigrateUint32(uint32_t oldKey, uint32_t newKey);

private:
    MigrationManager() = default;
};

} // namespace Silabs
} // namespace DeviceLayer
} // namespace chip
