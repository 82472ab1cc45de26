#pragma once
/*
 * The SDK's provider of labels, locales and calendar types, over the
 * server's persistent storage. The application installs it; until then the
 * getter returns null.
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPPersistentStorageDelegate.h"
#include "lib/core/DataModelTypes.h"
#include "lib/support/Span.h"

namespace chip {
namespace app {
namespace Clusters {
namespace TimeFormatLocalization {
enum class CalendarTypeEnum : uint8_t {
    kBuddhist = 0,
    kChinese = 1,
    kCoptic = 2,
    kEthiopian = 3,
    kGregorian = 4,
};
} // namespace TimeFormatLocalization
} // namespace Clusters
} // namespace app

namespace DeviceLayer {

class DeviceInfoProvider {
public:
    /* A label of the Fixed Label and User Label clusters. */
    struct FixedLabelType {
        CharSpan label;
        CharSpan value;
    };
    using UserLabelType = FixedLabelType;
    using CalendarType = app::Clusters::TimeFormatLocalization::CalendarTypeEnum;

    template <typename T> class Iterator {
    public:
        virtual ~Iterator() = default;
        virtual size_t Count() = 0;
        virtual bool Next(T &item) = 0;
        virtual void Release() = 0;
    };

    using FixedLabelIterator = Iterator<FixedLabelType>;
    using UserLabelIterator = Iterator<UserLabelType>;
    using SupportedLocalesIterator = Iterator<CharSpan>;
    using SupportedCalendarTypesIterator = Iterator<CalendarType>;

    virtual ~DeviceInfoProvider() = default;
    void SetStorageDelegate(PersistentStorageDelegate *storage) { mStorage = storage; }

    virtual FixedLabelIterator *IterateFixedLabel(EndpointId endpoint) = 0;
    virtual UserLabelIterator *IterateUserLabel(EndpointId endpoint) = 0;
    virtual SupportedLocalesIterator *IterateSupportedLocales() = 0;
    virtual SupportedCalendarTypesIterator *IterateSupportedCalendarTypes() = 0;
    virtual CHIP_ERROR SetUserLabelAt(EndpointId endpoint, size_t index, const UserLabelType &userLabel) = 0;
    virtual CHIP_ERROR DeleteUserLabelAt(EndpointId endpoint, size_t index) = 0;
    virtual CHIP_ERROR SetUserLabelLength(EndpointId endpoint, size_t val) = 0;
    virtual CHIP_ERROR GetUserLabelLength(EndpointId endpoint, size_t &val) = 0;

protected:
    PersistentStorageDelegate *mStorage = nullptr;
};

void SetDeviceInfoProvider(DeviceInfoProvider *provider);
DeviceInfoProvider *GetDeviceInfoProvider();

} // namespace DeviceLayer
} // namespace chip
