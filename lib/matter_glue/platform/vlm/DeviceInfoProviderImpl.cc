/* The device information provider. */
#include "DeviceInfoProviderImpl.h"

#include <stdio.h>
#include <string.h>

#include "lib/core/TLV.h"
#include "lib/support/CHIPMem.h"

namespace chip {
namespace DeviceLayer {

namespace {

constexpr size_t kLabelMax = 16;       /* characters */
// Two texts of 16 bytes fit: each takes a control, a tag and a length byte, so 19, and the
// structure's start and end add 2, giving 40.
constexpr size_t kLabelRecordMax = 42; /* encoded bytes */
const char *const kLocales[] = {"en-US", "zh-CN", "ru-RU"};
constexpr size_t kLocaleCount = sizeof(kLocales) / sizeof(kLocales[0]);

// The key of the row that holds an endpoint's label count. The endpoint is written in hex: 12
// gives "g/userlbl/c".
struct LengthKey {
    char text[24];
    explicit LengthKey(EndpointId endpoint) { snprintf(text, sizeof(text), "g/userlbl/%x", (unsigned)endpoint); }
};

// The key of one label: endpoint 1, index 10 gives "g/userlbl/1/a". The second slash keeps it
// apart from the count's key. The longest form, with 4 and 16 hex digits, fills the 32 bytes with
// its terminator.
struct LabelKey {
    char text[32];
    LabelKey(EndpointId endpoint, size_t index)
    {
        snprintf(text, sizeof(text), "g/userlbl/%x/%lx", (unsigned)endpoint, (unsigned long)index);
    }
};

// `out` must hold kLabelMax + 1 bytes. A longer text is cut to 16 bytes, which is fewer characters
// when it is not plain ASCII. The test on `n` keeps memcpy away from the pointer of an empty span,
// which may be null.
void copy_text(char *out, CharSpan in)
{
    size_t n = in.size() < kLabelMax ? in.size() : kLabelMax;
    if (n) memcpy(out, in.data(), n);
    out[n] = '\0';
}

// This device has no fixed labels, so the iteration is empty for every endpoint.
class FixedLabelIteratorImpl : public DeviceInfoProvider::FixedLabelIterator {
public:
    explicit FixedLabelIteratorImpl(EndpointId endpoint) : mEndpoint(endpoint) { }
    size_t Count() override { return 0; }
    bool Next(DeviceInfoProvider::FixedLabelType &) override { return false; }
    // The iterators are made with Platform::New, so each one frees itself with the matching
    // Delete. The caller must not touch an iterator after Release.
    void Release() override { Platform::Delete(this); }

private:
    EndpointId mEndpoint;
    size_t mIndex = 0;
    char mFixedLabelNameBuf[kLabelMax + 1] = {0};
    char mFixedLabelValueBuf[kLabelMax + 1] = {0};
};

class UserLabelIteratorImpl : public DeviceInfoProvider::UserLabelIterator {
public:
    UserLabelIteratorImpl(DeviceInfoProviderImpl &provider, EndpointId endpoint)
        : mProvider(provider), mEndpoint(endpoint)
    {
        // The count is read once, when the iterator is made; labels added later are not visited.
        // An endpoint with no stored count, or a failed read, gives an empty iteration.
        if (mProvider.GetUserLabelLength(mEndpoint, mTotal) != CHIP_NO_ERROR) mTotal = 0;
    }
    size_t Count() override { return mTotal; }
    bool Next(DeviceInfoProvider::UserLabelType &output) override
    {
        if (mIndex >= mTotal) return false;
        if (!mProvider.ReadUserLabel(mEndpoint, mIndex, mUserLabelNameBuf, mUserLabelValueBuf)) {
            mIndex = mTotal; /* the iteration ends at a damaged record */
            return false;
        }
        // The spans point into the iterator's own buffers: the next call to Next overwrites them
        // and Release frees them, so a caller that keeps a text must copy it.
        output.label = CharSpan(mUserLabelNameBuf, strlen(mUserLabelNameBuf));
        output.value = CharSpan(mUserLabelValueBuf, strlen(mUserLabelValueBuf));
        mIndex++;
        return true;
    }
    void Release() override { Platform::Delete(this); }

private:
    DeviceInfoProviderImpl &mProvider;
    EndpointId mEndpoint;
    size_t mIndex = 0;
    size_t mTotal = 0;
    char mUserLabelNameBuf[kLabelMax + 1] = {0};
    char mUserLabelValueBuf[kLabelMax + 1] = {0};
};

class SupportedLocalesIteratorImpl : public DeviceInfoProvider::SupportedLocalesIterator {
public:
    size_t Count() override { return kLocaleCount; }
    bool Next(CharSpan &output) override
    {
        if (mIndex >= kLocaleCount) return false;
        size_t n = strlen(kLocales[mIndex]);
        // Leaves room for the terminator that the next line copies along with the text.
        if (n >= sizeof(mActiveLocaleBuf)) return false;
        memcpy(mActiveLocaleBuf, kLocales[mIndex], n + 1);
        // Valid until the next call or Release, as the buffer belongs to the iterator.
        output = CharSpan(mActiveLocaleBuf, n);
        mIndex++;
        return true;
    }
    void Release() override { Platform::Delete(this); }

private:
    size_t mIndex = 0;
    char mActiveLocaleBuf[36] = {0};
};

// Yields Gregorian once and then ends.
class SupportedCalendarTypesIteratorImpl : public DeviceInfoProvider::SupportedCalendarTypesIterator {
public:
    size_t Count() override { return 1; }
    bool Next(DeviceInfoProvider::CalendarType &output) override
    {
        if (mIndex >= 1) return false;
        output = DeviceInfoProvider::CalendarType::kGregorian;
        mIndex++;
        return true;
    }
    void Release() override { Platform::Delete(this); }

private:
    size_t mIndex = 0;
};

} // namespace

DeviceInfoProvider::FixedLabelIterator *DeviceInfoProviderImpl::IterateFixedLabel(EndpointId endpoint)
{
    // The caller owns the iterator and gives it back with Release. The result is null when the
    // allocation fails; this holds for the other Iterate methods too.
    return Platform::New<FixedLabelIteratorImpl>(endpoint);
}

DeviceInfoProvider::UserLabelIterator *DeviceInfoProviderImpl::IterateUserLabel(EndpointId endpoint)
{
    // The iterator keeps a reference to this provider and reads the storage on every Next, so the
    // provider must outlive it.
    return Platform::New<UserLabelIteratorImpl>(*this, endpoint);
}

DeviceInfoProvider::SupportedLocalesIterator *DeviceInfoProviderImpl::IterateSupportedLocales()
{
    return Platform::New<SupportedLocalesIteratorImpl>();
}

DeviceInfoProvider::SupportedCalendarTypesIterator *DeviceInfoProviderImpl::IterateSupportedCalendarTypes()
{
    return Platform::New<SupportedCalendarTypesIteratorImpl>();
}

CHIP_ERROR DeviceInfoProviderImpl::SetUserLabelLength(EndpointId endpoint, size_t val)
{
    if (!mStorage) return CHIP_ERROR_INCORRECT_STATE;
    // Stored as four bytes, low byte first, whatever the size of size_t: 258 becomes 02 01 00 00.
    uint8_t le[4] = {(uint8_t)val, (uint8_t)(val >> 8), (uint8_t)(val >> 16), (uint8_t)(val >> 24)};
    return mStorage->SyncSetKeyValue(LengthKey(endpoint).text, le, sizeof(le));
}

CHIP_ERROR DeviceInfoProviderImpl::GetUserLabelLength(EndpointId endpoint, size_t &val)
{
    if (!mStorage) return CHIP_ERROR_INCORRECT_STATE;
    uint8_t le[4] = {0};
    // Carries the buffer's capacity in and the stored length out.
    uint16_t size = sizeof(le);
    CHIP_ERROR err = mStorage->SyncGetKeyValue(LengthKey(endpoint).text, le, size);
    if (err != CHIP_NO_ERROR) return err;
    val = (size_t)le[0] | (size_t)le[1] << 8 | (size_t)le[2] << 16 | (size_t)le[3] << 24;
    return CHIP_NO_ERROR;
}

CHIP_ERROR DeviceInfoProviderImpl::SetUserLabelAt(EndpointId endpoint, size_t index, const UserLabelType &userLabel)
{
    if (!mStorage) return CHIP_ERROR_INCORRECT_STATE;
    uint8_t buf[kLabelRecordMax];
    TLV::TLVWriter writer;
    writer.Init(buf, sizeof(buf));
    TLV::TLVType outer;
    // Each step runs only if the one before succeeded, and nothing is stored unless the whole
    // record was encoded. The structure and string headers take 8 of the 42 bytes, so label and
    // value may have 34 bytes together. A label of 20 with a value of 10 is stored, but
    // ReadUserLabel returns the label cut to 16.
    CHIP_ERROR err = writer.StartContainer(TLV::AnonymousTag(), TLV::kTLVType_Structure, outer);
    if (err == CHIP_NO_ERROR) err = writer.PutString(TLV::ContextTag(0), userLabel.label);
    if (err == CHIP_NO_ERROR) err = writer.PutString(TLV::ContextTag(1), userLabel.value);
    if (err == CHIP_NO_ERROR) err = writer.EndContainer(outer);
    if (err == CHIP_NO_ERROR) err = writer.Finalize();
    if (err != CHIP_NO_ERROR) return err;
    return mStorage->SyncSetKeyValue(LabelKey(endpoint, index).text, buf, (uint16_t)writer.GetLengthWritten());
}

CHIP_ERROR DeviceInfoProviderImpl::DeleteUserLabelAt(EndpointId endpoint, size_t index)
{
    if (!mStorage) return CHIP_ERROR_INCORRECT_STATE;
    // Removes only this record. The endpoint's count is a separate row, changed through
    // SetUserLabelLength.
    return mStorage->SyncDeleteKeyValue(LabelKey(endpoint, index).text);
}

// Both outputs need room for kLabelMax + 1 bytes and are written only when the whole record has
// been accepted.
bool DeviceInfoProviderImpl::ReadUserLabel(EndpointId endpoint, size_t index, char *label, char *value)
{
    if (!mStorage) return false;
    uint8_t buf[kLabelRecordMax];
    uint16_t size = sizeof(buf);
    if (mStorage->SyncGetKeyValue(LabelKey(endpoint, index).text, buf, size) != CHIP_NO_ERROR) return false;
    TLV::TLVReader reader;
    reader.Init(buf, size);
    TLV::TLVType outer;
    CharSpan l, v;
    if (reader.Next() != CHIP_NO_ERROR || reader.GetType() != TLV::kTLVType_Structure ||
        reader.GetTag() != TLV::AnonymousTag() || reader.EnterContainer(outer) != CHIP_NO_ERROR)
        return false;
    // The order is fixed as SetUserLabelAt writes it: tag 0 is the label, tag 1 the value, both
    // strings.
    if (reader.Next(TLV::ContextTag(0)) != CHIP_NO_ERROR || reader.GetType() != TLV::kTLVType_UTF8String ||
        reader.Get(l) != CHIP_NO_ERROR)
        return false;
    if (reader.Next(TLV::ContextTag(1)) != CHIP_NO_ERROR || reader.GetType() != TLV::kTLVType_UTF8String ||
        reader.Get(v) != CHIP_NO_ERROR)
        return false;
    // Anything after the value makes the record count as damaged.
    if (reader.Next() != CHIP_ERROR_END_OF_TLV || reader.ExitContainer(outer) != CHIP_NO_ERROR) return false;
    // `l` and `v` point into the local buffer, so the texts are copied out before it goes away.
    copy_text(label, l);
    copy_text(value, v);
    return true;
}

namespace VLM {
DeviceInfoProviderImpl &GetDeviceInfoProvider()
{
    // Built on the first call and shared by all callers. Until it has been given a storage,
    // setting, reading and deleting labels fail and the user label iteration is empty.
    static DeviceInfoProviderImpl provider;
    return provider;
}
} // namespace VLM

} // namespace DeviceLayer
} // namespace chip
