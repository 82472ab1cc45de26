/*
 * The key channels' receive callbacks and what the services make of them,
 * on the booted firmware with a provisioned key store: CryptoBackup records
 * and TlsCrypto requests of any size and content, handed to the callbacks
 * the services registered, as the link's receive thread would, each in a
 * buffer of its exact size.
 *
 * Input: up to four items, each a selector byte (bit 0: TlsCrypto, else
 * CryptoBackup; bit 1: keep the record's own fields, else make it a
 * plausible one with the command or type of bits 2 to 4), a little-endian
 * 16-bit size (modulo 1020) and its bytes (fewer when the input ends).
 * What must come of each: a payload of the wrong size gets no answer; a
 * CryptoBackup command this side does not serve gets Error, a Write
 * outside the store's region or of no byte gets Nack and changes no byte,
 * a Write inside changes nothing outside its range, a Read gets Ask and 40
 * blocks (the store as it is) or a Nack; a TlsCrypto request gets exactly
 * one 808-byte answer with its type and id, never Ok for a request outside
 * the protocol and always Ok for one within it while the store is the
 * provisioned one. The store is provisioned again before each input.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "FreeRTOS.h"
#include "crypto_backup_common.h"
#include "fuzz_channels.h"
#include "keys_fixture.h"
#include "task.h"
#include "tls_crypto_common.h"
#include "vnwp_crypto.h"

namespace {

namespace os = other_side;

std::vector<std::vector<uint8_t>> g_backup, g_tls;
std::optional<os::LinkVchipAdapter> g_wire;

bool boot_ready()
{
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    g_wire.emplace(cfg, [](const os::LinkEvent &event) {
        const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&event);
        if (f == nullptr) return;
        std::span<const uint8_t> p = f->payload();
        if (f->channel_id() == os::IntercomChannelIdCryptoBackup) g_backup.emplace_back(p.begin(), p.end());
        if (f->channel_id() == os::IntercomChannelIdTlsCrypto) g_tls.emplace_back(p.begin(), p.end());
    });
    g_wire->open_channel(os::IntercomChannelIdCryptoBackup);
    g_wire->open_channel(os::IntercomChannelIdTlsCrypto);
    auto ready = [] {
        const os::LinkEngine &e = g_wire->engine();
        return e.status() == os::IntercomStatusOk && e.peer_channel_ready(os::IntercomChannelIdCryptoBackup) &&
            e.peer_channel_ready(os::IntercomChannelIdTlsCrypto) &&
            fwtest::log().find("[Nvm] \033[0mInit OK") != std::string::npos;
    };
    fwtest::run_ms(15000, ready);
    return ready();
}

void deliver(IntercomChannelId id, const std::vector<uint8_t> &bytes) { fwfuzz::deliver_to_channel(id, bytes); }
using fwfuzz::wait_until;

uint32_t field(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v = 0;
    if (b.size() >= at + 4) memcpy(&v, b.data() + at, 4);
    return v;
}

void check_backup(const std::vector<uint8_t> &record, const std::vector<uint8_t> &before)
{
    size_t n = g_backup.size();
    deliver(IntercomChannelIdCryptoBackup, record);
    if (record.size() != sizeof(CryptoBackupEvent)) {
        vTaskDelay(20);
        fwfuzz::require(g_backup.size() == n, "a record of the wrong size was answered");
        return;
    }
    uint32_t cmd = field(record, 0), address = field(record, 4), size = field(record, 8);
    size_t expect = cmd == CryptoBackupCmdRead ? 41 : 1;
    wait_until(
        [&] {
            return g_backup.size() >= n + expect ||
                (g_backup.size() > n + 1 && field(g_backup.back(), 0) == CryptoBackupCmdNack);
        },
        2000);
    vTaskDelay(20);
    fwfuzz::require(g_backup.size() > n, "a command got no answer");
    for (size_t i = n; i < g_backup.size(); i++)
        fwfuzz::require(g_backup[i].size() == sizeof(CryptoBackupEvent), "a reply is not 524 bytes");
    uint32_t answer = field(g_backup[n], 0);
    std::vector<uint8_t> after = vnwp::common_flash_contents();
    if (cmd > CryptoBackupCmdUserDataWipe) {
        fwfuzz::require(answer == CryptoBackupCmdError, "an unknown command was not answered Error");
        fwfuzz::require(after == before, "an unknown command changed the store");
    } else if (cmd == CryptoBackupCmdWrite) {
        bool inside = size >= 1 && size <= 512 && address < 0x5000 && size <= 0x5000 - address;
        if (!inside) fwfuzz::require(answer == CryptoBackupCmdNack, "a write outside the store was not refused");
        for (size_t i = 0; i < after.size(); i++) {
            if (inside && i >= address && i < address + size) continue;
            fwfuzz::require(after[i] == before[i], "a write changed a byte outside its range");
        }
    } else if (cmd == CryptoBackupCmdRead) {
        fwfuzz::require(answer == CryptoBackupCmdAsk, "a Read was not acknowledged");
        fwfuzz::require(g_backup.size() == n + 41, "a Read did not give 40 blocks");
        for (size_t b = 0; b < 40; b++)
            fwfuzz::require(memcmp(g_backup[n + 1 + b].data() + 12, before.data() + b * 512, 512) == 0,
                            "a backup block is not the store");
    } else if (cmd != CryptoBackupCmdUserDataWipe) {
        fwfuzz::require(answer == CryptoBackupCmdAsk && after == before, "NwpInit or NwpDeinit did something");
    }
}

void check_tls(const std::vector<uint8_t> &request, bool provisioned)
{
    size_t n = g_tls.size();
    deliver(IntercomChannelIdTlsCrypto, request);
    if (request.size() != sizeof(TlsCryptoRequest)) {
        vTaskDelay(20);
        fwfuzz::require(g_tls.size() == n, "a request of the wrong size was answered");
        return;
    }
    wait_until([&] { return g_tls.size() > n; }, 2000);
    vTaskDelay(5);
    fwfuzz::require(g_tls.size() == n + 1, "a request did not get exactly one answer");
    const std::vector<uint8_t> &r = g_tls.back();
    fwfuzz::require(r.size() == sizeof(TlsCryptoResponse), "an answer is not 808 bytes");
    fwfuzz::require(r[0] == request[0] && r[2] == request[2] && r[3] == request[3], "the type or id is not echoed");
    bool within = request[0] < 2 && request[4] < 2 && (request[0] == 0 || field(request, 808) <= 800);
    /* The provisioned set holds no private key 0x10. */
    if (request[0] == 1 && request[4] == 0) within = false;
    if (!within) fwfuzz::require(r[1] == TlsCryptoStatusErrorInternal, "a request outside the protocol was served");
    if (within && provisioned) fwfuzz::require(r[1] == TlsCryptoStatusOk, "a request of the provisioned store failed");
    fwfuzz::require(r[1] == TlsCryptoStatusOk || r[1] == TlsCryptoStatusErrorInternal,
                    "a status the device never sends");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    struct Item {
        bool tls;
        std::vector<uint8_t> bytes;
    };
    std::vector<Item> items;
    for (size_t at = 0; at + 3 <= size && items.size() < 4;) {
        uint8_t sel = data[at];
        size_t n = (size_t)(data[at + 1] | data[at + 2] << 8) % 1020;
        at += 3;
        n = std::min(n, size - at);
        Item item {(sel & 1) != 0, std::vector<uint8_t>(data + at, data + at + n)};
        at += n;
        if ((sel & 2) == 0) {
            /* A plausible record: the right size, a chosen command or type. */
            item.bytes.resize(item.tls ? sizeof(TlsCryptoRequest) : sizeof(CryptoBackupEvent), 0);
            uint32_t what = (sel >> 2) & 7;
            if (item.tls)
                item.bytes[0] = (uint8_t)(what & 1), item.bytes[4] = (uint8_t)((what >> 1) & 1);
            else
                memcpy(item.bytes.data(), &what, 4);
        }
        items.push_back(std::move(item));
    }

    static const std::vector<uint8_t> provisioned = keys_fixture::development_image();
    static const fwfuzz::FirmwareBoot boot = {[] { vnwp::common_flash_set_contents(provisioned); }, boot_ready};
    static bool booted;
    if (!booted) {
        fwfuzz::run_on_firmware([] {}, boot);
        booted = true;
    }
    vnwp::common_flash_set_contents(provisioned);
    fwfuzz::run_on_firmware(
        [&] {
            for (const Item &item : items) {
                if (item.tls) {
                    check_tls(item.bytes, vnwp::common_flash_contents() == provisioned);
                } else {
                    check_backup(item.bytes, vnwp::common_flash_contents());
                }
            }
        },
        boot, 30000);
    return 0;
}
