/*
 * The NVM flash region and its programming controller (see si91x_flash.h).
 *
 * Where this differs from the chip:
 * - Operations take no time and never fail on their own; only a power cut
 *   (flash_cut_after) spoils them.
 * - A torn program clears the word's low 16 bits as asked and leaves its
 *   high 16 bits as they were; a torn erase resets the first half of the
 *   sector. Real flash leaves less predictable states; these two are the
 *   hard ones for a store (a word that is neither old nor new, a sector
 *   whose start looks erased while the rest is not).
 * - Bus writes straight into the region are ignored, as on the chip.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "vchip.h"
#include "vchip_flash.h"
#include "vchip_internal.h"

namespace vchip {
namespace {

constexpr uint32_t kBase = NVM_FLASH_BASE;
constexpr uint32_t kSize = NVM_FLASH_SIZE;
constexpr uint32_t kSector = NVM_FLASH_SECTOR_SIZE;

struct Flash {
    Flash() { memset(bytes, 0xFF, sizeof(bytes)); }

    uint8_t bytes[kSize];
    uint64_t writes = 0;
    uint64_t erases = 0;
    bool cut_armed = false;
    uint64_t cut_left = 0;
    bool cut = false;

    /* How much of the next operation goes through: 2 whole, 1 torn, 0 none. */
    int admit()
    {
        if (cut) return 0;
        if (cut_armed) {
            if (cut_left == 0) {
                cut = true;
                cut_armed = false;
                return 1;
            }
            cut_left--;
        }
        return 2;
    }

    bool program(uint32_t addr, uint32_t value)
    {
        if (addr < kBase || addr - kBase > kSize - 4 || (addr & 3u)) return false;
        int how = admit();
        if (how == 0) return true;
        writes++;
        if (how == 1) value |= 0xFFFF0000u;
        uint32_t off = addr - kBase, old;
        memcpy(&old, bytes + off, 4);
        old &= value;
        memcpy(bytes + off, &old, 4);
        return true;
    }

    bool erase(uint32_t addr)
    {
        if (addr < kBase || addr - kBase >= kSize || ((addr - kBase) % kSector)) return false;
        int how = admit();
        if (how == 0) return true;
        writes++;
        erases++;
        memset(bytes + (addr - kBase), 0xFF, how == 1 ? kSector / 2 : kSector);
        return true;
    }
};

Flash g_flash;

class Window : public Model {
public:
    uint32_t read(uint32_t off, unsigned size) override
    {
        uint32_t v = 0;
        if (off + size <= kSize) memcpy(&v, g_flash.bytes + off, size);
        return v;
    }
    void write(uint32_t, uint32_t, unsigned) override { }
};

class Controller : public Model {
public:
    void reset() { addr = data = status = 0; }

    uint32_t read(uint32_t off, unsigned) override
    {
        switch (off) {
        case offsetof(FLASHC_Type, FLASHC_ADDR): return addr;
        case offsetof(FLASHC_Type, FLASHC_DATA): return data;
        case offsetof(FLASHC_Type, FLASHC_STATUS): return status;
        default: return 0;
        }
    }

    void write(uint32_t off, uint32_t v, unsigned) override
    {
        switch (off) {
        case offsetof(FLASHC_Type, FLASHC_ADDR): addr = v; return;
        case offsetof(FLASHC_Type, FLASHC_DATA): data = v; return;
        case offsetof(FLASHC_Type, FLASHC_CMD): {
            bool ok = false;
            if (v == FLASHC_CMD_PROGRAM)
                ok = g_flash.program(addr, data);
            else if (v == FLASHC_CMD_ERASE)
                ok = g_flash.erase(addr);
            status = ok ? 0 : FLASHC_STATUS_ERROR;
            return;
        }
        default: return;
        }
    }

    uint32_t addr = 0, data = 0, status = 0;
};

Window g_window;
Controller g_controller;

} // namespace

void power_on_flash()
{
    g_controller.reset();
    bus_map(kBase, kSize, &g_window);
    bus_map(FLASHC_BASE, 0x100u, &g_controller);
}

bool flash_load(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> image(kSize + 1);
    size_t n = fread(image.data(), 1, image.size(), f);
    fclose(f);
    if (n != kSize) return false;
    memcpy(g_flash.bytes, image.data(), kSize);
    return true;
}

bool flash_save(const std::string &path)
{
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(g_flash.bytes, 1, kSize, f) == kSize;
    ok = (fclose(f) == 0) && ok;
    if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) remove(tmp.c_str());
    return ok;
}

void flash_erase_all() { memset(g_flash.bytes, 0xFF, kSize); }

std::vector<uint8_t> flash_contents() { return std::vector<uint8_t>(g_flash.bytes, g_flash.bytes + kSize); }

void flash_set_contents(const std::vector<uint8_t> &image)
{
    size_t n = image.size() < kSize ? image.size() : kSize;
    memset(g_flash.bytes, 0xFF, kSize);
    memcpy(g_flash.bytes, image.data(), n);
}

uint64_t flash_write_count() { return g_flash.writes; }
uint64_t flash_erase_count() { return g_flash.erases; }

void flash_cut_after(uint64_t n)
{
    g_flash.cut = false;
    g_flash.cut_armed = true;
    g_flash.cut_left = n;
}

bool flash_cut_happened() { return g_flash.cut; }

void flash_power_restore()
{
    g_flash.cut = false;
    g_flash.cut_armed = false;
}

} // namespace vchip
