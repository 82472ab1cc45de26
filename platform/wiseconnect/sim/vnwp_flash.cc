/*
 * The network processor's common flash: kCommonFlashSize bytes of its own
 * flash that the host reads, programs and erases by command.
 *
 * What it models:
 * - Read (NWP_CMD_FLASH_READ): 1 to NWP_FLASH_READ_MAX bytes inside the
 *   region, answered in the response.
 * - Program (NWP_CMD_FLASH_PROGRAM): the bytes are copied from host memory
 *   as the command is taken and programmed as NOR flash programs: each
 *   stored byte becomes the AND of itself and the new one, so bits only
 *   ever clear and programming an erased byte stores the byte.
 * - Erase (NWP_CMD_FLASH_ERASE): every 4 KiB sector the range touches is
 *   set to 0xFF.
 * - A zero length, a range outside the region or a malformed record is
 *   NWP_STATUS_INVALID_PARAMETER, and nothing changes.
 * - The contents survive power-ons; velmo-sim saves and loads them.
 *
 * Where it differs from a real processor: a program or an erase takes the
 * command time whatever its size; flash does not wear out.
 */
#include <cstdio>
#include <cstring>

#include "vnwp.h"
#include "vnwp_crypto.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

bool in_region(uint32_t address, uint32_t length)
{
    return length > 0 && address < kCommonFlashSize && length <= kCommonFlashSize - address;
}

class CommonFlashPart : public Part {
public:
    CommonFlashPart() { memset(bytes, 0xFF, sizeof bytes); }

    const char *name() const override { return "common flash"; }
    /* The flash keeps its contents. */
    void power_on() override { }

    bool command(uint32_t token, uint32_t code, const std::vector<uint8_t> &payload) override
    {
        uint32_t delay = world().timing.command_ms;
        switch (code) {
        case NWP_CMD_FLASH_READ: {
            NWP_FlashReadRecord r;
            if (payload.size() != sizeof r) break;
            memcpy(&r, payload.data(), sizeof r);
            if (!in_region(r.address, r.length) || r.length > NWP_FLASH_READ_MAX) break;
            processor().respond(token, code, NWP_STATUS_OK, bytes + r.address, r.length, delay);
            return true;
        }
        case NWP_CMD_FLASH_PROGRAM: {
            NWP_FlashWriteRecord r;
            if (payload.size() != sizeof r) break;
            memcpy(&r, payload.data(), sizeof r);
            if (!in_region(r.address, r.length) || r.data_addr == 0) break;
            const uint8_t *data = (const uint8_t *)(uintptr_t)r.data_addr;
            uint32_t n = r.length;
            uint32_t status = NWP_STATUS_OK;
            if (tear_armed && tear_after) {
                tear_after--;
            } else if (tear_armed) {
                tear_armed = false;
                n = tear_bytes < n ? tear_bytes : n;
                status = NWP_STATUS_FAIL;
            }
            for (uint32_t i = 0; i < n; i++) bytes[r.address + i] &= data[i];
            programs++;
            processor().respond(token, code, status, nullptr, 0, delay);
            return true;
        }
        case NWP_CMD_FLASH_ERASE: {
            NWP_FlashWriteRecord r;
            if (payload.size() != sizeof r) break;
            memcpy(&r, payload.data(), sizeof r);
            if (!in_region(r.address, r.length)) break;
            uint32_t first = r.address / kCommonFlashSector * kCommonFlashSector;
            uint32_t end = (r.address + r.length + kCommonFlashSector - 1) / kCommonFlashSector * kCommonFlashSector;
            memset(bytes + first, 0xFF, end - first);
            erases += (end - first) / kCommonFlashSector;
            processor().respond(token, code, NWP_STATUS_OK, nullptr, 0, delay);
            return true;
        }
        default: return false;
        }
        processor().respond(token, code, NWP_STATUS_INVALID_PARAMETER, nullptr, 0, delay);
        return true;
    }

    uint8_t bytes[kCommonFlashSize];
    bool tear_armed = false;
    uint32_t tear_bytes = 0, tear_after = 0;
    uint64_t programs = 0, erases = 0;
};

CommonFlashPart g_flash;

} // namespace

Part &common_flash_part() { return g_flash; }

bool common_flash_load(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> image(kCommonFlashSize + 1);
    size_t n = fread(image.data(), 1, image.size(), f);
    fclose(f);
    if (n != kCommonFlashSize) return false;
    memcpy(g_flash.bytes, image.data(), kCommonFlashSize);
    return true;
}

bool common_flash_save(const std::string &path)
{
    std::string tmp = path + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(g_flash.bytes, 1, kCommonFlashSize, f) == kCommonFlashSize;
    ok = (fclose(f) == 0) && ok;
    if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) remove(tmp.c_str());
    return ok;
}

std::vector<uint8_t> common_flash_contents()
{
    return std::vector<uint8_t>(g_flash.bytes, g_flash.bytes + kCommonFlashSize);
}

void common_flash_set_contents(const std::vector<uint8_t> &image)
{
    size_t n = image.size() < kCommonFlashSize ? image.size() : kCommonFlashSize;
    memset(g_flash.bytes, 0xFF, kCommonFlashSize);
    memcpy(g_flash.bytes, image.data(), n);
}

void common_flash_erase_all() { memset(g_flash.bytes, 0xFF, kCommonFlashSize); }

void common_flash_poke(uint32_t address, const std::vector<uint8_t> &bytes)
{
    for (size_t i = 0; i < bytes.size() && address + i < kCommonFlashSize; i++) g_flash.bytes[address + i] = bytes[i];
}

void common_flash_clear_failures() { g_flash.tear_armed = false; }

void common_flash_tear_next_program(uint32_t bytes, uint32_t after)
{
    g_flash.tear_armed = true;
    g_flash.tear_bytes = bytes;
    g_flash.tear_after = after;
}

uint64_t common_flash_program_count() { return g_flash.programs; }
uint64_t common_flash_erase_count() { return g_flash.erases; }

} // namespace vnwp
