/* The access check over the data model's privilege table. */
#include "access/Privilege.h"
#include "app/util/af-types.h"
#include "matter_im_testing.h"

namespace chip {
namespace Access {

// The privileges are not a plain ladder: kProxyView is a side branch that covers only itself and
// kView, and no other privilege but kAdminister grants it. A kManage subject passes for kOperate
// but fails for kProxyView, so comparing enum values cannot replace the switch. A value outside
// the cases is denied.
bool PrivilegeGrants(Privilege subject, Privilege required)
{
    switch (subject) {
    case Privilege::kAdminister: return true;
    case Privilege::kManage:
        return required == Privilege::kManage || required == Privilege::kOperate || required == Privilege::kView;
    case Privilege::kOperate: return required == Privilege::kOperate || required == Privilege::kView;
    case Privilege::kProxyView: return required == Privilege::kProxyView || required == Privilege::kView;
    case Privilege::kView: return required == Privilege::kView;
    }
    return false;
}

} // namespace Access

namespace Testing {

// An override in the operation's table decides; without one, reads of attributes and events need
// kView, writes and commands kOperate.
Access::Privilege RequiredPrivilege(Operation operation, ClusterId cluster, uint32_t item)
{
    const EmberAfGeneratedDataModel &model = emberAfGeneratedDataModel();
    const EmberAfAccessOverrides *table = nullptr;
    Access::Privilege fallback = Access::Privilege::kView;
    switch (operation) {
    case Operation::kReadAttribute: table = &model.readAttribute; break;
    case Operation::kWriteAttribute:
        table = &model.writeAttribute;
        fallback = Access::Privilege::kOperate;
        break;
    case Operation::kInvokeCommand:
        table = &model.invokeCommand;
        fallback = Access::Privilege::kOperate;
        break;
    case Operation::kReadEvent: table = &model.readEvent; break;
    }
    // The first entry that matches both cluster and item wins, so a duplicate further down has no
    // effect.
    for (size_t i = 0; i < table->count; i++)
        if (table->entries[i].clusterId == cluster && table->entries[i].itemId == item)
            return table->entries[i].privilege;
    return fallback;
}

} // namespace Testing
} // namespace chip
