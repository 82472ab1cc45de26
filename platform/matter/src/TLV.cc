/*
 * Tag-length-value writer and reader. The reader checks every length
 * against the buffer before it reads, and limits how deep containers nest,
 * so any input gives an element or an error.
 */
#include "lib/core/TLV.h"

#include <string.h>

namespace chip {
namespace TLV {

namespace {
// Encodes and decodes elements made of a control byte, an optional one-byte tag and a value. The
// control byte holds the tag form in its top three bits and the type in the low five. The writer
// appends to a caller's buffer, while the reader steps through one, with Parse decoding a single
// element and Next committing it as the current one. Both track the enclosing container type and
// depth, and the caller must hand the outer type saved on entry back on exit.
constexpr uint8_t kEndOfContainer = 0x18;
constexpr uint8_t kTagContext = 0x20;
constexpr uint8_t kTypeMask = 0x1F;
constexpr uint8_t kTagMask = 0xE0;

bool is_container(TLVType t) { return t == kTLVType_Structure || t == kTLVType_Array || t == kTLVType_List; }

uint64_t read_le(const uint8_t *p, size_t n)
{
    uint64_t v = 0;
    // The first byte is the lowest: 2C 01 gives 0x2C + (0x01 << 8) = 300.
    for (size_t i = 0; i < n; i++) v |= (uint64_t)p[i] << (8 * i);
    return v;
}
} // namespace

/* ---- writer ---- */

void TLVWriter::Init(uint8_t *buf, size_t len)
{
    mBuf = buf;
    mSize = len;
    mLen = 0;
    mContainerType = kTLVType_NotSpecified;
    mDepth = 0;
}

CHIP_ERROR TLVWriter::WriteBytes(const void *data, size_t len)
{
    // mLen never passes mSize, so the subtraction cannot wrap, whereas mLen + len could. A write
    // that does not fit copies nothing.
    if (!mBuf || len > mSize - mLen) return CHIP_ERROR_BUFFER_TOO_SMALL;
    if (len) memcpy(mBuf + mLen, data, len);
    mLen += len;
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVWriter::WriteHeader(Tag tag, uint8_t type)
{
    /* In a structure every element has a context tag; elsewhere none. */
    if (mContainerType == kTLVType_Structure && tag.IsAnonymous()) return CHIP_ERROR_INVALID_ARGUMENT;
    // The number byte is prepared in either case, but is written only for a context tag.
    uint8_t header[2] = {(uint8_t)(type | (tag.IsContext() ? kTagContext : 0)), tag.Number()};
    return WriteBytes(header, tag.IsContext() ? 2 : 1);
}

CHIP_ERROR TLVWriter::Put(Tag tag, uint64_t value)
{
    // Picks the smallest width whose exponent fits: 300 needs two bytes, so size is 1 and the
    // value goes out as 2C 01.
    uint8_t size = value <= 0xFF ? 0 : value <= 0xFFFF ? 1 : value <= 0xFFFFFFFFu ? 2 : 3;
    ReturnErrorOnFailure(WriteHeader(tag, (uint8_t)(kTLVType_UnsignedInteger + size)));
    uint8_t le[8];
    for (int i = 0; i < 8; i++) le[i] = (uint8_t)(value >> (8 * i));
    return WriteBytes(le, (size_t)1 << size);
}

CHIP_ERROR TLVWriter::Put(Tag tag, int64_t value)
{
    // The ranges are signed, so 200 takes two bytes although it would fit one unsigned byte; -2
    // takes one, FE.
    uint8_t size = (value >= INT8_MIN && value <= INT8_MAX) ? 0
        : (value >= INT16_MIN && value <= INT16_MAX)        ? 1
        : (value >= INT32_MIN && value <= INT32_MAX)        ? 2
                                                            : 3;
    ReturnErrorOnFailure(WriteHeader(tag, (uint8_t)(kTLVType_SignedInteger + size)));
    uint8_t le[8];
    for (int i = 0; i < 8; i++) le[i] = (uint8_t)((uint64_t)value >> (8 * i));
    return WriteBytes(le, (size_t)1 << size);
}

// The value is part of the type itself, so a boolean has no bytes after its header.
CHIP_ERROR TLVWriter::PutBoolean(Tag tag, bool value) { return WriteHeader(tag, value ? 0x09 : 0x08); }

CHIP_ERROR TLVWriter::PutNull(Tag tag) { return WriteHeader(tag, kTLVType_Null); }

CHIP_ERROR TLVWriter::WriteString(Tag tag, uint8_t baseType, const void *data, size_t len)
{
    if (len > 0xFFFF) return CHIP_ERROR_INVALID_ARGUMENT;
    // A length of up to 255 takes one byte and a longer one takes two, which the type shows by
    // being one higher.
    bool wide = len > 0xFF;
    ReturnErrorOnFailure(WriteHeader(tag, (uint8_t)(baseType + (wide ? 1 : 0))));
    uint8_t le[2] = {(uint8_t)len, (uint8_t)(len >> 8)};
    ReturnErrorOnFailure(WriteBytes(le, wide ? 2 : 1));
    return WriteBytes(data, len);
}

CHIP_ERROR TLVWriter::PutString(Tag tag, const char *text)
{
    if (!text) return CHIP_ERROR_INVALID_ARGUMENT;
    return WriteString(tag, kTLVType_UTF8String, text, strlen(text));
}

CHIP_ERROR TLVWriter::PutString(Tag tag, CharSpan text)
{
    return WriteString(tag, kTLVType_UTF8String, text.data(), text.size());
}

CHIP_ERROR TLVWriter::PutBytes(Tag tag, const uint8_t *data, uint32_t len)
{
    if (!data && len) return CHIP_ERROR_INVALID_ARGUMENT;
    return WriteString(tag, kTLVType_ByteString, data, len);
}

CHIP_ERROR TLVWriter::StartContainer(Tag tag, TLVType type, TLVType &outerContainerType)
{
    if (!is_container(type)) return CHIP_ERROR_WRONG_TLV_TYPE;
    if (mDepth >= kMaxContainerDepth) return CHIP_ERROR_INVALID_ARGUMENT;
    ReturnErrorOnFailure(WriteHeader(tag, (uint8_t)type));
    // Saved only once the header has been written, so a failed start leaves the writer's container
    // and depth unchanged.
    outerContainerType = mContainerType;
    mContainerType = type;
    mDepth++;
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVWriter::EndContainer(TLVType outerContainerType)
{
    // There is no open container to close at the top level; this also keeps mDepth from going
    // below zero.
    if (mContainerType == kTLVType_NotSpecified) return CHIP_ERROR_INCORRECT_STATE;
    ReturnErrorOnFailure(WriteBytes(&kEndOfContainer, 1));
    mContainerType = outerContainerType;
    mDepth--;
    return CHIP_NO_ERROR;
}

// Reports an error while a container is still open, since its end byte would be missing.
CHIP_ERROR TLVWriter::Finalize() { return mDepth == 0 ? CHIP_NO_ERROR : CHIP_ERROR_INCORRECT_STATE; }

/* ---- reader ---- */

void TLVReader::Init(const uint8_t *buf, size_t len)
{
    mBuf = buf;
    // A null buffer becomes an empty one, so the bounds checks stop any read from it.
    mLen = buf ? len : 0;
    mReadPos = 0;
    mContainerType = kTLVType_NotSpecified;
    mElemType = kTLVType_NotSpecified;
    mElemTag = AnonymousTag();
    mAtContainerEnd = false;
    mDepth = 0;
}

// Decodes the element at pos into e without moving the reader, so that Next and SkipContainer can
// share it. The end-of-container byte is not a valid element here; both callers look for it first.
CHIP_ERROR TLVReader::Parse(size_t pos, Element &e) const
{
    if (pos >= mLen) return CHIP_ERROR_TLV_UNDERRUN;
    e.control = mBuf[pos++];
    uint8_t tagForm = e.control & kTagMask, type = e.control & kTypeMask;
    if (tagForm == kTagContext) {
        if (pos >= mLen) return CHIP_ERROR_TLV_UNDERRUN;
        e.tag = ContextTag(mBuf[pos++]);
    } else if (tagForm == 0)
        e.tag = AnonymousTag();
    else
        return CHIP_ERROR_INVALID_TLV_ELEMENT;
    e.value = 0;
    e.valuePos = pos;
    if (type <= 0x07) {
        // The low two bits give the width as a power of two: control 0x25 is a context tag with
        // type 5, an unsigned integer of 1 << 1 = 2 bytes.
        size_t n = (size_t)1 << (type & 3);
        if (n > mLen - pos) return CHIP_ERROR_TLV_UNDERRUN;
        e.value = read_le(mBuf + pos, n);
        e.type = type < 0x04 ? kTLVType_SignedInteger : kTLVType_UnsignedInteger;
        e.next = pos + n;
    } else if (type == 0x08 || type == 0x09) {
        e.type = kTLVType_Boolean;
        e.value = type == 0x09;
        e.next = pos;
    } else if ((type >= 0x0C && type <= 0x0F) || (type >= 0x10 && type <= 0x13)) {
        // Here the same two bits give the width of the length field, not of the string.
        size_t n = (size_t)1 << (type & 3);
        if (n > mLen - pos) return CHIP_ERROR_TLV_UNDERRUN;
        uint64_t len = read_le(mBuf + pos, n);
        pos += n;
        // Compared as 64 bits before it is narrowed to size_t, so a huge length cannot wrap e.next
        // back into the buffer.
        if (len > mLen - pos) return CHIP_ERROR_TLV_UNDERRUN;
        e.type = type < 0x10 ? kTLVType_UTF8String : kTLVType_ByteString;
        e.value = len;
        e.valuePos = pos;
        e.next = pos + (size_t)len;
    } else if (type == kTLVType_Null || is_container((TLVType)type)) {
        e.type = (TLVType)type;
        // For a container, next is its first child, not the element after it, so entering needs no
        // move.
        e.next = pos;
    } else
        return CHIP_ERROR_INVALID_TLV_ELEMENT;
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVReader::SkipContainer(size_t &pos, int depth) const
{
    // The recursion is bounded here, so deeply nested input cannot exhaust the stack.
    if (depth > kMaxContainerDepth) return CHIP_ERROR_INVALID_TLV_ELEMENT;
    for (;;) {
        if (pos >= mLen) return CHIP_ERROR_TLV_UNDERRUN;
        // pos is the caller's own variable, so on return it stands just past the end byte that
        // matches this level.
        if (mBuf[pos] == kEndOfContainer) {
            pos++;
            return CHIP_NO_ERROR;
        }
        Element e;
        ReturnErrorOnFailure(Parse(pos, e));
        pos = e.next;
        if (is_container(e.type)) ReturnErrorOnFailure(SkipContainer(pos, depth + 1));
    }
}

CHIP_ERROR TLVReader::Next()
{
    /* A container that was not entered is skipped whole. */
    if (is_container(mElemType)) {
        mElemType = kTLVType_NotSpecified;
        ReturnErrorOnFailure(SkipContainer(mReadPos, mDepth + 1));
    }
    mElemType = kTLVType_NotSpecified;
    // The read position stays on the end byte, so repeated calls give the same result until
    // ExitContainer steps over it.
    if (mAtContainerEnd) return CHIP_ERROR_END_OF_TLV;
    // Running out of bytes is a normal end only at the top level; inside a container the end byte
    // is missing.
    if (mReadPos >= mLen)
        return mContainerType == kTLVType_NotSpecified ? CHIP_ERROR_END_OF_TLV : CHIP_ERROR_TLV_UNDERRUN;
    if (mBuf[mReadPos] == kEndOfContainer) {
        if (mContainerType == kTLVType_NotSpecified) return CHIP_ERROR_INVALID_TLV_ELEMENT;
        mAtContainerEnd = true;
        return CHIP_ERROR_END_OF_TLV;
    }
    Element e;
    ReturnErrorOnFailure(Parse(mReadPos, e));
    // Matches the writer's rule that structure members carry a tag.
    if (mContainerType == kTLVType_Structure && e.tag.IsAnonymous()) return CHIP_ERROR_INVALID_TLV_ELEMENT;
    mElemType = e.type;
    mElemTag = e.tag;
    mElemValue = e.value;
    mElemValuePos = e.valuePos;
    // Recorded for every type, but meaningful only for integers; the signed Get needs it to find
    // the sign bit.
    mElemWidth = (uint8_t)(1u << (e.control & 3));
    mReadPos = e.next;
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVReader::Next(Tag tag)
{
    // The element is consumed even when its tag differs, so a mismatch cannot be retried with
    // another tag.
    ReturnErrorOnFailure(Next());
    return mElemTag == tag ? CHIP_NO_ERROR : CHIP_ERROR_WRONG_TLV_TYPE;
}

uint32_t TLVReader::GetLength() const
{
    return (mElemType == kTLVType_UTF8String || mElemType == kTLVType_ByteString) ? (uint32_t)mElemValue : 0;
}

CHIP_ERROR TLVReader::Get(uint64_t &value) const
{
    // Signed and unsigned are not converted into each other; the caller must ask for the kind that
    // was encoded.
    if (mElemType != kTLVType_UnsignedInteger) return CHIP_ERROR_WRONG_TLV_TYPE;
    value = mElemValue;
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVReader::Get(int64_t &value) const
{
    if (mElemType != kTLVType_SignedInteger) return CHIP_ERROR_WRONG_TLV_TYPE;
    /* Sign-extended from the element's own width. */
    size_t n = mElemWidth;
    uint64_t v = mElemValue;
    // One byte FE has bit 7 set, so the bits above it are filled and the result is -2. At eight
    // bytes there is nothing to fill, and a shift by 64 would be undefined.
    if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~0ull << (8 * n);
    value = (int64_t)v;
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVReader::Get(bool &value) const
{
    if (mElemType != kTLVType_Boolean) return CHIP_ERROR_WRONG_TLV_TYPE;
    value = mElemValue != 0;
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVReader::Get(CharSpan &value) const
{
    if (mElemType != kTLVType_UTF8String) return CHIP_ERROR_WRONG_TLV_TYPE;
    // Points into the input buffer, so it is valid only as long as that buffer and is not
    // zero-terminated.
    value = CharSpan((const char *)mBuf + mElemValuePos, (size_t)mElemValue);
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVReader::Get(ByteSpan &value) const
{
    if (mElemType != kTLVType_ByteString) return CHIP_ERROR_WRONG_TLV_TYPE;
    value = ByteSpan(mBuf + mElemValuePos, (size_t)mElemValue);
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVReader::EnterContainer(TLVType &outerContainerType)
{
    if (!is_container(mElemType)) return CHIP_ERROR_INCORRECT_STATE;
    if (mDepth >= kMaxContainerDepth) return CHIP_ERROR_INVALID_TLV_ELEMENT;
    outerContainerType = mContainerType;
    mContainerType = mElemType;
    // Clearing the type keeps Next from skipping the container that has just been entered.
    mElemType = kTLVType_NotSpecified;
    mAtContainerEnd = false;
    mDepth++;
    return CHIP_NO_ERROR;
}

CHIP_ERROR TLVReader::ExitContainer(TLVType outerContainerType)
{
    if (mContainerType == kTLVType_NotSpecified) return CHIP_ERROR_INCORRECT_STATE;
    if (!mAtContainerEnd) {
        CHIP_ERROR err;
        // Reads through the remaining elements, skipping nested containers whole, until Next
        // reports the end byte; malformed content ends the exit with its error.
        while ((err = Next()) == CHIP_NO_ERROR) { }
        if (err != CHIP_ERROR_END_OF_TLV) return err;
    }
    /* Past the end-of-container byte. */
    mReadPos++;
    mAtContainerEnd = false;
    mElemType = kTLVType_NotSpecified;
    // Next now goes on with the element after the container, under the rules of the outer type.
    mContainerType = outerContainerType;
    mDepth--;
    return CHIP_NO_ERROR;
}

} // namespace TLV
} // namespace chip
