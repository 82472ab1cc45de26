#pragma once
/*
 * The SDK's tag-length-value encoding, the part the platform uses:
 * anonymous and context tags, integers, booleans, strings, byte strings,
 * null, and structures, arrays and lists. Little-endian; a control byte
 * holds the tag form (bits 7 to 5) and the element type (bits 4 to 0).
 */
#include <stddef.h>
#include <stdint.h>

#include "lib/core/CHIPError.h"
#include "lib/support/Span.h"

namespace chip {
namespace TLV {

enum TLVType : int8_t {
    kTLVType_NotSpecified = -1,
    kTLVType_SignedInteger = 0x00,
    kTLVType_UnsignedInteger = 0x04,
    kTLVType_Boolean = 0x08,
    kTLVType_UTF8String = 0x0C,
    kTLVType_ByteString = 0x10,
    kTLVType_Null = 0x14,
    kTLVType_Structure = 0x15,
    kTLVType_Array = 0x16,
    kTLVType_List = 0x17,
};

class Tag {
public:
    constexpr Tag() : mAnonymous(true), mNumber(0) { }
    constexpr bool IsAnonymous() const { return mAnonymous; }
    constexpr bool IsContext() const { return !mAnonymous; }
    constexpr uint8_t Number() const { return mNumber; }
    constexpr bool operator==(const Tag &o) const { return mAnonymous == o.mAnonymous && mNumber == o.mNumber; }
    constexpr bool operator!=(const Tag &o) const { return !(*this == o); }

private:
    friend constexpr Tag ContextTag(uint8_t number);
    constexpr Tag(bool anonymous, uint8_t number) : mAnonymous(anonymous), mNumber(number) { }
    bool mAnonymous;
    uint8_t mNumber;
};

constexpr Tag AnonymousTag() { return Tag(); }
constexpr Tag ContextTag(uint8_t number) { return Tag(false, number); }

/* Containers nest at most this deep. */
constexpr int kMaxContainerDepth = 16;

class TLVWriter {
public:
    void Init(uint8_t *buf, size_t len);
    CHIP_ERROR Put(Tag tag, uint64_t value);
    CHIP_ERROR Put(Tag tag, int64_t value);
    CHIP_ERROR PutBoolean(Tag tag, bool value);
    CHIP_ERROR PutNull(Tag tag);
    CHIP_ERROR PutString(Tag tag, const char *text);
    CHIP_ERROR PutString(Tag tag, CharSpan text);
    CHIP_ERROR PutBytes(Tag tag, const uint8_t *data, uint32_t len);
    CHIP_ERROR StartContainer(Tag tag, TLVType type, TLVType &outerContainerType);
    CHIP_ERROR EndContainer(TLVType outerContainerType);
    /* 0x03 while a container is open. */
    CHIP_ERROR Finalize();
    size_t GetLengthWritten() const { return mLen; }

private:
    CHIP_ERROR WriteHeader(Tag tag, uint8_t type);
    CHIP_ERROR WriteBytes(const void *data, size_t len);
    CHIP_ERROR WriteString(Tag tag, uint8_t baseType, const void *data, size_t len);
    uint8_t *mBuf = nullptr;
    size_t mSize = 0, mLen = 0;
    TLVType mContainerType = kTLVType_NotSpecified;
    int mDepth = 0;
};

class TLVReader {
public:
    void Init(const uint8_t *buf, size_t len);
    /* The next element of the current container: 0x21 (end of TLV) at its
     * end; 0x29 when the encoding is cut short, 0x27 when it is not TLV. */
    CHIP_ERROR Next();
    /* Next, then 0x26 unless the element has `tag`. */
    CHIP_ERROR Next(Tag tag);
    TLVType GetType() const { return mElemType; }
    Tag GetTag() const { return mElemTag; }
    uint32_t GetLength() const;
    CHIP_ERROR Get(uint64_t &value) const;
    CHIP_ERROR Get(int64_t &value) const;
    CHIP_ERROR Get(bool &value) const;
    CHIP_ERROR Get(CharSpan &value) const;
    CHIP_ERROR Get(ByteSpan &value) const;
    CHIP_ERROR EnterContainer(TLVType &outerContainerType);
    /* Skips what is left of the container and leaves it. */
    CHIP_ERROR ExitContainer(TLVType outerContainerType);

private:
    struct Element {
        uint8_t control;
        Tag tag;
        TLVType type;
        uint64_t value;  /* integers, booleans; length of strings */
        size_t valuePos; /* strings */
        size_t next;     /* after the element, or after a container's header */
    };
    CHIP_ERROR Parse(size_t pos, Element &e) const;
    CHIP_ERROR SkipContainer(size_t &pos, int depth) const;

    const uint8_t *mBuf = nullptr;
    size_t mLen = 0, mReadPos = 0;
    TLVType mContainerType = kTLVType_NotSpecified;
    TLVType mElemType = kTLVType_NotSpecified;
    Tag mElemTag;
    uint64_t mElemValue = 0;
    size_t mElemValuePos = 0;
    uint8_t mElemWidth = 0; /* integers: bytes */
    bool mAtContainerEnd = false;
    int mDepth = 0;
};

} // namespace TLV
} // namespace chip
