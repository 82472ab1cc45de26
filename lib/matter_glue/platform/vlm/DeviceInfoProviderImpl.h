#pragma once
/* Labels, locales and calendar types for the SDK: no fixed labels, user
 * labels per endpoint in the server's persistent storage, three locales,
 * the Gregorian calendar. */
#include "platform/DeviceInfoProvider.h"

namespace chip {
namespace DeviceLayer {

class DeviceInfoProviderImpl : public DeviceInfoProvider {
public:
    FixedLabelIterator *IterateFixedLabel(EndpointId endpoint) override;
    UserLabelIterator *IterateUserLabel(EndpointId endpoint) override;
    SupportedLocalesIterator *IterateSupportedLocales() override;
    SupportedCalendarTypesIterator *IterateSupportedCalendarTypes() override;
    CHIP_ERROR SetUserLabelAt(EndpointId endpoint, size_t index, const UserLabelType &userLabel) override;
    CHIP_ERROR DeleteUserLabelAt(EndpointId endpoint, size_t index) override;
    CHIP_ERROR SetUserLabelLength(EndpointId endpoint, size_t val) override;
    CHIP_ERROR GetUserLabelLength(EndpointId endpoint, size_t &val) override;

    /* A stored label into the iterator's buffers; false when it cannot be
     * read or decoded. */
    bool ReadUserLabel(EndpointId endpoint, size_t index, char *label, char *value);
};

namespace VLM {
DeviceInfoProviderImpl &GetDeviceInfoProvider();
} // namespace VLM

} // namespace DeviceLayer
} // namespace chip
