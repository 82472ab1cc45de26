/*
 * velmo crypto and velmo tls: the device's key store and its TLS identity,
 * through the channels that a running velmo-sim serves.
 *
 *   velmo crypto backup FILE | restore FILE | wipe --yes | list [FILE]
 *              | image LIST FILE                 [--device PATH] [--timeout SECONDS]
 *   velmo tls cert [--key KEY] [--out FILE]
 *   velmo tls sign [--key KEY] [--out FILE] MESSAGE_FILE
 *
 * Exit statuses as every device command's (velmo_session.h).
 */
#include "velmo_keys.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "channels/crypto_backup.h"
#include "channels/tls_crypto.h"
#include "keys/keystore_image.h"
#include "velmo_session.h"

using namespace other_side;

namespace velmo_tool {
namespace {

// Backs up, restores, wipes, lists and builds key-store images, and fetches certificates and
// signatures from the device. cmd_crypto and cmd_tls both call parse to fill this struct and then
// run, which picks the do_ function through a lambda and maps its outcome to an exit status.
// Key-store work goes through backup_command, which allows one command at a time and waits for its
// acknowledgement; TLS work goes through tls_request, which matches the answer to the request by
// id and type. One deadline, taken before the session opens, covers a whole exchange. Errors
// travel as Failure exceptions.
struct Options {
    std::string device = local_channels_default_path();
    double timeout = 30;
    TlsCryptoKeyId key = TlsCryptoKeyIdDevice;
    std::string out;
    // Read by do_wipe alone, as the confirmation that the store may be erased.
    bool yes = false;
};

/* ---- files ---- */

std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> bytes;
    // A dash means standard input, so a message to sign can be piped in.
    if (path == "-") {
        uint8_t buf[4096];
        // read returns 0 at the end of the input, which ends the loop; an empty input gives an
        // empty vector and no error.
        for (ssize_t n; (n = read(0, buf, sizeof buf)) != 0;) {
            if (n < 0) {
                // A signal interrupted the call before it read anything, so the same read is tried
                // again.
                if (errno == EINTR) continue;
                throw Failure {kUsage, std::string("standard input: ") + strerror(errno)};
            }
            bytes.insert(bytes.end(), buf, buf + n);
        }
        return bytes;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) throw Failure {kUsage, path + ": " + strerror(errno)};
    // Stream-buffer iterators deliver the raw bytes. The formatted >> operator would skip
    // whitespace bytes and damage binary data.
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return bytes;
}

/* Whole or not at all: a new file under a temporary name, then renamed. */
void write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // The temporary file lies next to its target, so the rename stays within one file system and
    // replaces an older file in one step.
    std::string tmp = path + ".part";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) throw Failure {kUsage, path + ": " + strerror(errno)};
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the expression so that the file is closed even after a short write.
    // Its result counts too, because buffered data may fail to reach the disk only at this point.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        // Saved before unlink, which may set errno itself and hide the real cause.
        int e = errno;
        unlink(tmp.c_str());
        throw Failure {kUsage, path + ": " + strerror(e)};
    }
}

// Two lower-case digits a byte, and b holds them plus the terminating null: the bytes 0A FF give
// "0aff".
std::string hex(const std::vector<uint8_t> &bytes)
{
    std::string s;
    char b[3];
    for (uint8_t c : bytes) {
        snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

// Base64 turns each 3 bytes into 4 characters, with = filling up a short last group. The text is
// then cut into lines of 64 characters between the BEGIN and END lines.
std::string pem(const std::vector<uint8_t> &der, const char *label)
{
    static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < der.size(); i += 3) {
        // Packs up to three bytes into 24 bits, with zeros for missing ones. A lone last byte 4D
        // gives 4D0000: the 6-bit indices 19 and 16 are T and Q, and the two missing bytes become
        // padding, so "TQ==".
        uint32_t v =
            (uint32_t)der[i] << 16 | (i + 1 < der.size() ? der[i + 1] << 8 : 0) | (i + 2 < der.size() ? der[i + 2] : 0);
        b64 += kB64[v >> 18 & 63];
        b64 += kB64[v >> 12 & 63];
        b64 += i + 1 < der.size() ? kB64[v >> 6 & 63] : '=';
        b64 += i + 2 < der.size() ? kB64[v & 63] : '=';
    }
    std::string s = std::string("-----BEGIN ") + label + "-----\n";
    // substr stops at the end of the string, so the last line may be shorter: 100 characters make
    // lines of 64 and 36.
    for (size_t i = 0; i < b64.size(); i += 64) s += b64.substr(i, 64) + "\n";
    return s + "-----END " + label + "-----\n";
}

/* ---- CryptoBackup ---- */

CryptoBackupEventDecoded backup_answer(Session &s, LinkTimeNs deadline, const std::string &what)
{
    // Both waiting and decoding can fail: await_payload throws its own Failure, and an undecodable
    // payload becomes kBadAnswer here.
    std::vector<uint8_t> payload = await_payload(s, IntercomChannelIdCryptoBackup, deadline, what);
    try {
        return crypto_backup_decode_event(payload);
    } catch (const CryptoBackupDecodeError &e) {
        throw Failure {kBadAnswer, std::string("the device's answer cannot be read: ") + e.what()};
    }
}

/* Sends a command and waits for its acknowledgement. */
void backup_command(Session &s, const CryptoBackupBytes &command, LinkTimeNs deadline, const std::string &what)
{
    // Answers are matched to commands by order alone. Waiting here before the next command is sent
    // is what keeps the two in step.
    s.client().send(LocalKind::Data, IntercomChannelIdCryptoBackup, command);
    CryptoBackupEventDecoded r = backup_answer(s, deadline, "answer to " + what);
    // CryptoBackupCmdAsk is the acknowledgement that counts as success. Nack is a refusal by the
    // device, and any other command is reported by its name.
    if (r.cmd == CryptoBackupCmdAsk) return;
    if (r.cmd == CryptoBackupCmdNack) throw Failure {kFailed, what + " failed on the device (Nack)"};
    throw Failure {kFailed, what + " answered " + crypto_backup_cmd_get_name(r.cmd)};
}

void open_backup(Session &s, LinkTimeNs deadline)
{
    s.open(IntercomChannelIdCryptoBackup, deadline, "key backup server");
}

// A single Read command starts the transfer. After its acknowledgement the device sends block
// after block without being asked again, and they are joined in order of arrival until the whole
// region is held.
std::vector<uint8_t> read_store(Session &s, LinkTimeNs deadline)
{
    backup_command(s, crypto_backup_encode_command(CryptoBackupCmdRead), deadline, "the backup");
    std::vector<uint8_t> image;
    while (image.size() < kCryptoBackupRegionSize) {
        // The block number is for the error text and counts from 1. 20480 bytes in 40 blocks make
        // 512 each, so with 1024 bytes held the wait is for block 3.
        CryptoBackupEventDecoded r = backup_answer(
            s, deadline, "backup block " + std::to_string(image.size() / kCryptoBackupDataMax + 1) + " of 40");
        // A Nack can still come after some blocks have arrived; the partial image is then dropped
        // with the exception.
        if (r.cmd == CryptoBackupCmdNack)
            throw Failure {kFailed,
                           "the device could not read its key store after " + std::to_string(image.size()) + " bytes"};
        if (r.cmd != CryptoBackupCmdRead)
            throw Failure {kBadAnswer,
                           "a backup block was expected, the device sent " + crypto_backup_cmd_get_name(r.cmd)};
        image.insert(image.end(), r.data.begin(), r.data.end());
    }
    return image;
}

std::string summary(const std::vector<uint8_t> &image)
{
    KeystoreListing l = keystore_image_list(image);
    // Indexed by an item's partition number: 0 is Main, 1 is User. One item in the first and three
    // in the second read "1 item in Main, 3 in User".
    size_t n[2] = {0, 0};
    for (const KeystoreItem &i : l.items) n[i.partition]++;
    return std::to_string(n[0]) + " item" + (n[0] == 1 ? "" : "s") + " in Main, " + std::to_string(n[1]) + " in User";
}

int do_backup(const Options &o, const std::string &file)
{
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    open_backup(s, deadline);
    // The whole store is read before the file is touched, so a transfer that fails leaves an
    // existing backup as it was.
    std::vector<uint8_t> image = read_store(s, deadline);
    write_file(file, image);
    printf("key store saved to %s: %zu bytes, %s\n", file.c_str(), image.size(), summary(image).c_str());
    return kOk;
}

int do_restore(const Options &o, const std::string &file)
{
    std::vector<uint8_t> image = read_file(file);
    // Checked before the wipe, so that a wrong file costs the device nothing. The write loop also
    // relies on it, since it takes full blocks straight from this vector.
    if (image.size() != kKeystoreImageSize)
        throw Failure {kUsage,
                       file + " has " + std::to_string(image.size()) + " bytes; a key-store image has " +
                           std::to_string(kKeystoreImageSize)};
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    open_backup(s, deadline);
    // The wipe has to come first: the loop skips blocks that are all FF, and without it the old
    // contents would stay in those places.
    backup_command(s, crypto_backup_encode_command(CryptoBackupCmdUserDataWipe), deadline, "the wipe");
    size_t written = 0;
    // With blocks of 512 bytes the offsets are 0, 512, 1024 and so on, up to 19968 for the
    // fortieth.
    for (uint32_t at = 0; at < kCryptoBackupRegionSize; at += kCryptoBackupDataMax) {
        std::span<const uint8_t> block(image.data() + at, kCryptoBackupDataMax);
        /* The wipe left the flash erased: an erased block is there already. */
        if (std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0xFF; })) continue;
        char what[48];
        // Names the block in any error message by its offset: 1024 shows as 0x0400.
        snprintf(what, sizeof what, "the write at 0x%04X", (unsigned)at);
        // Each write is acknowledged before the next one goes out. If one fails, the restore stops
        // there, with the wipe and the earlier writes already done.
        backup_command(s, crypto_backup_encode_write(at, block), deadline, what);
        written++;
    }
    printf("key store restored from %s: %zu blocks written, %s\n", file.c_str(), written, summary(image).c_str());
    return kOk;
}

int do_wipe(const Options &o)
{
    // Tested before a session exists, so a wipe without --yes never reaches the device.
    if (!o.yes)
        throw Failure {kUsage,
                       "wipe erases every key, certificate and item of the device's key store; "
                       "add --yes to do it"};
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    open_backup(s, deadline);
    backup_command(s, crypto_backup_encode_command(CryptoBackupCmdUserDataWipe), deadline, "the wipe");
    printf("key store erased (both partitions)\n");
    return kOk;
}

// A null file means that the image is read from the device. That session lives in the else branch
// and is closed before the listing is printed.
int do_list(const Options &o, const std::string *file)
{
    std::vector<uint8_t> image;
    if (file) {
        image = read_file(*file);
    } else {
        LinkTimeNs deadline = deadline_after(o.timeout);
        Session s(o.device);
        open_backup(s, deadline);
        image = read_store(s, deadline);
    }
    KeystoreListing l;
    try {
        l = keystore_image_list(image);
    } catch (const KeystoreError &e) {
        // An image that cannot be parsed is reported with the usage status, whether it came from a
        // file or from the device.
        throw Failure {kUsage, e.what()};
    }
    // The order follows the partition numbers, as both item.partition and the two closing texts in
    // l.end are indexed by them.
    const char *names[2] = {"main", "user"};
    printf("%-4s  %-17s  %-10s  %5s  %s\n", "PART", "TYPE", "ID", "BYTES", "FLAGS");
    for (const KeystoreItem &i : l.items)
        printf("%-4s  %-17s  0x%08X  %5zu  %s\n", names[i.partition], keystore_type_get_name(i.type).c_str(), i.id,
               i.data.size(), i.flags & kKeystoreFlagWrap ? "wrapped" : "-");
    // One closing line for each partition, printed even when it holds no items.
    for (int p = 0; p < 2; p++) printf("%s: %s\n", names[p], l.end[p].c_str());
    return kOk;
}

// Works on local files alone, with no session. The image is built completely before write_file
// runs, so an error in the list leaves an existing output file alone.
int do_image(const std::string &list, const std::string &file)
{
    std::vector<uint8_t> image;
    try {
        image = keystore_image_build(keystore_items_load(list));
    } catch (const KeystoreError &e) {
        throw Failure {kUsage, e.what()};
    }
    write_file(file, image);
    printf("key-store image %s: %s\n", file.c_str(), summary(image).c_str());
    return kOk;
}

/* ---- TlsCrypto ---- */

TlsCryptoResponseDecoded tls_request(const Options &o, const TlsCryptoRequestBytes &request)
{
    // Each request gets a session of its own, closed on return or when a Failure is thrown.
    LinkTimeNs deadline = deadline_after(o.timeout);
    Session s(o.device);
    s.open(IntercomChannelIdTlsCrypto, deadline, "TLS signing service");
    s.client().send(LocalKind::Data, IntercomChannelIdTlsCrypto, request);
    // Reads the id back from the encoded request, low byte first: 34 12 gives 0x1234. Byte 0 holds
    // the request type and byte 4 the key, which are used below.
    uint16_t id = (uint16_t)(request[2] | request[3] << 8);
    // The deadline stays fixed across rounds, so skipped answers cannot prolong the wait;
    // await_payload throws once it has passed.
    for (;;) {
        std::vector<uint8_t> payload = await_payload(s, IntercomChannelIdTlsCrypto, deadline,
                                                     tls_crypto_request_type_get_name(request[0]) + " answer");
        TlsCryptoResponseDecoded r;
        try {
            r = tls_crypto_decode_response(payload);
        } catch (const TlsCryptoDecodeError &e) {
            throw Failure {kBadAnswer, std::string("the device's answer cannot be read: ") + e.what()};
        }
        /* An answer to an earlier request that gave up waiting is not ours. */
        if (r.id != id || r.type != request[0]) continue;
        // Looked at only after id and type have matched, so a failure that belongs to another
        // request is not reported as this one's.
        if (r.status != TlsCryptoStatusOk)
            throw Failure {kFailed,
                           tls_crypto_request_type_get_name(r.type) + " with the " +
                               tls_crypto_key_id_get_name(request[4]) + " key failed on the device (" +
                               tls_crypto_status_get_name(r.status) + "; is the key store provisioned?)"};
        return r;
    }
}

// Keeps the low 16 bits of the process id, so that runs following each other normally differ:
// process 70000 uses 4464.
uint16_t request_id() { return (uint16_t)getpid(); }

int do_cert(const Options &o)
{
    TlsCryptoResponseDecoded r = tls_request(o, tls_crypto_encode_get_certificate(request_id(), o.key));
    // The output form depends on --out: PEM text for the terminal, the raw DER bytes for a file.
    if (o.out.empty()) {
        fputs(pem(r.data, "CERTIFICATE").c_str(), stdout);
    } else {
        write_file(o.out, r.data);
        printf("%s certificate (%zu bytes, DER) saved to %s\n", tls_crypto_key_id_get_name(o.key).c_str(),
               r.data.size(), o.out.c_str());
    }
    return kOk;
}

int do_sign(const Options &o, const std::string &file)
{
    std::vector<uint8_t> message = read_file(file);
    // Refused before the device is contacted. A message of exactly the maximum length is still
    // accepted, and a dash as the file name reads it from standard input.
    if (message.size() > kTlsCryptoMessageMax)
        throw Failure {kUsage,
                       file + " has " + std::to_string(message.size()) + " bytes; the device signs at most " +
                           std::to_string(kTlsCryptoMessageMax)};
    TlsCryptoResponseDecoded r = tls_request(o, tls_crypto_encode_sign_message(request_id(), o.key, message));
    if (o.out.empty()) {
        // A DER signature is binary, so standard output gets it as one line of hex; --out writes
        // the bytes unchanged.
        printf("%s\n", hex(r.data).c_str());
    } else {
        write_file(o.out, r.data);
        printf("signature (%zu bytes, DER, ECDSA P-256 with SHA-256) saved to %s\n", r.data.size(), o.out.c_str());
    }
    return kOk;
}

/* ---- options ---- */

/* Parses the options; -1 to go on, else the exit status. */
int parse(int argc, char **argv, Options &o, void (*usage)(FILE *), std::vector<std::string> &args)
{
    static const option opts[] = {
        {"device", required_argument, nullptr, 'd'},
        {"timeout", required_argument, nullptr, 't'},
        {"key", required_argument, nullptr, 'k'},
        {"out", required_argument, nullptr, 'o'},
        {"yes", no_argument, nullptr, 'y'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 1;
    for (int ch; (ch = getopt_long(argc, argv, "d:t:k:o:yh", opts, nullptr)) != -1;) {
        bool bad = false;
        // Handles the options shared by the device commands. True means that the option was one of
        // those, and bad then tells that its value was refused.
        if (device_option(ch, optarg, o.device, o.timeout, bad)) {
            if (bad) return kUsage;
            continue;
        }
        switch (ch) {
        case 'k':
            if (!tls_crypto_key_id_parse(optarg, &o.key)) {
                fprintf(stderr, "velmo: --key: \"%s\" is neither device nor intermediate\n", optarg);
                return kUsage;
            }
            break;
        case 'o': o.out = optarg; break;
        case 'y': o.yes = true; break;
        case 'h': usage(stdout); return kOk;
        default: usage(stderr); return kUsage;
        }
    }
    // getopt_long has gathered the operands behind the options, so "backup FILE --timeout 5"
    // leaves just backup and FILE.
    args.assign(argv + optind, argv + argc);
    // Exit statuses are not negative, so the callers can test for rc >= 0 to tell a finished run
    // from one that goes on.
    return -1;
}

// body returns kUsage when no command matched, which leads to the general message at the end. A
// usage error inside a command is thrown instead, so it keeps its own message. body may read
// args[0], because the empty case returns before it is called.
template <typename Body>
int run(const char *group, void (*usage)(FILE *), const std::vector<std::string> &args, Body body)
{
    if (args.empty()) {
        fprintf(stderr, "velmo: %s needs a command\n", group);
        usage(stderr);
        return kUsage;
    }
    install_signals();
    try {
        int rc = body();
        if (rc != kUsage) return rc;
    } catch (const Failure &f) {
        fprintf(stderr, "velmo: %s\n", f.message.c_str());
        return f.code;
    }
    fprintf(stderr, "velmo: unknown or malformed %s command \"%s\" (see velmo %s --help)\n", group, args[0].c_str(),
            group);
    return kUsage;
}

} // namespace

void crypto_usage(FILE *f)
{
    fprintf(f,
            "velmo crypto backup FILE         copy the device's key store (20480 bytes, both\n"
            "                                 partitions) into FILE\n"
            "velmo crypto restore FILE        erase the key store and write FILE back into it\n"
            "velmo crypto wipe --yes          erase the key store (every key and certificate)\n"
            "velmo crypto list [FILE]         the items of a key-store image, or of the device's\n"
            "                                 store when no FILE is given\n"
            "velmo crypto image LIST FILE     build a key-store image from a list of items, one\n"
            "                                 a line: PARTITION TYPE ID SOURCE [wrap] (see the\n"
            "                                 development set in tests/fixtures/keystore)\n"
            "  Backup and restore work on the raw flash: they ignore the store's read-only mode.\n");
    device_options_usage(f);
}

void tls_usage(FILE *f)
{
    fprintf(f,
            "velmo tls cert [--key KEY] [--out FILE]\n"
            "                                 the stored certificate of KEY: PEM on standard\n"
            "                                 output, or DER into FILE\n"
            "velmo tls sign [--key KEY] [--out FILE] MESSAGE_FILE\n"
            "                                 sign the file's bytes (at most 800; - reads standard\n"
            "                                 input) with KEY's private key on the device, ECDSA\n"
            "                                 P-256 with SHA-256: the DER signature in hex, or\n"
            "                                 into FILE\n"
            "  --key KEY        device (default) or intermediate\n");
    device_options_usage(f);
}

int cmd_crypto(int argc, char **argv)
{
    Options o;
    std::vector<std::string> args;
    int rc = parse(argc, argv, o, crypto_usage, args);
    if (rc >= 0) return rc;
    // The lambda holds references to o and args, which is sound because run calls it before
    // returning.
    return run("crypto", crypto_usage, args, [&]() -> int {
        const std::string &c = args[0];
        // The number of operands after the command word. A command with the wrong number matches
        // no line and falls through to kUsage.
        size_t n = args.size() - 1;
        if (c == "backup" && n == 1) return do_backup(o, args[1]);
        if (c == "restore" && n == 1) return do_restore(o, args[1]);
        if (c == "wipe" && n == 0) return do_wipe(o);
        // The file is optional: with n equal to 0 the null pointer makes do_list read the device.
        if (c == "list" && n <= 1) return do_list(o, n ? &args[1] : nullptr);
        if (c == "image" && n == 2) return do_image(args[1], args[2]);
        return kUsage;
    });
}

int cmd_tls(int argc, char **argv)
{
    Options o;
    std::vector<std::string> args;
    int rc = parse(argc, argv, o, tls_usage, args);
    if (rc >= 0) return rc;
    // Works as in cmd_crypto: word and operand count must both match. The sign command's file is
    // its one operand, while key and output file come from options.
    return run("tls", tls_usage, args, [&]() -> int {
        const std::string &c = args[0];
        size_t n = args.size() - 1;
        if (c == "cert" && n == 0) return do_cert(o);
        if (c == "sign" && n == 1) return do_sign(o, args[1]);
        return kUsage;
    });
}

} // namespace velmo_tool
