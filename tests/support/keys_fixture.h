#pragma once
/*
 * What the key tests share: the development key set as a key-store image
 * (tests/fixtures/keystore, the provisioning the firmware's known answers
 * are built for), images damaged on purpose, the other side's end of
 * CryptoBackup and TlsCrypto on the device's link, and a kernel task of the
 * test's own that runs firmware calls (the key-store verification) on the
 * firmware's side.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "FreeRTOS.h"
#include "build/build_info.h"
#include "channels/crypto_backup.h"
#include "channels/tls_crypto.h"
#include "firmware_test.h"
#include "keys/keystore_image.h"
#include "link_vchip.h"
#include "task.h"

namespace keys_fixture {

namespace os = other_side;

/* ---- images ---- */

inline std::vector<os::KeystoreItem> development_items() { return os::keystore_items_load(VELMO_KEYSTORE_ITEMS); }

inline std::vector<uint8_t> development_image() { return os::keystore_image_build(development_items()); }

/* The bytes of a fixture file. */
inline std::vector<uint8_t> fixture_file(const std::string &name)
{
    std::string dir = VELMO_KEYSTORE_ITEMS;
    dir = dir.substr(0, dir.rfind('/'));
    FILE *f = fopen((dir + "/" + name).c_str(), "rb");
    EXPECT_NE(f, nullptr) << name;
    std::vector<uint8_t> bytes;
    if (!f) return bytes;
    for (int c; (c = fgetc(f)) != EOF;) bytes.push_back((uint8_t)c);
    fclose(f);
    return bytes;
}

/* The slot of (type, id) in Main, as the image lists it. */
inline os::KeystoreItem slot_of(const std::vector<uint8_t> &image, uint32_t type, uint32_t id)
{
    for (const os::KeystoreItem &i : os::keystore_image_list(image).items)
        if (i.partition == os::KeystorePartitionMain && i.type == type && i.id == id) return i;
    ADD_FAILURE() << "no slot " << type << "/" << id;
    return {};
}

/* The image with one data byte of (type, id)'s slot flipped: its checksum
 * no longer holds. */
inline std::vector<uint8_t> tampered(std::vector<uint8_t> image, uint32_t type, uint32_t id)
{
    os::KeystoreItem s = slot_of(image, type, id);
    image[s.offset + os::kKeystoreSlotHeaderSize] ^= 0x01;
    return image;
}

/* Key type numbers, as the store keeps them. */
enum : uint32_t {
    kAes256 = 2,
    kEcdsaPriv256 = 8,
    kEcdsaPub256 = 10,
    kCsr = 11,
    kCrt = 12,
};

/* ---- a firmware call on a task of the test's own ---- */

struct Caller {
    std::function<void()> job;
    bool done = false;
};

inline Caller &caller()
{
    static Caller c;
    return c;
}

inline void caller_task(void *)
{
    for (;;) {
        if (caller().job && !caller().done) {
            caller().job();
            caller().done = true;
        }
        vTaskDelay(1);
    }
}

/* In boot_firmware_with's hook. */
inline void start_caller()
{
    static StaticTask_t task;
    static StackType_t stack[4096];
    xTaskCreateStatic(caller_task, "KeysCall", sizeof(stack) / sizeof(stack[0]), nullptr, 20, stack, &task);
}

/* From the controller: runs `job` on the caller task, for at most `ms`. */
inline bool call_on_firmware(std::function<void()> job, uint64_t ms = 10000)
{
    caller().done = false;
    caller().job = std::move(job);
    fwtest::run_ms(ms, [] { return caller().done; });
    bool done = caller().done;
    caller().job = nullptr;
    return done;
}

/* The other side's end of CryptoBackup on a link the test holds: `replies`
 * is where the test's link handler puts the channel's payloads. */
struct BackupClient {
    os::LinkVchipAdapter &wire;
    std::vector<std::vector<uint8_t>> &replies;

    /* Sends a CryptoBackup record and runs until `count` more records
     * came, for at most `ms`; the records that came. */
    std::vector<std::vector<uint8_t>> send(const std::vector<uint8_t> &record, size_t count = 1, uint64_t ms = 5000)
    {
        size_t before = replies.size();
        EXPECT_EQ(wire.send(os::IntercomChannelIdCryptoBackup, record.data(), record.size()), record.size());
        fwtest::run_ms(ms, [&] { return replies.size() >= before + count; });
        return std::vector<std::vector<uint8_t>>(replies.begin() + (long)before, replies.end());
    }

    /* One command answered by one record: its command. */
    std::optional<uint32_t> command(const std::vector<uint8_t> &record)
    {
        std::vector<std::vector<uint8_t>> r = send(record);
        if (r.size() != 1) return std::nullopt;
        return os::crypto_backup_decode_event(r[0]).cmd;
    }

    /* Read: Ask and 40 blocks; the 20480 bytes, or nothing. */
    std::optional<std::vector<uint8_t>> read_store()
    {
        std::vector<std::vector<uint8_t>> r = send(os::crypto_backup_encode_command(os::CryptoBackupCmdRead), 41);
        if (r.size() != 41 || os::crypto_backup_decode_event(r[0]).cmd != os::CryptoBackupCmdAsk) return std::nullopt;
        std::vector<uint8_t> image;
        for (size_t i = 1; i < r.size(); i++) {
            os::CryptoBackupEventDecoded d = os::crypto_backup_decode_event(r[i]);
            if (d.cmd != os::CryptoBackupCmdRead) return std::nullopt;
            image.insert(image.end(), d.data.begin(), d.data.end());
        }
        return image;
    }

    /* UserDataWipe, then a Write of every block that is not erased. */
    bool restore(const std::vector<uint8_t> &image)
    {
        if (command(os::crypto_backup_encode_command(os::CryptoBackupCmdUserDataWipe)) != os::CryptoBackupCmdAsk)
            return false;
        for (uint32_t at = 0; at < os::kCryptoBackupRegionSize; at += os::kCryptoBackupDataMax) {
            std::span<const uint8_t> block(image.data() + at, os::kCryptoBackupDataMax);
            if (std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xFF; })) continue;
            if (command(os::crypto_backup_encode_write(at, block)) != os::CryptoBackupCmdAsk) return false;
        }
        return true;
    }
};

/* ---- the other side ---- */

struct Device {
    /* Boots the firmware (with the caller task) and brings the link up. */
    explicit Device(std::function<void()> before_reset = {})
    {
        fwtest::boot_firmware_with([before_reset] {
            start_caller();
            if (before_reset) before_reset();
        });
        os::LinkConfig cfg;
        cfg.git_hash = os::build_git_hash();
        wire.emplace(cfg, [this](const os::LinkEvent &e) { on_event(e); });
        wire->open_channel(os::IntercomChannelIdCryptoBackup);
        wire->open_channel(os::IntercomChannelIdTlsCrypto);
    }
    ~Device() { wire.reset(); }

    void on_event(const os::LinkEvent &event)
    {
        const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&event);
        if (f == nullptr) return;
        std::span<const uint8_t> p = f->payload();
        if (f->channel_id() == os::IntercomChannelIdCryptoBackup) backup.emplace_back(p.begin(), p.end());
        if (f->channel_id() == os::IntercomChannelIdTlsCrypto) tls.emplace_back(p.begin(), p.end());
        times.push_back(fwtest::now_ms());
    }

    /* Link up, both channels announced both ways, the services' start over. */
    bool ready(uint64_t ms = 15000)
    {
        auto done = [this] {
            const os::LinkEngine &e = wire->engine();
            return e.status() == os::IntercomStatusOk && e.peer_channel_ready(os::IntercomChannelIdCryptoBackup) &&
                e.peer_channel_ready(os::IntercomChannelIdTlsCrypto) &&
                fwtest::log().find("[Nvm] \033[0mInit OK") != std::string::npos;
        };
        fwtest::run_ms(ms, done);
        return done();
    }

    BackupClient backup_client() { return BackupClient {*wire, backup}; }
    std::vector<std::vector<uint8_t>> backup_send(const std::vector<uint8_t> &record, size_t replies = 1,
                                                  uint64_t ms = 5000)
    {
        return backup_client().send(record, replies, ms);
    }
    std::optional<uint32_t> backup_command(const std::vector<uint8_t> &record)
    {
        return backup_client().command(record);
    }
    std::optional<std::vector<uint8_t>> read_store() { return backup_client().read_store(); }
    bool restore(const std::vector<uint8_t> &image) { return backup_client().restore(image); }

    /* A TlsCrypto request and its answer. */
    std::optional<os::TlsCryptoResponseDecoded> tls_ask(const std::vector<uint8_t> &request, uint64_t ms = 5000)
    {
        size_t before = tls.size();
        EXPECT_EQ(wire->send(os::IntercomChannelIdTlsCrypto, request.data(), request.size()), request.size());
        fwtest::run_ms(ms, [&] { return tls.size() > before; });
        if (tls.size() == before) return std::nullopt;
        EXPECT_EQ(tls[before].size(), os::kTlsCryptoResponseSize);
        return os::tls_crypto_decode_response(tls[before]);
    }

    std::optional<os::LinkVchipAdapter> wire;
    std::vector<std::vector<uint8_t>> backup, tls;
    std::vector<double> times;
};

/* The log's lines that hold `text`. */
inline size_t count_log(const std::string &text)
{
    size_t n = 0;
    const std::string &log = fwtest::log();
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

/* A log line as it reaches the log UART, without its tick stamp. */
inline std::string log_line(char level, const char *tag, const std::string &text)
{
    const char *colour = level == 'E' ? "\033[0;31m"
        : level == 'W'                ? "\033[0;33m"
        : level == 'I'                ? "\033[0;32m"
                                      : "\033[0;34m";
    return std::string(colour) + "[" + level + "][" + tag + "] \033[0m" + text + "\r\n";
}

} // namespace keys_fixture
