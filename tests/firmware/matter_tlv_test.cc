/* The SDK stand-in's TLV writer and reader: the encoding of a user label's
 * record, integers of every width, containers skipped or entered, and
 * damaged encodings read as errors. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware_test.h"
#include "lib/core/TLV.h"

using namespace chip;
using namespace chip::TLV;

namespace {

using Bytes = std::vector<uint8_t>;

// Results are copied into locals outside the lambda and compared after run_body returns. The
// expected 19 bytes are 0x15 to open an anonymous structure, two members and 0x18 to close it.
// Each member is 0x2C (context tag, UTF-8 string with a one-byte length), the tag number, the
// length and the characters, so "room" takes 3 + 4 bytes and "kitchen" 3 + 7.
TEST(MatterTlv, UserLabelRecordRoundTrip)
{
    Bytes encoded;
    std::string label, value;
    CHIP_ERROR small;
    fwtest::run_body([&] {
        uint8_t buf[64];
        TLVWriter w;
        w.Init(buf, sizeof(buf));
        TLVType outer;
        EXPECT_EQ(w.StartContainer(AnonymousTag(), kTLVType_Structure, outer), CHIP_NO_ERROR);
        EXPECT_EQ(w.PutString(ContextTag(0), "room"), CHIP_NO_ERROR);
        EXPECT_EQ(w.PutString(ContextTag(1), CharSpan("kitchen", 7)), CHIP_NO_ERROR);
        // The refused put must leave nothing in the buffer: the expected bytes hold no trace of
        // "x".
        EXPECT_EQ(w.PutString(AnonymousTag(), "x"), CHIP_ERROR_INVALID_ARGUMENT) << "structure members are tagged";
        // A refused Finalize must not spoil the writer either, since the same writer closes the
        // container and finalizes on the next lines.
        EXPECT_EQ(w.Finalize(), CHIP_ERROR_INCORRECT_STATE) << "open container";
        EXPECT_EQ(w.EndContainer(outer), CHIP_NO_ERROR);
        EXPECT_EQ(w.Finalize(), CHIP_NO_ERROR);
        // Copied now because the tiny writer further down is given the same buffer.
        encoded.assign(buf, buf + w.GetLengthWritten());

        TLVReader r;
        r.Init(buf, w.GetLengthWritten());
        EXPECT_EQ(r.Next(), CHIP_NO_ERROR);
        EXPECT_EQ(r.GetType(), kTLVType_Structure);
        // EnterContainer stores the type of the surrounding level in outer, and ExitContainer
        // needs it back to resume there.
        EXPECT_EQ(r.EnterContainer(outer), CHIP_NO_ERROR);
        CharSpan s;
        EXPECT_EQ(r.Next(ContextTag(0)), CHIP_NO_ERROR);
        EXPECT_EQ(r.Get(s), CHIP_NO_ERROR);
        label.assign(s.data(), s.size());
        EXPECT_EQ(r.Next(ContextTag(1)), CHIP_NO_ERROR);
        EXPECT_EQ(r.Get(s), CHIP_NO_ERROR);
        value.assign(s.data(), s.size());
        // END_OF_TLV here means the end of the structure; after ExitContainer the same code means
        // the end of the whole input.
        EXPECT_EQ(r.Next(), CHIP_ERROR_END_OF_TLV);
        EXPECT_EQ(r.ExitContainer(outer), CHIP_NO_ERROR);
        EXPECT_EQ(r.Next(), CHIP_ERROR_END_OF_TLV);

        TLVWriter tiny;
        // The element needs 10 bytes: control byte, tag number, length and seven characters. With
        // 5 the writer must report the lack of room.
        tiny.Init(buf, 5);
        small = tiny.PutString(ContextTag(0), "kitchen");
    });
    Bytes expected = {0x15, 0x2C, 0x00, 4, 'r', 'o', 'o', 'm', 0x2C, 0x01, 7, 'k', 'i', 't', 'c', 'h', 'e', 'n', 0x18};
    EXPECT_EQ(encoded, expected);
    EXPECT_EQ(label, "room");
    EXPECT_EQ(value, "kitchen");
    EXPECT_EQ(small, CHIP_ERROR_BUFFER_TOO_SMALL);
}

// One array holds integers of both signs, a nested list and a boolean. The reader walks only the
// top level, so whatever it collects also shows whether the list was stepped over in one piece.
TEST(MatterTlv, IntegersContainersAndSkipping)
{
    std::vector<uint64_t> unsigneds;
    std::vector<int64_t> signeds;
    bool flag = false;
    CHIP_ERROR wrong;
    fwtest::run_body([&] {
        uint8_t buf[128];
        TLVWriter w;
        w.Init(buf, sizeof(buf));
        TLVType outer, inner;
        w.StartContainer(AnonymousTag(), kTLVType_Array, outer);
        // The smallest widths that hold these values are 1, 2, 4 and 8 bytes, in that order.
        for (uint64_t v : {0x12ull, 0x1234ull, 0x12345678ull, 0x123456789Aull}) w.Put(AnonymousTag(), v);
        // Again 1, 2, 4 and 8 bytes: -300 is below the 8-bit minimum of -128, -70000 below the
        // 16-bit one of -32768, and -5000000000 below the 32-bit one.
        for (int64_t v : {-1ll, -300ll, -70000ll, -5000000000ll}) w.Put(AnonymousTag(), v);
        /* A nested list, to be skipped whole. */
        w.StartContainer(AnonymousTag(), kTLVType_List, inner);
        w.PutNull(AnonymousTag());
        // This overwrites inner, which held the list's parent type, so the two EndContainer calls
        // name the types to return to themselves: first the list, then the outer array.
        w.StartContainer(AnonymousTag(), kTLVType_Array, inner);
        w.EndContainer(kTLVType_List);
        w.EndContainer(kTLVType_Array);
        w.PutBoolean(AnonymousTag(), true);
        w.EndContainer(outer);

        TLVReader r;
        r.Init(buf, w.GetLengthWritten());
        r.Next();
        r.EnterContainer(outer);
        // The list is never entered, so Next has to pass its null and its inner array to reach the
        // boolean behind it. The loop stops on whatever is not CHIP_NO_ERROR; the ExitContainer
        // and Next checks after it show that the stop was the array's proper end.
        while (r.Next() == CHIP_NO_ERROR) {
            uint64_t u;
            int64_t s;
            bool b;
            // All three Get forms are tried on every element, and only the one matching the
            // element's type may succeed. If a signed value were also readable as unsigned, or the
            // boolean as a number, the vectors would hold extra entries and the comparisons would
            // fail.
            if (r.Get(u) == CHIP_NO_ERROR) unsigneds.push_back(u);
            if (r.Get(s) == CHIP_NO_ERROR) signeds.push_back(s);
            if (r.Get(b) == CHIP_NO_ERROR) flag = b;
            if (r.GetType() == kTLVType_Boolean) wrong = r.Get(u);
        }
        EXPECT_EQ(r.ExitContainer(outer), CHIP_NO_ERROR);
        EXPECT_EQ(r.Next(), CHIP_ERROR_END_OF_TLV);
    });
    EXPECT_EQ(unsigneds, (std::vector<uint64_t> {0x12, 0x1234, 0x12345678, 0x123456789A}));
    EXPECT_EQ(signeds, (std::vector<int64_t> {-1, -300, -70000, -5000000000ll}));
    EXPECT_TRUE(flag);
    EXPECT_EQ(wrong, CHIP_ERROR_WRONG_TLV_TYPE);
}

/* Damaged encodings: each read gives an error, never an element beyond the
 * input; every cut of a good encoding reads as cut short. */
TEST(MatterTlv, DamagedEncodingsAreErrors)
{
    // The field first is the expected result of the first Next on data, with no container entered.
    struct Case {
        const char *name;
        Bytes data;
        CHIP_ERROR first;
    };
    // The string announces 10 bytes and has one; 0x06 announces a four-byte integer and has two;
    // 0x24 needs a tag number that is absent. Those are underruns, while a control byte the reader
    // does not accept is an invalid element. Input of no bytes is a plain end, not an underrun.
    std::vector<Case> cases = {
        {"StringLongerThanInput", {0x0C, 10, 'a'}, CHIP_ERROR_TLV_UNDERRUN},
        {"UnknownTagForm", {0x44, 1}, CHIP_ERROR_INVALID_TLV_ELEMENT},
        {"UnknownType", {0x1F}, CHIP_ERROR_INVALID_TLV_ELEMENT},
        {"EndOfContainerAtTop", {0x18}, CHIP_ERROR_INVALID_TLV_ELEMENT},
        {"IntegerCut", {0x06, 1, 2}, CHIP_ERROR_TLV_UNDERRUN},
        {"ContextTagCut", {0x24}, CHIP_ERROR_TLV_UNDERRUN},
        {"Empty", {}, CHIP_ERROR_END_OF_TLV},
    };
    std::vector<CHIP_ERROR> got(cases.size());
    std::vector<CHIP_ERROR> cuts;
    CHIP_ERROR anonymous_member;
    fwtest::run_body([&] {
        for (size_t i = 0; i < cases.size(); i++) {
            TLVReader r;
            r.Init(cases[i].data.data(), cases[i].data.size());
            got[i] = r.Next();
        }
        const uint8_t good[] = {0x15, 0x2C, 0x00, 4, 'r', 'o', 'o', 'm', 0x18};
        // Cuts of 1 to 8 bytes out of 9; the full encoding is left out because it reads without
        // error.
        for (size_t n = 1; n < sizeof(good); n++) {
            TLVReader r;
            r.Init(good, n);
            TLVType outer;
            CHIP_ERROR err = r.Next();
            if (err == CHIP_NO_ERROR) err = r.EnterContainer(outer);
            while (err == CHIP_NO_ERROR) err = r.Next();
            // A cut can fall between elements, as at 8 bytes, where the string is whole and only
            // the closing 0x18 is gone. If Next then reports a mere end, leaving the container
            // must still reveal the missing marker.
            if (err == CHIP_ERROR_END_OF_TLV) err = r.ExitContainer(outer);
            cuts.push_back(err);
        }
        // A structure whose single member, 0x04 0x01, is a one-byte integer without a tag. The
        // reader must refuse it just as the writer refuses an untagged structure member.
        const uint8_t anon[] = {0x15, 0x04, 0x01, 0x18};
        TLVReader r;
        r.Init(anon, sizeof(anon));
        TLVType outer;
        r.Next();
        r.EnterContainer(outer);
        anonymous_member = r.Next();
    });
    for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(got[i], cases[i].first) << cases[i].name;
    // Index 0 holds the result of the one-byte cut, hence n + 1 in the message.
    for (size_t n = 0; n < cuts.size(); n++) EXPECT_EQ(cuts[n], CHIP_ERROR_TLV_UNDERRUN) << "cut at " << n + 1;
    EXPECT_EQ(anonymous_member, CHIP_ERROR_INVALID_TLV_ELEMENT);
}

} // namespace
