#pragma once
/* The access privileges a subject holds and an operation requires. */
#include <stdint.h>

namespace chip {
namespace Access {

enum class Privilege : uint8_t {
    kView = 1,
    kProxyView = 2,
    kOperate = 4,
    kManage = 8,
    kAdminister = 16,
};

/* Whether a subject holding `subject` may do what needs `required`:
 * Administer covers everything, Manage covers Operate and View, Operate
 * covers View, ProxyView covers View. */
bool PrivilegeGrants(Privilege subject, Privilege required);

} // namespace Access
} // namespace chip
