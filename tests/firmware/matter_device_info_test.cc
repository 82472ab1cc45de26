/* The device information provider over the server's persistent storage
 * (the Matter key-value store): user labels per endpoint in index order, a
 * damaged record ending the iteration, long texts cut to 16 characters, the
 * three locales, the Gregorian calendar, no fixed labels. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DeviceInfoProviderImpl.h"
#include "firmware_test.h"
#include "lib/core/CHIPPersistentStorageDelegate.h"
#include "lib/core/TLV.h"
#include "matter_test.h"

using namespace chip;
using namespace chip::DeviceLayer;

namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;

// Runs body on the Matter thread once the stack is up, giving it the provider with its storage
// already attached. A failed ASSERT inside body returns from that lambda only, so the wrapper
// still runs to its end.
void on_stack(const std::function<void(DeviceInfoProviderImpl &, PersistentStorageDelegate &)> &body)
{
    fwtest::run_body(
        [&] {
            mattertest::start_stack();
            mattertest::on_matter([&] {
                // Static because the provider is handed a pointer to it and outlives this lambda;
                // a local would leave that pointer dangling.
                static KvsPersistentStorageDelegate storage;
                DeviceInfoProviderImpl &p = VLM::GetDeviceInfoProvider();
                p.SetStorageDelegate(&storage);
                body(p, storage);
            });
        },
        20000);
}

// Drains one iterator into owned strings. count takes what the iterator reports before the first
// Next, so a test can compare it with the entries actually read; it stays untouched if no iterator
// is returned.
Labels user_labels(DeviceInfoProviderImpl &p, EndpointId endpoint, size_t *count)
{
    Labels out;
    DeviceInfoProvider::UserLabelIterator *it = p.IterateUserLabel(endpoint);
    // ASSERT_NE needs a function returning void, hence EXPECT_NE followed by an explicit return.
    EXPECT_NE(it, nullptr);
    if (!it) return out;
    *count = it->Count();
    DeviceInfoProvider::UserLabelType l;
    while (it->Next(l))
        out.emplace_back(std::string(l.label.data(), l.label.size()), std::string(l.value.data(), l.value.size()));
    // The spans in l own no characters, so the texts are copied out before the iterator is given
    // back, and it is not used afterwards.
    it->Release();
    return out;
}

// The spans borrow the caller's characters without the terminator: "floor" and "2" give lengths 5
// and 1. The string literals passed here outlive every use.
DeviceInfoProvider::UserLabelType label(const char *l, const char *v)
{
    return {CharSpan(l, strlen(l)), CharSpan(v, strlen(v))};
}

TEST(MatterDeviceInfo, UserLabelsInIndexOrderAndADamagedRecordEndsThem)
{
    on_stack([](DeviceInfoProviderImpl &p, PersistentStorageDelegate &storage) {
        // Starts at a value no endpoint here has, so the 0 below shows that the count was really
        // written.
        size_t count = 99;
        EXPECT_TRUE(user_labels(p, 1, &count).empty());
        EXPECT_EQ(count, 0u);
        ASSERT_EQ(p.SetUserLabelAt(1, 0, label("room", "kitchen")), CHIP_NO_ERROR);
        ASSERT_EQ(p.SetUserLabelAt(1, 1, label("floor", "2")), CHIP_NO_ERROR);
        // An empty name is a label like any other and must not be taken for the end of the list.
        ASSERT_EQ(p.SetUserLabelAt(1, 2, label("", "empty name")), CHIP_NO_ERROR);
        ASSERT_EQ(p.SetUserLabelLength(1, 3), CHIP_NO_ERROR);
        EXPECT_EQ(user_labels(p, 1, &count), (Labels {{"room", "kitchen"}, {"floor", "2"}, {"", "empty name"}}));
        EXPECT_EQ(count, 3u);
        /* Another endpoint has none of them. */
        EXPECT_TRUE(user_labels(p, 2, &count).empty());
        /* Texts too long for a 42-byte record are refused. */
        EXPECT_NE(p.SetUserLabelAt(1, 3, label("0123456789abcdef", "0123456789abcdef0123")), CHIP_NO_ERROR);

        const uint8_t damaged[] = {0x15, 0x2C, 0x00, 0x02, 'a'};
        // Goes straight to the storage, replacing the "floor" record: the key ends in the
        // endpoint, then the index.
        ASSERT_EQ(storage.SyncSetKeyValue("g/userlbl/1/1", damaged, sizeof(damaged)), CHIP_NO_ERROR);
        // The record at index 2 is still intact but lies behind the damaged one, so it is not
        // reached.
        EXPECT_EQ(user_labels(p, 1, &count), (Labels {{"room", "kitchen"}}));
        // With index 0 gone the iteration stops at once; it does not skip ahead to later records.
        ASSERT_EQ(p.DeleteUserLabelAt(1, 0), CHIP_NO_ERROR);
        EXPECT_TRUE(user_labels(p, 1, &count).empty());
    });
}

TEST(MatterDeviceInfo, LongTextsStoredElsewhereReadAsTheirFirstSixteen)
{
    on_stack([](DeviceInfoProviderImpl &p, PersistentStorageDelegate &storage) {
        uint8_t buf[64];
        TLV::TLVWriter w;
        w.Init(buf, sizeof(buf));
        TLV::TLVType outer;
        ASSERT_EQ(w.StartContainer(TLV::AnonymousTag(), TLV::kTLVType_Structure, outer), CHIP_NO_ERROR);
        // Tag 0 carries the label and tag 1 the value. With 20 and 1 characters the whole
        // structure takes 29 bytes, within the 42 of a record, so only the limit on the text's
        // length comes into play.
        ASSERT_EQ(w.PutString(TLV::ContextTag(0), "abcdefghijklmnopqrst"), CHIP_NO_ERROR);
        ASSERT_EQ(w.PutString(TLV::ContextTag(1), "v"), CHIP_NO_ERROR);
        // The structure must be closed before the written length is taken, or the stored record
        // would lack its end.
        ASSERT_EQ(w.EndContainer(outer), CHIP_NO_ERROR);
        ASSERT_EQ(storage.SyncSetKeyValue("g/userlbl/5/0", buf, (uint16_t)w.GetLengthWritten()), CHIP_NO_ERROR);
        // The write above fills a single record's key, so the endpoint's number of labels is set
        // separately.
        ASSERT_EQ(p.SetUserLabelLength(5, 1), CHIP_NO_ERROR);
        size_t count = 0;
        // The 16th letter is p, so q to t are dropped, while the short value comes back whole.
        EXPECT_EQ(user_labels(p, 5, &count), (Labels {{"abcdefghijklmnop", "v"}}));
    });
}

TEST(MatterDeviceInfo, LocalesCalendarAndFixedLabels)
{
    on_stack([](DeviceInfoProviderImpl &p, PersistentStorageDelegate &) {
        DeviceInfoProvider::SupportedLocalesIterator *locales = p.IterateSupportedLocales();
        ASSERT_NE(locales, nullptr);
        EXPECT_EQ(locales->Count(), 3u);
        std::vector<std::string> seen;
        CharSpan s;
        while (locales->Next(s)) seen.emplace_back(s.data(), s.size());
        locales->Release();
        EXPECT_EQ(seen, (std::vector<std::string> {"en-US", "zh-CN", "ru-RU"}));

        DeviceInfoProvider::SupportedCalendarTypesIterator *cal = p.IterateSupportedCalendarTypes();
        ASSERT_NE(cal, nullptr);
        EXPECT_EQ(cal->Count(), 1u);
        DeviceInfoProvider::CalendarType t;
        EXPECT_TRUE(cal->Next(t));
        EXPECT_EQ(t, DeviceInfoProvider::CalendarType::kGregorian);
        // A single entry: the second Next must report the end, in agreement with the count of 1.
        EXPECT_FALSE(cal->Next(t));
        cal->Release();

        DeviceInfoProvider::FixedLabelIterator *fixed = p.IterateFixedLabel(0);
        // Having no fixed labels still means a real iterator, one that is empty and has to be
        // released, rather than a null pointer.
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->Count(), 0u);
        DeviceInfoProvider::FixedLabelType f;
        EXPECT_FALSE(fixed->Next(f));
        fixed->Release();
    });
}

} // namespace
