#pragma once
/*
 * The NVM3 object store: numbered objects in flash, each a byte string (data
 * object) or a 32-bit counter, behind a handle.
 *
 * The store is a log on flash pages (two 4 KB sectors each): every write
 * appends a record (key, type, length, data, and a CRC written last), so an
 * object's newest complete record is its value and a cut in the middle of a
 * write leaves the previous one in force. A page whose space ran out is
 * compacted: its live records are copied to the head of the log, then the
 * page is marked obsolete and erased. One erased page is always kept back
 * for that copy.
 *
 * Every operation is bracketed by nvm3_lockBegin and nvm3_lockEnd, which the
 * firmware supplies; operations never nest.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t Ecode_t;
typedef uint32_t nvm3_ObjectKey_t;

#define ECODE_NVM3_OK 0u
#define ECODE_NVM3_ERR_BASE 0xF0000000u
#define ECODE_NVM3_ERR_PARAMETER (ECODE_NVM3_ERR_BASE | 0x01u)
#define ECODE_NVM3_ERR_NOT_OPENED (ECODE_NVM3_ERR_BASE | 0x02u)
#define ECODE_NVM3_ERR_OPENED_WITH_OTHER_PARAMETERS (ECODE_NVM3_ERR_BASE | 0x03u)
#define ECODE_NVM3_ERR_ALIGNMENT_INVALID (ECODE_NVM3_ERR_BASE | 0x04u)
#define ECODE_NVM3_ERR_SIZE_TOO_SMALL (ECODE_NVM3_ERR_BASE | 0x05u)
#define ECODE_NVM3_ERR_KEY_INVALID (ECODE_NVM3_ERR_BASE | 0x06u)
#define ECODE_NVM3_ERR_KEY_NOT_FOUND (ECODE_NVM3_ERR_BASE | 0x07u)
#define ECODE_NVM3_ERR_OBJECT_IS_NOT_DATA (ECODE_NVM3_ERR_BASE | 0x08u)
#define ECODE_NVM3_ERR_OBJECT_IS_NOT_A_COUNTER (ECODE_NVM3_ERR_BASE | 0x09u)
#define ECODE_NVM3_ERR_READ_DATA_SIZE (ECODE_NVM3_ERR_BASE | 0x0Au)
#define ECODE_NVM3_ERR_WRITE_DATA_SIZE (ECODE_NVM3_ERR_BASE | 0x0Bu)
#define ECODE_NVM3_ERR_STORAGE_FULL (ECODE_NVM3_ERR_BASE | 0x0Cu)
#define ECODE_NVM3_ERR_CACHE_OVERFLOW (ECODE_NVM3_ERR_BASE | 0x0Du)
#define ECODE_NVM3_ERR_WRITE_FAILED (ECODE_NVM3_ERR_BASE | 0x0Eu)
#define ECODE_NVM3_ERR_ERASE_FAILED (ECODE_NVM3_ERR_BASE | 0x0Fu)

#define NVM3_OBJECTTYPE_DATA 0u
#define NVM3_OBJECTTYPE_COUNTER 1u

/* Keys are 24 bits wide. */
#define NVM3_KEY_MIN 0u
#define NVM3_KEY_MAX 0xFFFFFFu

#define NVM3_MAX_OBJECT_SIZE 4092u
/* The store's page: two flash sectors. The area holds 3 to NVM3_MAX_PAGES. */
#define NVM3_PAGE_SIZE 0x2000u
#define NVM3_MAX_PAGES 16u

/* One object the handle knows of: where its newest record is. */
typedef struct {
    nvm3_ObjectKey_t key;
    uint32_t addr;
    uint16_t len;
    uint8_t type;
} nvm3_CacheEntry_t;

typedef struct {
    uint32_t nvmAdr;             /* flash address of the area, page-aligned */
    size_t nvmSize;              /* multiple of NVM3_PAGE_SIZE */
    nvm3_CacheEntry_t *cachePtr; /* one entry per object the store may hold */
    size_t cacheEntryCount;
    size_t maxObjectSize;  /* at most NVM3_MAX_OBJECT_SIZE */
    size_t repackHeadroom; /* kept for the interface; compaction runs when a page fills */
} nvm3_Init_t;

typedef struct {
    uint32_t seq;
    uint32_t used; /* bytes from the page start up to the first free word */
    uint8_t state;
} nvm3_Page_t;

typedef struct {
    bool opened;
    nvm3_Init_t init;
    uint32_t pageCount;
    nvm3_Page_t pages[NVM3_MAX_PAGES];
    int32_t head; /* page that takes appends, -1 before the first write */
    uint32_t nextSeq;
    size_t objects;
    size_t liveBytes; /* record bytes of all objects' newest records */
} nvm3_Handle_t;

extern nvm3_Handle_t *nvm3_defaultHandle;
extern const nvm3_Init_t *nvm3_defaultInit;

/* Supplied by the firmware. */
void nvm3_lockBegin(void);
void nvm3_lockEnd(void);

/* Opens `h` on the area of `i`, reading the log (and finishing what a power
 * cut interrupted). Opening an opened handle with the same parameters is a
 * success. */
Ecode_t nvm3_open(nvm3_Handle_t *h, const nvm3_Init_t *i);
Ecode_t nvm3_close(nvm3_Handle_t *h);
Ecode_t nvm3_initDefault(void);
Ecode_t nvm3_deinitDefault(void);

/* Type (NVM3_OBJECTTYPE_*) and size (data length, 4 for a counter). */
Ecode_t nvm3_getObjectInfo(nvm3_Handle_t *h, nvm3_ObjectKey_t key, uint32_t *type, size_t *len);
/* The first `len` bytes of a data object (`len` at most its size). */
Ecode_t nvm3_readData(nvm3_Handle_t *h, nvm3_ObjectKey_t key, void *value, size_t len);
Ecode_t nvm3_readPartialData(nvm3_Handle_t *h, nvm3_ObjectKey_t key, void *value, size_t ofs, size_t len);
/* Creates or replaces a data object of 0 to maxObjectSize bytes; replaces
 * a counter under the same key too. */
Ecode_t nvm3_writeData(nvm3_Handle_t *h, nvm3_ObjectKey_t key, const void *value, size_t len);
Ecode_t nvm3_readCounter(nvm3_Handle_t *h, nvm3_ObjectKey_t key, uint32_t *value);
Ecode_t nvm3_writeCounter(nvm3_Handle_t *h, nvm3_ObjectKey_t key, uint32_t value);
/* Adds one (a missing counter starts from 0); `newValue` may be null. */
Ecode_t nvm3_incrementCounter(nvm3_Handle_t *h, nvm3_ObjectKey_t key, uint32_t *newValue);
Ecode_t nvm3_deleteObject(nvm3_Handle_t *h, nvm3_ObjectKey_t key);
size_t nvm3_countObjects(nvm3_Handle_t *h);
/* Fills `keyList` with up to `keyListSize` keys in [keyMin, keyMax] and
 * returns how many there are in all (keyList may be null to count). */
size_t nvm3_enumObjects(nvm3_Handle_t *h, nvm3_ObjectKey_t *keyList, size_t keyListSize, nvm3_ObjectKey_t keyMin,
                        nvm3_ObjectKey_t keyMax);
/* Deletes every object and erases the area. */
Ecode_t nvm3_eraseAll(nvm3_Handle_t *h);

#ifdef __cplusplus
}
#endif
