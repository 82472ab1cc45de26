/*
 * The log-structured object store behind the NVM3 calls.
 *
 * Area: pageCount pages of NVM3_PAGE_SIZE. A page starts with a 16-byte
 * header:
 *   +0  magic      written last: the page is in use only once it is there
 *   +4  seq        the page's place in the log (higher is newer)
 *   +8  ~seq       guards seq against a torn write
 *   +12 obsolete   all ones while in use; cleared before the page is erased
 * then records, word-aligned, up to the first word that reads all ones:
 *   w0  length (bits 0-15) | ~length (bits 16-31)
 *   w1  key (bits 0-23) | record type (bits 24-31)
 *   data, padded with 0xFF to a word
 *   CRC-32 of w0, w1 and the padded data, written last
 * A record whose CRC does not match was cut short and is skipped by its
 * length; a size word that fails its own check was torn before anything
 * else of its record was written, so it stands alone and is skipped as one
 * word. Appending goes on behind either.
 *
 * An object's value is its newest valid record (highest page seq, then
 * highest offset); a deletion is a record of its own (a tombstone). Pages
 * that are neither in use nor fully erased (a cut while a header was
 * written, while a page was retired or erased) are erased at open.
 *
 * Compaction retires the oldest page: its live records (those the index
 * still points at) are copied to the head of the log, then its obsolete
 * word is cleared, which drops the page and every tombstone and old
 * version in it at once, and it is erased. Whatever a cut interrupts, each
 * object is found either at its old or at its new place with the same
 * value. Appends keep one erased page back, so that a compaction always has
 * room. Only a compaction takes the last erased page, and only for copies
 * of records that the page being compacted still holds: an open that finds
 * no erased page drops the newest page, which undoes the interrupted
 * compaction, to be run again when room is needed.
 */
#include <string.h>

#include "nvm3.h"
#include "si91x_device.h"

namespace {

constexpr uint32_t kSector = NVM_FLASH_SECTOR_SIZE;
constexpr uint32_t kPage = NVM3_PAGE_SIZE;
constexpr uint32_t kHeader = 16;
constexpr uint32_t kPayload = kPage - kHeader;
constexpr uint32_t kMagic = 0x4C4F4756u;
constexpr uint32_t kErasedWord = 0xFFFFFFFFu;
constexpr uint32_t kMinPages = 3;

enum PageState : uint8_t { PageErased = 0, PageValid = 1, PageGarbage = 2 };
enum RecordType : uint8_t { RecordData = 1, RecordCounter = 2, RecordDeleted = 3 };

/* ---- flash layer ---- */

/* The region reads as memory; false when the range lies outside the
 * region. */
bool flash_read(uint32_t addr, void *buf, size_t len)
{
    uint32_t off = addr - NVM_FLASH_BASE;
    if (addr < NVM_FLASH_BASE || off > NVM_FLASH_SIZE || len > NVM_FLASH_SIZE - off) return false;
    return vmem_read(addr, buf, len);
}

uint32_t flash_word(uint32_t addr)
{
    uint32_t w = 0;
    if (!flash_read(addr, &w, 4)) return 0;
    return w;
}

bool flash_program(uint32_t addr, uint32_t word)
{
    FLASHC->FLASHC_ADDR = addr;
    FLASHC->FLASHC_DATA = word;
    FLASHC->FLASHC_CMD = FLASHC_CMD_PROGRAM;
    return (FLASHC->FLASHC_STATUS & FLASHC_STATUS_ERROR) == 0;
}

bool flash_erase_sector(uint32_t addr)
{
    FLASHC->FLASHC_ADDR = addr;
    FLASHC->FLASHC_CMD = FLASHC_CMD_ERASE;
    return (FLASHC->FLASHC_STATUS & FLASHC_STATUS_ERROR) == 0;
}

/* ---- CRC-32 (reflected, 0xEDB88320), a nibble at a time ---- */

const uint32_t kCrcNibble[16] = {
    0x00000000u, 0x1DB71064u, 0x3B6E20C8u, 0x26D930ACu, 0x76DC4190u, 0x6B6B51F4u, 0x4DB26158u, 0x5005713Cu,
    0xEDB88320u, 0xF00F9344u, 0xD6D6A3E8u, 0xCB61B38Cu, 0x9B64C2B0u, 0x86D3D2D4u, 0xA00AE278u, 0xBDBDF21Cu,
};

uint32_t crc_update(uint32_t crc, const uint8_t *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        crc = (crc >> 4) ^ kCrcNibble[crc & 0xF];
        crc = (crc >> 4) ^ kCrcNibble[crc & 0xF];
    }
    return crc;
}

uint32_t crc_word(uint32_t crc, uint32_t w)
{
    uint8_t b[4];
    memcpy(b, &w, 4);
    return crc_update(crc, b, 4);
}

/* ---- records ---- */

uint32_t pad4(uint32_t n) { return (n + 3u) & ~3u; }
uint32_t record_size(uint32_t len) { return 8u + pad4(len) + 4u; }
uint32_t page_base(const nvm3_Handle_t *h, uint32_t p) { return h->init.nvmAdr + p * kPage; }

struct Record {
    uint32_t key;
    uint8_t type;
    uint32_t len;
};

/* What read_record found at an offset. */
enum Found { FoundRecord, FoundFree, FoundDamaged, FoundCorrupt };

/* The record at `addr` (reading no further than `end`). FoundDamaged: a
 * record cut short, `*skip` bytes long: its size word is whole, or it is a
 * torn size word alone, since nothing of a record follows its size word
 * until that word is complete. FoundCorrupt: nothing can be read past
 * here. */
Found read_record(uint32_t addr, uint32_t end, Record *r, uint32_t *skip)
{
    if (end - addr < 12) return FoundFree;
    uint32_t w0 = flash_word(addr);
    if (w0 == kErasedWord) return FoundFree;
    uint32_t len = w0 & 0xFFFFu;
    if ((w0 >> 16) != (len ^ 0xFFFFu)) {
        *skip = 4;
        return FoundDamaged;
    }
    uint32_t size = record_size(len);
    if (len > NVM3_MAX_OBJECT_SIZE || size > end - addr) return FoundCorrupt;
    *skip = size;
    uint32_t w1 = flash_word(addr + 4);
    uint32_t crc = crc_word(crc_word(0xFFFFFFFFu, w0), w1);
    uint8_t chunk[64];
    for (uint32_t done = 0; done < pad4(len);) {
        uint32_t n = pad4(len) - done < sizeof(chunk) ? pad4(len) - done : (uint32_t)sizeof(chunk);
        if (!flash_read(addr + 8 + done, chunk, n)) return FoundCorrupt;
        crc = crc_update(crc, chunk, n);
        done += n;
    }
    if ((crc ^ 0xFFFFFFFFu) != flash_word(addr + size - 4)) return FoundDamaged;
    uint32_t type = w1 >> 24;
    if (type < RecordData || type > RecordDeleted) return FoundDamaged;
    if ((type == RecordCounter && len != 4) || (type == RecordDeleted && len != 0)) return FoundDamaged;
    r->key = w1 & 0xFFFFFFu;
    r->type = (uint8_t)type;
    r->len = len;
    return FoundRecord;
}

/* ---- index ---- */

nvm3_CacheEntry_t *find(nvm3_Handle_t *h, uint32_t key)
{
    for (size_t i = 0; i < h->objects; i++)
        if (h->init.cachePtr[i].key == key) return &h->init.cachePtr[i];
    return nullptr;
}

void forget(nvm3_Handle_t *h, nvm3_CacheEntry_t *e)
{
    h->liveBytes -= record_size(e->len);
    *e = h->init.cachePtr[--h->objects];
}

/* Points the index at a record; false when a new key finds no room. */
bool remember(nvm3_Handle_t *h, uint32_t key, uint8_t type, uint32_t len, uint32_t addr)
{
    nvm3_CacheEntry_t *e = find(h, key);
    if (type == RecordDeleted) {
        if (e) forget(h, e);
        return true;
    }
    if (!e) {
        if (h->objects >= h->init.cacheEntryCount) return false;
        e = &h->init.cachePtr[h->objects++];
        e->key = key;
    } else {
        h->liveBytes -= record_size(e->len);
    }
    e->addr = addr;
    e->len = (uint16_t)len;
    e->type = type;
    h->liveBytes += record_size(len);
    return true;
}

/* ---- pages ---- */

uint32_t erased_pages(const nvm3_Handle_t *h)
{
    uint32_t n = 0;
    for (uint32_t p = 0; p < h->pageCount; p++)
        if (h->pages[p].state == PageErased) n++;
    return n;
}

bool erase_page(nvm3_Handle_t *h, uint32_t p)
{
    for (uint32_t s = 0; s < kPage; s += kSector)
        if (!flash_erase_sector(page_base(h, p) + s)) return false;
    h->pages[p].state = PageErased;
    h->pages[p].used = 0;
    return true;
}

/* Every word of [addr, end) reads all ones; both word-aligned. */
bool range_is_erased(uint32_t addr, uint32_t end)
{
    uint32_t words[16];
    while (addr < end) {
        uint32_t n = end - addr < sizeof(words) ? end - addr : (uint32_t)sizeof(words);
        if (!flash_read(addr, words, n)) return false;
        for (uint32_t i = 0; i < n / 4; i++)
            if (words[i] != kErasedWord) return false;
        addr += n;
    }
    return true;
}

bool page_is_erased(const nvm3_Handle_t *h, uint32_t p)
{
    return range_is_erased(page_base(h, p), page_base(h, p) + kPage);
}

Ecode_t start_page(nvm3_Handle_t *h)
{
    for (uint32_t p = 0; p < h->pageCount; p++) {
        if (h->pages[p].state != PageErased) continue;
        uint32_t base = page_base(h, p), seq = h->nextSeq++;
        /* Whatever happens from here, the page is no longer known erased. */
        h->pages[p].state = PageGarbage;
        if (!flash_program(base + 4, seq) || !flash_program(base + 8, ~seq) || !flash_program(base, kMagic))
            return ECODE_NVM3_ERR_WRITE_FAILED;
        h->pages[p].state = PageValid;
        h->pages[p].seq = seq;
        h->pages[p].used = kHeader;
        h->head = (int32_t)p;
        return ECODE_NVM3_OK;
    }
    return ECODE_NVM3_ERR_STORAGE_FULL;
}

bool head_has_room(const nvm3_Handle_t *h, uint32_t need)
{
    return h->head >= 0 && h->pages[h->head].used + need <= kPage;
}

/* Copies the record at `from` (of `size` bytes) to the head. */
Ecode_t copy_record(nvm3_Handle_t *h, uint32_t from, uint32_t size, uint32_t *to)
{
    if (!head_has_room(h, size)) {
        Ecode_t e = start_page(h);
        if (e != ECODE_NVM3_OK) return e;
    }
    nvm3_Page_t *head = &h->pages[h->head];
    *to = page_base(h, (uint32_t)h->head) + head->used;
    /* Should anything fail half-way, nothing more goes behind it. */
    uint32_t at = head->used;
    head->used = kPage;
    for (uint32_t off = 0; off < size; off += 4)
        if (!flash_program(*to + off, flash_word(from + off))) return ECODE_NVM3_ERR_WRITE_FAILED;
    head->used = at + size;
    return ECODE_NVM3_OK;
}

int32_t oldest_page(const nvm3_Handle_t *h)
{
    int32_t oldest = -1;
    for (uint32_t p = 0; p < h->pageCount; p++) {
        if (h->pages[p].state != PageValid || (int32_t)p == h->head) continue;
        if (oldest < 0 || h->pages[p].seq < h->pages[oldest].seq) oldest = (int32_t)p;
    }
    return oldest;
}

Ecode_t compact(nvm3_Handle_t *h, uint32_t p)
{
    uint32_t base = page_base(h, p), end = base + h->pages[p].used;
    Record r;
    uint32_t skip = 0;
    for (uint32_t at = base + kHeader;; at += skip) {
        Found f = read_record(at, end, &r, &skip);
        if (f == FoundFree || f == FoundCorrupt) break;
        if (f == FoundDamaged) continue;
        nvm3_CacheEntry_t *e = find(h, r.key);
        if (!e || e->addr != at) continue;
        uint32_t to = 0;
        Ecode_t err = copy_record(h, at, skip, &to);
        if (err != ECODE_NVM3_OK) return err;
        e->addr = to;
    }
    h->pages[p].state = PageGarbage;
    if (!flash_program(base + 12, 0)) return ECODE_NVM3_ERR_WRITE_FAILED;
    return erase_page(h, p) ? ECODE_NVM3_OK : ECODE_NVM3_ERR_ERASE_FAILED;
}

/* Makes room for `need` bytes at the head, keeping one erased page back. */
Ecode_t ensure_room(nvm3_Handle_t *h, uint32_t need)
{
    uint32_t compactions = 0;
    while (!head_has_room(h, need)) {
        if (erased_pages(h) >= 2) {
            Ecode_t e = start_page(h);
            if (e != ECODE_NVM3_OK) return e;
            continue;
        }
        int32_t oldest = oldest_page(h);
        if (oldest < 0 || compactions++ >= 2 * h->pageCount) return ECODE_NVM3_ERR_STORAGE_FULL;
        Ecode_t e = compact(h, (uint32_t)oldest);
        if (e != ECODE_NVM3_OK) return e;
    }
    return ECODE_NVM3_OK;
}

Ecode_t append(nvm3_Handle_t *h, uint32_t key, uint8_t type, const uint8_t *data, uint32_t len)
{
    uint32_t size = record_size(len);
    Ecode_t err = ensure_room(h, size);
    if (err != ECODE_NVM3_OK) return err;
    nvm3_Page_t *head = &h->pages[h->head];
    uint32_t addr = page_base(h, (uint32_t)h->head) + head->used;
    uint32_t at = head->used;
    head->used = kPage;
    uint32_t w0 = len | ((len ^ 0xFFFFu) << 16), w1 = key | ((uint32_t)type << 24);
    uint32_t crc = crc_word(crc_word(0xFFFFFFFFu, w0), w1);
    if (!flash_program(addr, w0) || !flash_program(addr + 4, w1)) return ECODE_NVM3_ERR_WRITE_FAILED;
    for (uint32_t off = 0; off < len; off += 4) {
        uint32_t w = kErasedWord;
        memcpy(&w, data + off, len - off < 4 ? len - off : 4);
        crc = crc_word(crc, w);
        if (!flash_program(addr + 8 + off, w)) return ECODE_NVM3_ERR_WRITE_FAILED;
    }
    if (!flash_program(addr + size - 4, crc ^ 0xFFFFFFFFu)) return ECODE_NVM3_ERR_WRITE_FAILED;
    head->used = at + size;
    /* Room for a new key was checked before anything was written. */
    remember(h, key, type, len, addr);
    return ECODE_NVM3_OK;
}

/* Whether `live` bytes of records, none larger than `largest`, fit the
 * store. Packed by compaction, each page but the reserve then wastes less
 * than one record at its end, so this is what guarantees that any object
 * can always be replaced by one of the same size, and deleted. */
bool fits(const nvm3_Handle_t *h, size_t live, uint32_t largest)
{
    return live <= (size_t)(h->pageCount - 1) * (kPayload - largest);
}

/* Writes a record of `type`, checking the store's limits first. */
Ecode_t put(nvm3_Handle_t *h, uint32_t key, uint8_t type, const uint8_t *data, uint32_t len)
{
    nvm3_CacheEntry_t *e = find(h, key);
    if (!e && h->objects >= h->init.cacheEntryCount) return ECODE_NVM3_ERR_CACHE_OVERFLOW;
    uint32_t size = record_size(len), largest = size;
    for (size_t i = 0; i < h->objects; i++) {
        const nvm3_CacheEntry_t *o = &h->init.cachePtr[i];
        if (o != e && record_size(o->len) > largest) largest = record_size(o->len);
    }
    size_t live = h->liveBytes - (e ? record_size(e->len) : 0) + size;
    if (!fits(h, live, largest)) return ECODE_NVM3_ERR_STORAGE_FULL;
    return append(h, key, type, data, len);
}

Ecode_t open_area(nvm3_Handle_t *h, const nvm3_Init_t *i)
{
    if (!i->cachePtr || i->cacheEntryCount == 0 || i->maxObjectSize > NVM3_MAX_OBJECT_SIZE)
        return ECODE_NVM3_ERR_PARAMETER;
    if ((i->nvmAdr % kSector) != 0 || (i->nvmSize % kPage) != 0) return ECODE_NVM3_ERR_ALIGNMENT_INVALID;
    if (i->nvmSize < kMinPages * kPage || i->nvmSize > NVM3_MAX_PAGES * kPage) return ECODE_NVM3_ERR_SIZE_TOO_SMALL;
    if (h->opened) {
        return memcmp(&h->init, i, sizeof(*i)) == 0 ? ECODE_NVM3_OK : ECODE_NVM3_ERR_OPENED_WITH_OTHER_PARAMETERS;
    }
    memset(h, 0, sizeof(*h));
    h->init = *i;
    h->pageCount = (uint32_t)(i->nvmSize / kPage);
    h->head = -1;

    uint32_t order[NVM3_MAX_PAGES], valid = 0;
    for (uint32_t p = 0; p < h->pageCount; p++) {
        uint32_t hdr[4];
        if (!flash_read(page_base(h, p), hdr, sizeof(hdr))) return ECODE_NVM3_ERR_PARAMETER;
        nvm3_Page_t *pg = &h->pages[p];
        if (hdr[0] == kMagic && hdr[1] == ~hdr[2] && hdr[3] == kErasedWord) {
            pg->state = PageValid;
            pg->seq = hdr[1];
            uint32_t k = valid++;
            while (k > 0 && h->pages[order[k - 1]].seq > pg->seq) {
                order[k] = order[k - 1];
                k--;
            }
            order[k] = p;
        } else {
            pg->state = page_is_erased(h, p) ? PageErased : PageGarbage;
        }
    }
    for (uint32_t k = 0; k < valid; k++) {
        uint32_t p = order[k], base = page_base(h, p), at = base + kHeader;
        Record r;
        uint32_t skip = 0;
        Found f;
        while ((f = read_record(at, base + kPage, &r, &skip)) != FoundFree && f != FoundCorrupt) {
            if (f == FoundRecord && !remember(h, r.key, r.type, r.len, at)) return ECODE_NVM3_ERR_CACHE_OVERFLOW;
            at += skip;
        }
        /* Appends program words that must still be erased. A page of this
         * store's own writing is erased behind its last record, whatever cut
         * a write; one with anything else there takes no more appends, and
         * its records stay where they are until it is compacted. */
        bool tail_erased = f == FoundFree && range_is_erased(at, base + kPage);
        h->pages[p].used = tail_erased ? at - base : kPage;
        h->head = (int32_t)p;
        h->nextSeq = h->pages[p].seq + 1;
    }
    for (uint32_t p = 0; p < h->pageCount; p++)
        if (h->pages[p].state == PageGarbage && !erase_page(h, p)) return ECODE_NVM3_ERR_ERASE_FAILED;
    if (erased_pages(h) == 0) {
        uint32_t p = (uint32_t)h->head;
        if (!flash_program(page_base(h, p) + 12, 0)) return ECODE_NVM3_ERR_WRITE_FAILED;
        if (!erase_page(h, p)) return ECODE_NVM3_ERR_ERASE_FAILED;
        return open_area(h, i);
    }
    h->opened = true;
    return ECODE_NVM3_OK;
}

/* ---- reads ---- */

Ecode_t lookup(nvm3_Handle_t *h, uint32_t key, nvm3_CacheEntry_t **e)
{
    if (!h || !h->opened) return ECODE_NVM3_ERR_NOT_OPENED;
    if (key > NVM3_KEY_MAX) return ECODE_NVM3_ERR_KEY_INVALID;
    *e = find(h, key);
    return *e ? ECODE_NVM3_OK : ECODE_NVM3_ERR_KEY_NOT_FOUND;
}

Ecode_t read_data(nvm3_Handle_t *h, uint32_t key, void *value, size_t ofs, size_t len)
{
    nvm3_CacheEntry_t *e;
    Ecode_t err = lookup(h, key, &e);
    if (err != ECODE_NVM3_OK) return err;
    if (e->type != RecordData) return ECODE_NVM3_ERR_OBJECT_IS_NOT_DATA;
    if (ofs > e->len || len > e->len - ofs) return ECODE_NVM3_ERR_READ_DATA_SIZE;
    if (len && !value) return ECODE_NVM3_ERR_PARAMETER;
    if (len && !flash_read(e->addr + 8 + (uint32_t)ofs, value, len)) return ECODE_NVM3_ERR_READ_DATA_SIZE;
    return ECODE_NVM3_OK;
}

Ecode_t read_counter(nvm3_Handle_t *h, uint32_t key, uint32_t *value)
{
    nvm3_CacheEntry_t *e;
    Ecode_t err = lookup(h, key, &e);
    if (err != ECODE_NVM3_OK) return err;
    if (e->type != RecordCounter) return ECODE_NVM3_ERR_OBJECT_IS_NOT_A_COUNTER;
    if (!value) return ECODE_NVM3_ERR_PARAMETER;
    *value = flash_word(e->addr + 8);
    return ECODE_NVM3_OK;
}

Ecode_t write_checked(nvm3_Handle_t *h, uint32_t key, uint8_t type, const void *value, size_t len)
{
    if (!h || !h->opened) return ECODE_NVM3_ERR_NOT_OPENED;
    if (key > NVM3_KEY_MAX) return ECODE_NVM3_ERR_KEY_INVALID;
    if (len > h->init.maxObjectSize) return ECODE_NVM3_ERR_WRITE_DATA_SIZE;
    if (len && !value) return ECODE_NVM3_ERR_PARAMETER;
    return put(h, key, type, (const uint8_t *)value, (uint32_t)len);
}

/* Every call holds the firmware's lock exactly once. */
struct Locked {
    Locked() { nvm3_lockBegin(); }
    ~Locked() { nvm3_lockEnd(); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

} // namespace

extern "C" {

Ecode_t nvm3_open(nvm3_Handle_t *h, const nvm3_Init_t *i)
{
    Locked lock;
    if (!h || !i) return ECODE_NVM3_ERR_PARAMETER;
    return open_area(h, i);
}

Ecode_t nvm3_close(nvm3_Handle_t *h)
{
    Locked lock;
    if (!h) return ECODE_NVM3_ERR_PARAMETER;
    h->opened = false;
    return ECODE_NVM3_OK;
}

Ecode_t nvm3_getObjectInfo(nvm3_Handle_t *h, nvm3_ObjectKey_t key, uint32_t *type, size_t *len)
{
    Locked lock;
    nvm3_CacheEntry_t *e;
    Ecode_t err = lookup(h, key, &e);
    if (err != ECODE_NVM3_OK) return err;
    if (type) *type = e->type == RecordCounter ? NVM3_OBJECTTYPE_COUNTER : NVM3_OBJECTTYPE_DATA;
    if (len) *len = e->len;
    return ECODE_NVM3_OK;
}

Ecode_t nvm3_readData(nvm3_Handle_t *h, nvm3_ObjectKey_t key, void *value, size_t len)
{
    Locked lock;
    return read_data(h, key, value, 0, len);
}

Ecode_t nvm3_readPartialData(nvm3_Handle_t *h, nvm3_ObjectKey_t key, void *value, size_t ofs, size_t len)
{
    Locked lock;
    return read_data(h, key, value, ofs, len);
}

Ecode_t nvm3_writeData(nvm3_Handle_t *h, nvm3_ObjectKey_t key, const void *value, size_t len)
{
    Locked lock;
    return write_checked(h, key, RecordData, value, len);
}

Ecode_t nvm3_readCounter(nvm3_Handle_t *h, nvm3_ObjectKey_t key, uint32_t *value)
{
    Locked lock;
    return read_counter(h, key, value);
}

Ecode_t nvm3_writeCounter(nvm3_Handle_t *h, nvm3_ObjectKey_t key, uint32_t value)
{
    Locked lock;
    return write_checked(h, key, RecordCounter, &value, 4);
}

Ecode_t nvm3_incrementCounter(nvm3_Handle_t *h, nvm3_ObjectKey_t key, uint32_t *newValue)
{
    Locked lock;
    uint32_t value = 0;
    Ecode_t err = read_counter(h, key, &value);
    if (err == ECODE_NVM3_ERR_KEY_NOT_FOUND)
        value = 0;
    else if (err != ECODE_NVM3_OK)
        return err;
    value++;
    err = write_checked(h, key, RecordCounter, &value, 4);
    if (err == ECODE_NVM3_OK && newValue) *newValue = value;
    return err;
}

Ecode_t nvm3_deleteObject(nvm3_Handle_t *h, nvm3_ObjectKey_t key)
{
    Locked lock;
    nvm3_CacheEntry_t *e;
    Ecode_t err = lookup(h, key, &e);
    if (err != ECODE_NVM3_OK) return err;
    return append(h, key, RecordDeleted, nullptr, 0);
}

size_t nvm3_countObjects(nvm3_Handle_t *h)
{
    Locked lock;
    return h && h->opened ? h->objects : 0;
}

size_t nvm3_enumObjects(nvm3_Handle_t *h, nvm3_ObjectKey_t *keyList, size_t keyListSize, nvm3_ObjectKey_t keyMin,
                        nvm3_ObjectKey_t keyMax)
{
    Locked lock;
    if (!h || !h->opened) return 0;
    size_t n = 0;
    for (size_t i = 0; i < h->objects; i++) {
        uint32_t key = h->init.cachePtr[i].key;
        if (key < keyMin || key > keyMax) continue;
        if (keyList && n < keyListSize) keyList[n] = key;
        n++;
    }
    return n;
}

Ecode_t nvm3_eraseAll(nvm3_Handle_t *h)
{
    Locked lock;
    if (!h || !h->opened) return ECODE_NVM3_ERR_NOT_OPENED;
    h->objects = 0;
    h->liveBytes = 0;
    h->head = -1;
    /* Oldest page first: cut half-way, each object is then either gone or
     * still at its newest value, never back at an older one. */
    for (;;) {
        int32_t oldest = -1;
        for (uint32_t p = 0; p < h->pageCount; p++)
            if (h->pages[p].state == PageValid && (oldest < 0 || h->pages[p].seq < h->pages[oldest].seq))
                oldest = (int32_t)p;
        if (oldest < 0) break;
        h->pages[oldest].state = PageGarbage;
        if (!flash_program(page_base(h, (uint32_t)oldest) + 12, 0)) return ECODE_NVM3_ERR_WRITE_FAILED;
    }
    for (uint32_t p = 0; p < h->pageCount; p++)
        if (!erase_page(h, p)) return ECODE_NVM3_ERR_ERASE_FAILED;
    return ECODE_NVM3_OK;
}

} // extern "C"
