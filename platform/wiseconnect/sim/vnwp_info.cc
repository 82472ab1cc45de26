/*
 * The network processor's facts about itself: its firmware version and the
 * BLE controller's public address, both from the world (vnwp.h's
 * WorldConfig::info). Each answers after the processor's command time.
 *
 * Beside them, the master boot record that the processor's boot loader
 * keeps in the code flash at 0x081F0000 (496 bytes, read-only to the
 * application core): its bytes are WorldConfig::info.mbr, read word by
 * word; a write is ignored, as a write to code flash outside programming
 * is on the chip.
 */
#include <cstring>

#include "si91x_nwp_info.h"
#include "vchip.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

constexpr uint32_t kMbrBase = 0x081F0000u, kMbrSize = 0x200u;

class MbrBlock : public vchip::Model {
public:
    uint32_t read(uint32_t off, unsigned) override
    {
        const auto &mbr = world().info.mbr;
        uint32_t v = 0;
        for (unsigned i = 0; i < 4; i++) {
            if (off + i < mbr.size()) v |= (uint32_t)mbr[off + i] << (8 * i);
        }
        return v;
    }
    void write(uint32_t, uint32_t, unsigned) override { }
};

MbrBlock g_mbr;

class InfoPart : public Part {
public:
    const char *name() const override { return "info"; }
    void power_on() override { vchip::bus_map(kMbrBase, kMbrSize, &g_mbr); }
    bool command(uint32_t token, uint32_t code, const std::vector<uint8_t> &) override
    {
        const WorldConfig &w = world();
        if (code == NWP_CMD_FIRMWARE_VERSION) {
            NWP_FirmwareVersionRecord r = {};
            r.chip_id = w.info.chip_id;
            r.rom_id = w.info.rom_id;
            r.major = w.info.major;
            r.minor = w.info.minor;
            r.security_version = w.info.security_version;
            r.patch_num = w.info.patch_num;
            r.customer_id = w.info.customer_id;
            r.build_num = w.info.build_num;
            processor().respond(token, code, NWP_STATUS_OK, &r, sizeof r, w.timing.command_ms);
            return true;
        }
        return false;
    }
};

InfoPart g_info_part;

} // namespace

Part &info_part() { return g_info_part; }

} // namespace vnwp
