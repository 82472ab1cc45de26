/*
 * Turns a text list of key items into a flash image and reads such an image back into items.
 * Loading the list only parses it; the limits on data size, duplicates and room are applied when
 * the image is built, with one write position per partition and a slot writer that fills in the
 * header and its CRC. Listing walks the same layout from each partition's start and stops at the
 * first position that is erased, damaged or too near the end. Writing and walking share the CRC
 * and the little-endian helpers, so a change to the slot layout must be made on both sides.
 */
#include "keys/keystore_image.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

namespace other_side {
namespace {

// The index is the type number stored in a slot's header ("aes256" is 2), so reordering the names
// would change the meaning of existing images.
const char *const kTypeNames[] = {
    "aes128",          "aes192",         "aes256",         "hmacsha1",          "hmacsha256",
    "hmacsha384",      "hmacsha512",     "ecdsapriv224",   "ecdsapriv256",      "ecdsapub224",
    "ecdsapub256",     "csrderecdsa256", "crtderecdsa256", "matterattestation", "mattersetup",
    "matterdeviceinfo"};
constexpr size_t kTypeCount = sizeof(kTypeNames) / sizeof(kTypeNames[0]);

struct Range {
    size_t start, end; /* end: the partition's last byte */
};
// Indexed by KeystorePartition. User's last byte, 0x4FFF, is also the last byte of the image.
const Range kPartitions[2] = {{0x0000, 0x3FFF}, {0x4000, 0x4FFF}};

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t get32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Base 0 lets the prefix choose the base: "0x10" is 16, "10" is 10, and "010" is octal 8. Text
// left over after the number makes it fail, and `*out` is then untouched.
bool parse_number(const std::string &text, uint32_t *out)
{
    if (text.empty()) return false;
    char *end = nullptr;
    unsigned long v = strtoul(text.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFul) return false;
    *out = (uint32_t)v;
    return true;
}

std::vector<uint8_t> parse_hex(const std::string &text)
{
    if (text.size() % 2) throw KeystoreError("an odd number of hex digits");
    std::vector<uint8_t> out;
    for (size_t i = 0; i < text.size(); i += 2) {
        // Both characters are tested first because stoul alone would accept a sign or a leading
        // space, such as "+5".
        if (!isxdigit((unsigned char)text[i]) || !isxdigit((unsigned char)text[i + 1]))
            throw KeystoreError("\"" + text + "\" is not hex");
        out.push_back((uint8_t)std::stoul(text.substr(i, 2), nullptr, 16));
    }
    return out;
}

} // namespace

std::string keystore_type_get_name(uint32_t type)
{
    return type < kTypeCount ? kTypeNames[type] : "type " + std::to_string(type);
}

bool keystore_type_parse(const std::string &text, uint32_t *out)
{
    std::string t;
    for (char c : text) t += (char)tolower((unsigned char)c);
    for (uint32_t i = 0; i < kTypeCount; i++) {
        if (t == kTypeNames[i]) {
            *out = i;
            return true;
        }
    }
    // Names are tried before numbers, so "AES256" and "2" both give 2. "16" returns false, but
    // `*out` has been overwritten by then.
    return parse_number(text, out) && *out < kTypeCount;
}

uint32_t keystore_slot_crc(const uint8_t header[24], const uint8_t *data, size_t size)
{
    uint32_t crc = 0xFFFFFFFF;
    auto feed = [&crc](uint8_t b) {
        crc ^= b;
        // The reflected CRC-32, bit by bit: 0 - (crc & 1) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    };
    for (size_t i = 0; i < 24; i++) feed(header[i]);
    // Runs to 996 whatever the size: a 16-byte key is followed by 980 zeros. Two items that differ
    // only in trailing zeros still get different input, as the size is in header bytes 6 and 7.
    for (size_t i = 0; i < kKeystoreDataMax; i++) feed(i < size ? data[i] : 0);
    return crc ^ 0xFFFFFFFF;
}

std::vector<uint8_t> keystore_image_build(const std::vector<KeystoreItem> &items)
{
    std::vector<uint8_t> image(kKeystoreImageSize, 0xFF);
    size_t at[2] = {kPartitions[0].start, kPartitions[1].start};
    // One set per partition: the same type and id may stand once in Main and once in User.
    std::set<std::pair<uint32_t, uint32_t>> seen[2];
    for (const KeystoreItem &item : items) {
        std::string what = keystore_type_get_name(item.type) + " 0x" + [&] {
            char b[16];
            snprintf(b, sizeof b, "%02X", item.id);
            return std::string(b);
        }();
        // Must come before the partition is used as an index into `seen`, `at` and kPartitions.
        if (item.partition > KeystorePartitionUser) throw KeystoreError(what + ": no such partition");
        if (item.data.empty() || item.data.size() > kKeystoreDataMax)
            throw KeystoreError(what + " has " + std::to_string(item.data.size()) + " bytes; a slot holds 1 to 996");
        if (!seen[item.partition].insert({item.type, item.id}).second) throw KeystoreError(what + " is there twice");
        size_t &pos = at[item.partition];
        // The offset after the slot may be at most the partition's last byte. Full slots take 28 +
        // 996 = 1024 bytes, so Main holds 15 of them: a sixteenth would end at 0x4000, above
        // 0x3FFF.
        if (pos + kKeystoreSlotHeaderSize + item.data.size() > kPartitions[item.partition].end)
            throw KeystoreError(what + " does not fit its partition any more");
        pos = keystore_image_put_slot(image, pos, item);
    }
    return image;
}

size_t keystore_image_put_slot(std::vector<uint8_t> &image, size_t offset, const KeystoreItem &item)
{
    if (item.data.empty() || item.data.size() > kKeystoreDataMax) throw KeystoreError("no slot holds that data");
    // Comparing the offset first keeps the unsigned subtraction from wrapping round.
    if (offset > image.size() || image.size() - offset < kKeystoreSlotHeaderSize + item.data.size())
        throw KeystoreError("a slot past the image's end");
    uint8_t *h = image.data() + offset;
    put32(h, kKeystoreMagic);
    // Written out although a new image is already 0xFF here: the slot may go over an earlier one,
    // and the CRC covers these bytes.
    h[4] = h[5] = 0xFF;
    h[6] = (uint8_t)item.data.size();
    h[7] = (uint8_t)(item.data.size() >> 8);
    put32(h + 8, item.type);
    put32(h + 12, item.flags);
    put32(h + 16, item.id);
    put32(h + 20, 0xFFFFFFFF);
    // Comes after the fields above, since the CRC is taken over header bytes 0 to 23 as they now
    // stand in the image.
    put32(h + 24, keystore_slot_crc(h, item.data.data(), item.data.size()));
    memcpy(h + kKeystoreSlotHeaderSize, item.data.data(), item.data.size());
    return offset + kKeystoreSlotHeaderSize + item.data.size();
}

KeystoreListing keystore_image_list(const std::vector<uint8_t> &image)
{
    if (image.size() != kKeystoreImageSize)
        throw KeystoreError("a key-store image has " + std::to_string(kKeystoreImageSize) + " bytes, not " +
                            std::to_string(image.size()));
    KeystoreListing listing;
    for (uint8_t p = 0; p < 2; p++) {
        size_t pos = kPartitions[p].start;
        char where[64];
        for (;;) {
            listing.next[p] = pos;
            // No room for a header. In Main the last position that passes is 0x3FE3, as 0x3FE3 +
            // 28 = 0x3FFF.
            if (pos + kKeystoreSlotHeaderSize > kPartitions[p].end) {
                listing.end[p] = "end";
                break;
            }
            const uint8_t *h = image.data() + pos;
            uint32_t magic = get32(h);
            size_t size = (size_t)(h[6] | h[7] << 8);
            // Tested before the damage check, because erased flash would fail the magic comparison
            // too.
            if (magic == 0xFFFFFFFF) {
                snprintf(where, sizeof where, "free from 0x%04zX", pos);
                listing.end[p] = where;
                break;
            }
            // The order matters: the size is checked against the slot and partition limits before
            // the CRC reads that many bytes. The walk ends here instead of skipping on, because
            // the next slot's position depends on this slot's size.
            if (magic != kKeystoreMagic || size == 0 || size > kKeystoreDataMax ||
                pos + kKeystoreSlotHeaderSize + size > kPartitions[p].end + 1 ||
                keystore_slot_crc(h, h + kKeystoreSlotHeaderSize, size) != get32(h + 24)) {
                snprintf(where, sizeof where, "damaged slot at 0x%04zX", pos);
                listing.end[p] = where;
                break;
            }
            KeystoreItem item;
            item.partition = (KeystorePartition)p;
            item.type = get32(h + 8);
            item.flags = get32(h + 12);
            item.id = get32(h + 16);
            item.offset = pos;
            item.data.assign(h + kKeystoreSlotHeaderSize, h + kKeystoreSlotHeaderSize + size);
            listing.items.push_back(std::move(item));
            pos += kKeystoreSlotHeaderSize + size;
        }
    }
    return listing;
}

std::vector<KeystoreItem> keystore_items_load(const std::string &path)
{
    std::ifstream in(path);
    if (!in) throw KeystoreError(path + ": cannot be read");
    // Relative sources are resolved against the list's own directory, not the working directory.
    // For "/list" this is empty, and joining with "/" still gives a path from the root.
    std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/'));
    std::vector<KeystoreItem> items;
    std::string text;
    for (int number = 1; std::getline(in, text); number++) {
        std::string where = path + ":" + std::to_string(number) + ": ";
        // The cut comes before the split into words, so a source name can contain neither '#' nor
        // white space.
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        std::vector<std::string> w {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (w.empty()) continue;
        if (w.size() < 4 || w.size() > 5 || (w.size() == 5 && w[4] != "wrap"))
            throw KeystoreError(where + "expected PARTITION TYPE ID SOURCE [wrap]");
        KeystoreItem item;
        if (w[0] == "main")
            item.partition = KeystorePartitionMain;
        else if (w[0] == "user")
            item.partition = KeystorePartitionUser;
        else
            throw KeystoreError(where + "partition \"" + w[0] + "\" is neither main nor user");
        if (!keystore_type_parse(w[1], &item.type)) throw KeystoreError(where + "unknown type \"" + w[1] + "\"");
        if (!parse_number(w[2], &item.id)) throw KeystoreError(where + "\"" + w[2] + "\" is no id");
        if (w.size() == 5) item.flags = kKeystoreFlagWrap;
        try {
            if (w[3].rfind("hex:", 0) == 0) {
                item.data = parse_hex(w[3].substr(4));
            } else {
                std::string file = w[3][0] == '/' ? w[3] : dir + "/" + w[3];
                std::ifstream f(file, std::ios::binary);
                if (!f) throw KeystoreError(file + " cannot be read");
                item.data.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
            }
        } catch (const KeystoreError &e) {
            // Puts the list's path and line in front of errors that know only the source, giving
            // "keys.txt:3: an odd number of hex digits".
            throw KeystoreError(where + e.what());
        }
        // An empty file or a bare "hex:" passes here with no data; keystore_image_build refuses it
        // later.
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace other_side
