/*
 * The WifiControl and WifiData codecs against the wire layouts byte by
 * byte, and the reassembly of the device's two-payload frames.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "channels/wifi_control.h"
#include "channels/wifi_data.h"
#include "local/local_channels.h"

using namespace other_side;

namespace {

// A zeroed answer of the right size is a valid base for types 0 to 4, since zero is an accepted
// value for the status, the state, the scan count and a security mode. A test can therefore break
// one byte and know what caused the refusal.
std::vector<uint8_t> response(uint8_t type, uint8_t status)
{
    std::vector<uint8_t> r(kWifiResponseSize, 0);
    r[0] = type;
    r[1] = status;
    return r;
}

// Writes one 36-byte scan slot and leaves the count at 1012 to the caller. No terminator is
// written: the zeroed buffer supplies it when n is below 34, and n of 34 fills the field
// completely. The last slot, 27, starts at 976 and ends with its signal byte at 1011, right before
// the count.
void put_scan_entry(std::vector<uint8_t> &r, unsigned i, const void *ssid, size_t n, uint8_t security, uint8_t rssi)
{
    size_t at = 4 + 36 * i;
    memcpy(&r[at], ssid, n);
    r[at + 34] = security;
    r[at + 35] = rssi;
}

// ---- requests ----

TEST(WifiControl, RequestsWithoutArgumentsAreTheTypeAndZeros)
{
    for (WifiRequestType t : {WifiRequestTypeInit, WifiRequestTypeScan, WifiRequestTypeDisconnect}) {
        // Compared over the full request size, so a stray byte anywhere behind the type fails the
        // test.
        WifiRequestBytes b = wifi_encode_request(t);
        std::vector<uint8_t> want(kWifiRequestSize, 0);
        want[0] = t;
        EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), want) << wifi_request_type_get_name(t);
    }
    // Types the plain encoder must refuse. Connect carries arguments and has wifi_encode_connect
    // for them; a request built here would go out with an empty name.
    for (WifiRequestType t : {WifiRequestTypeConnect, WifiRequestTypeBackendInfo, WifiRequestTypeForget,
                              WifiRequestTypeDeinit, WifiRequestTypeMax})
        EXPECT_THROW(wifi_encode_request(t), std::invalid_argument) << (int)t;
}

TEST(WifiControl, ConnectPutsEachFieldAtItsOffset)
{
    WifiRequestBytes b = wifi_encode_connect("HomeNet", "correct horse", WifiSecurityModeWpa2);
    std::vector<uint8_t> want(kWifiRequestSize, 0);
    // The type and mode are written as plain numbers, so a renumbered enum fails here even if
    // encoder and decoder still agree with each other.
    want[0] = 2;
    memcpy(&want[1], "HomeNet", 7);
    memcpy(&want[35], "correct horse", 13);
    want[99] = 2;
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.end()), want);

    /* The longest of each still leaves its terminator inside the field. */
    std::string ssid(32, 'S'), pass(63, 'p');
    b = wifi_encode_connect(ssid, pass, WifiSecurityModeWpa3);
    EXPECT_EQ(std::string((const char *)&b[1], 32), ssid);
    // The name field covers bytes 1 to 34. A 32-byte name ends at 32, which leaves two zero bytes
    // before the passphrase starts at 35.
    EXPECT_EQ(b[33], 0);
    EXPECT_EQ(b[34], 0);
    EXPECT_EQ(std::string((const char *)&b[35], 63), pass);
    // The passphrase field covers bytes 35 to 98, so 63 characters end at 97 and the last byte is
    // left for the terminator.
    EXPECT_EQ(b[98], 0);
    EXPECT_EQ(b[99], WifiSecurityModeWpa3);

    /* An open network: no passphrase on the wire. */
    b = wifi_encode_connect("Cafe", "ignored", WifiSecurityModeOpen);
    // A passphrase given along with the open mode must be left out and not refused, so that it
    // does not travel to the device for nothing.
    for (size_t i = 35; i < 99; i++) EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[99], 0);
}

// The encoder must throw and not cut anything short: a shortened name or passphrase would be a
// valid request for something the user did not ask for.
TEST(WifiControl, ConnectRefusesWhatTheFieldsCannotHold)
{
    // "why" is a fragment of the expected message, so a case passes just when the intended check
    // refused it. The strings with a NUL are built with an explicit length, because a plain
    // literal would end at the NUL and test a shorter, valid text.
    struct Case {
        std::string ssid, pass;
        WifiSecurityMode mode;
        const char *why;
    } cases[] = {
        {"", "x", WifiSecurityModeWpa2, "empty"},
        {std::string(33, 'S'), "x", WifiSecurityModeWpa2, "33 bytes"},
        {std::string("a\0b", 3), "x", WifiSecurityModeWpa2, "NUL"},
        {"net", std::string(64, 'p'), WifiSecurityModeWpa2, "64 bytes"},
        {"net", std::string("p\0q", 3), WifiSecurityModeWpa2, "NUL"},
        {"net", "x", WifiSecurityModeUnsupported, "cannot be joined"},
        {"net", "x", (WifiSecurityMode)8, "cannot be joined"},
    };
    for (const Case &c : cases) {
        try {
            wifi_encode_connect(c.ssid, c.pass, c.mode);
            // Reached when nothing was thrown. An exception of a type not derived from
            // std::invalid_argument is not caught below and fails the test as well.
            ADD_FAILURE() << c.why;
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
        }
    }
}

// Names match without regard to case and with or without hyphens, and a number must be a known
// mode as a whole. "22" is there to catch a parser that looks at the first digit and stops.
TEST(WifiControl, SecurityModesParseByNameAndNumber)
{
    struct Case {
        const char *text;
        int mode; /* -1: no match */
    } cases[] = {
        {"open", 0},
        {"WPA", 1},
        {"wpa2", 2},
        {"Wep", 3},
        {"wpa-wpa2-mixed", 4},
        {"wpawpa2mixed", 4},
        {"wpa3", 5},
        {"wpa3-transition", 6},
        {"unsupported", 7},
        {"2", 2},
        {"8", -1},
        {"22", -1},
        {"", -1},
        {"wpa4", -1},
    };
    for (const Case &c : cases) {
        // Starts from a value that no case expects, so a parser that reports success without
        // writing the result is caught.
        WifiSecurityMode m = WifiSecurityModeMax;
        EXPECT_EQ(wifi_security_mode_parse(c.text, &m), c.mode >= 0) << c.text;
        if (c.mode >= 0) {
            EXPECT_EQ(m, c.mode) << c.text;
        }
    }
}

// Picks values on both sides of the limits: status 8 is the last with a name and 9 the first
// without, and likewise 2 and 3 for the state. A value outside must give its number as text, since
// it comes from the device and cannot be ruled out.
TEST(WifiControl, NamesCoverEveryValueAndSayWhenOutside)
{
    EXPECT_EQ(wifi_status_get_name(6), "AccessPointNotFound");
    EXPECT_EQ(wifi_status_get_name(8), "ConfigurationFailed");
    EXPECT_EQ(wifi_status_get_name(9), "unknown (9)");
    EXPECT_EQ(wifi_status_describe(7), "authentication failed");
    EXPECT_EQ(wifi_security_mode_get_name(6), "Wpa3Transition");
    EXPECT_EQ(wifi_security_mode_get_name(200), "unknown (200)");
    EXPECT_EQ(wifi_backend_state_get_name(2), "Reconnecting");
    EXPECT_EQ(wifi_backend_state_get_name(3), "unknown (3)");
    EXPECT_EQ(wifi_request_type_get_name(4), "BackendInfo");
}

// ---- responses ----

TEST(WifiControl, InitAnswersTheMacAtOffsetFour)
{
    auto r = response(0, 0);
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(&r[4], mac, 6);
    // Type and status are both zero here, so the address is the one part of this answer that
    // differs from an empty buffer.
    WifiResponseDecoded d = wifi_decode_response(r);
    EXPECT_EQ(d.type, WifiRequestTypeInit);
    EXPECT_EQ(d.status, WifiStatusOk);
    EXPECT_EQ(wifi_format_mac(d.hw_address.data()), "02:11:22:33:44:55");
}

TEST(WifiControl, ScanResultsAreReadFromTheirSlots)
{
    auto r = response(1, 0);
    put_scan_entry(r, 0, "HomeNet", 7, WifiSecurityModeWpa2, 45);
    put_scan_entry(r, 1, "Cafe", 4, WifiSecurityModeOpen, 70);
    /* 33 characters fill the field but for its terminator. */
    std::string longest(33, 'L');
    // Uses the last slot, so an error in the slot size adds up 27 times and cannot go unnoticed.
    put_scan_entry(r, 27, longest.data(), 33, WifiSecurityModeWpa3Transition, 90);
    r[1012] = 28;
    WifiResponseDecoded d = wifi_decode_response(r);
    ASSERT_EQ(d.scan.size(), 28u);
    EXPECT_EQ(d.scan[0].ssid, "HomeNet");
    EXPECT_EQ(d.scan[0].security_mode, WifiSecurityModeWpa2);
    // The wire holds the strength as a positive number, and rssi_dbm() turns the sign: 45 becomes
    // -45.
    EXPECT_EQ(d.scan[0].rssi_dbm(), -45);
    EXPECT_EQ(d.scan[1].ssid, "Cafe");
    EXPECT_EQ(d.scan[1].security_mode, WifiSecurityModeOpen);
    EXPECT_EQ(d.scan[1].rssi, 70);
    // Slots 2 to 26 were never written but lie within the count of 28, so they must appear as
    // entries with empty names and not be skipped.
    EXPECT_EQ(d.scan[2].ssid, ""); /* zeroed slot */
    EXPECT_EQ(d.scan[27].ssid, longest);
    EXPECT_EQ(d.scan[27].security_mode, WifiSecurityModeWpa3Transition);
    // Stays 0 when the count fits the slots. It is set when the count had to be cut, as the next
    // test shows with 40.
    EXPECT_EQ(d.scan_count_claimed, 0u);
}

// The count and the missing terminator both come from the device, so the decoder has to bound each
// by the layout and not by what the bytes say.
TEST(WifiControl, ScanReadsOnlyWithinFieldsAndClampsTheCount)
{
    auto r = response(1, 0);
    /* An SSID with no terminator in its 34 bytes: the security byte that
     * follows must not become part of the name. */
    std::string full(34, 'X');
    put_scan_entry(r, 0, full.data(), 34, WifiSecurityModeWpa, 50);
    // Forty entries would reach up to 4 + 36 * 40 = 1444, far past the 1016 bytes of the answer.
    // The decoder must stop at 28 and keep the claimed number for the caller.
    r[1012] = 40;
    WifiResponseDecoded d = wifi_decode_response(r);
    EXPECT_EQ(d.scan[0].ssid, full);
    EXPECT_EQ(d.scan[0].security_mode, WifiSecurityModeWpa);
    EXPECT_EQ(d.scan.size(), 28u);
    EXPECT_EQ(d.scan_count_claimed, 40u);

    /* Entries past the count are not read at all, whatever they hold. */
    r[1012] = 1;
    // An impossible security mode in slot 5, at offset 218. With a count of 1 the decode must
    // succeed; a decoder that checked all slots would throw.
    r[4 + 36 * 5 + 34] = 0xEE;
    EXPECT_EQ(wifi_decode_response(r).scan.size(), 1u);
}

TEST(WifiControl, BackendInfoFieldsAtTheirOffsets)
{
    auto r = response(4, 0);
    r[4] = WifiBackendStateConnected;
    const uint8_t bssid[6] = {0xAA, 0xBB, 0xCC, 0x01, 0x02, 0x03};
    memcpy(&r[5], bssid, 6);
    r[11] = 0x5A; /* padding: not read */
    int32_t rssi = -61;
    memcpy(&r[12], &rssi, 4);
    r[16] = 11;
    r[17] = 0;
    WifiResponseDecoded d = wifi_decode_response(r);
    EXPECT_EQ(d.type, WifiRequestTypeBackendInfo);
    EXPECT_EQ(d.backend_info.state, WifiBackendStateConnected);
    EXPECT_EQ(wifi_format_mac(d.backend_info.bssid.data()), "aa:bb:cc:01:02:03");
    EXPECT_EQ(d.backend_info.rssi, -61);
    EXPECT_EQ(d.backend_info.channel, 11);
    // Both bytes of the channel matter now. With channel 11 the high byte was zero, so a decoder
    // reading one byte would have passed; 0x34 then 0x12 must give 0x1234.
    r[16] = 0x34;
    r[17] = 0x12;
    EXPECT_EQ(wifi_decode_response(r).backend_info.channel, 0x1234);
}

TEST(WifiControl, MalformedResponsesAreErrorsNotGuesses)
{
    // One byte to set in an otherwise zeroed answer. For the cases of a wrong size "at" and
    // "value" are not used, as the size alone must lead to the refusal.
    struct Case {
        const char *what;
        size_t size;
        size_t at;
        uint8_t value;
    } cases[] = {
        {"too short", 1015, 0, 0},
        {"too long", 1017, 0, 0},
        {"a request size", 100, 0, 0},
        {"empty", 0, 0, 0},
        {"type Forget", 1016, 0, 5},
        {"type 255", 1016, 0, 255},
        {"status 9", 1016, 1, 9},
        {"state 3", 1016, 4, 3}, /* with type 4 below */
        {"scan security 8", 1016, 4 + 34, 8},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> r(c.size, 0);
        // Keeps the write inside the buffer: the empty case has no byte 0 to set.
        if (c.size == kWifiResponseSize) {
            // A state or a scan entry is read only under its own type, so the type has to be set
            // first or the bad byte would be ignored and nothing thrown. The scan case needs a
            // count of 1 as well, for slot 0 to be read.
            if (std::string(c.what) == "state 3") r[0] = 4;
            if (std::string(c.what).rfind("scan", 0) == 0) {
                r[0] = 1;
                r[1012] = 1;
            }
            r[c.at] = c.value;
        }
        EXPECT_THROW(wifi_decode_response(r), WifiDecodeError) << c.what;
    }
    /* The same bytes in a part that the type says means nothing are fine:
     * a Connect answer carries its status only. */
    auto r = response(2, 7);
    // A state of 3 would be refused in a type 4 answer and a security mode of 9 in a scan. Here
    // neither may matter, or leftovers in the device's buffer would hide the real result, status
    // 7.
    r[4] = 3;
    r[4 + 34] = 9;
    WifiResponseDecoded d = wifi_decode_response(r);
    EXPECT_EQ(d.type, WifiRequestTypeConnect);
    EXPECT_EQ(d.status, WifiStatusAuthenticationFailed);
}

// ---- WifiData ----

std::vector<uint8_t> ipv4_frame(size_t total_length, size_t bytes)
{
    // An Ethernet frame whose IPv4 length field is chosen apart from its real size, so a test can
    // make a padded or a cut frame. The filling changes from byte to byte, which makes halves
    // joined in the wrong order or place show up. It needs at least 18 bytes, since the length
    // goes to 16 and 17.
    std::vector<uint8_t> f(bytes);
    for (size_t i = 0; i < bytes; i++) f[i] = (uint8_t)(i * 7 + 3);
    f[12] = 0x08;
    f[13] = 0x00;
    // Network order, high byte first: 1500 is 0x05DC and is stored as 05 DC. The offset is the
    // 14-byte Ethernet header plus 2 bytes into the IP header.
    f[16] = (uint8_t)(total_length >> 8);
    f[17] = (uint8_t)total_length;
    return f;
}

std::vector<uint8_t> typed_frame(uint16_t type, size_t bytes)
{
    // A frame with just its EtherType set, for protocols whose length the reassembler cannot read.
    // It needs at least 14 bytes.
    std::vector<uint8_t> f(bytes, 0x5C);
    f[12] = (uint8_t)(type >> 8);
    f[13] = (uint8_t)type;
    return f;
}

// One payload carries up to 1019 bytes and a frame takes at most two, so 2 * 1019 = 2038 is the
// largest that can be split and 2039 must throw.
TEST(WifiData, SplitIsOneNineteenAndTheRest)
{
    struct Case {
        size_t size;
        std::vector<size_t> parts;
    } cases[] = {{60, {60}}, {1019, {1019}}, {1020, {1019, 1}}, {1514, {1019, 495}}, {2038, {1019, 1019}}};
    for (const Case &c : cases) {
        auto f = typed_frame(0x0806, c.size);
        auto parts = wifi_data_split(f);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.size;
        size_t at = 0;
        for (size_t i = 0; i < parts.size(); i++) {
            EXPECT_EQ(parts[i].size(), c.parts[i]);
            // The parts point into the frame and are not copies, so the frame must outlive them
            // and stay unchanged while they are in use.
            EXPECT_EQ(parts[i].data(), f.data() + at);
            at += parts[i].size();
        }
    }
    auto big = typed_frame(0x0806, 2039);
    EXPECT_THROW(wifi_data_split(big), std::invalid_argument);
}

TEST(WifiData, PayloadForTheDeviceIsPaddedAndBounded)
{
    /* A 42-byte ARP request goes out as the Ethernet minimum, zero-padded. */
    auto arp = typed_frame(0x0806, 42);
    auto p = wifi_data_payload_for_device(arp);
    ASSERT_EQ(p.size(), 60u);
    EXPECT_TRUE(std::equal(arp.begin(), arp.end(), p.begin()));
    for (size_t i = 42; i < 60; i++) EXPECT_EQ(p[i], 0) << i;
    // The limit towards the device is a single payload: 1019 bytes pass, and 1020 are refused and
    // not split in two.
    EXPECT_EQ(wifi_data_payload_for_device(typed_frame(0x0800, 1019)).size(), 1019u);
    auto too_long = typed_frame(0x0800, 1020);
    EXPECT_THROW(wifi_data_payload_for_device(too_long), std::invalid_argument);
    // Made with 14 bytes and then shortened to 13, because typed_frame writes byte 13 and would go
    // out of bounds on a shorter buffer.
    auto runt = typed_frame(0x0800, 14);
    runt.pop_back();
    EXPECT_THROW(wifi_data_payload_for_device(runt), std::invalid_argument);
}

TEST(WifiData, ReassemblyFollowsTheIpv4Length)
{
    // The IP length of 1500 plus the 14-byte header gives 1514. After the first 1019 bytes the
    // reassembler therefore knows that 495 are still due, and must hold the half back.
    auto big = ipv4_frame(1500, 1514);
    auto parts = wifi_data_split(big);
    WifiDataReassembler r;
    std::vector<WifiDataFrame> out;
    r.feed(parts[0], &out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(r.waiting());
    r.feed(parts[1], &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes, big);
    EXPECT_FALSE(out[0].uncertain);
    EXPECT_EQ(r.counters().joined, 1u);

    /* A whole IPv4 frame of exactly 1019 bytes is not held back. */
    out.clear();
    // 1005 + 14 = 1019: the length field says that nothing follows. A reassembler going by the
    // full payload alone would wait here for a second half that never comes.
    auto exact = ipv4_frame(1005, 1019);
    r.feed(exact, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes, exact);
    EXPECT_FALSE(r.waiting());

    /* The device's padding of a short frame is cut back to the IP length. */
    out.clear();
    // 28 + 14 = 42, so the last 18 of the 60 bytes are padding and must not reach the reader as
    // data.
    auto small = ipv4_frame(28, 60);
    r.feed(small, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes.size(), 42u);
}

TEST(WifiData, LostSecondHalvesAndUnknownLengths)
{
    WifiDataReassembler r;
    std::vector<WifiDataFrame> out;
    /* A first half whose second never came, then a frame of its own: the
     * half is dropped, the new frame passes. */
    auto big = ipv4_frame(1500, 1514);
    // The returned list is a temporary, but the part points into "big", which lives on to the end
    // of the test.
    r.feed(wifi_data_split(big)[0], &out);
    auto arp = typed_frame(0x0806, 60);
    // The held half still lacks 495 bytes and this payload has 60, so it must be taken as a frame
    // of its own. Joining the two would spoil both.
    r.feed(arp, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].bytes, arp);
    EXPECT_EQ(r.counters().incomplete, 1u);

    /* The same, noticed by the time-out instead. */
    out.clear();
    r.feed(wifi_data_split(big)[0], &out);
    // Gives up on the half without any further payload. On a quiet link this is the way a lost
    // second half gets noticed.
    r.expire();
    EXPECT_FALSE(r.waiting());
    EXPECT_EQ(r.counters().incomplete, 2u);
    EXPECT_TRUE(out.empty());

    /* A 1019-byte payload of another EtherType: passed on, flagged. */
    auto other = typed_frame(0x88B5, 1019);
    r.feed(other, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].uncertain);
    EXPECT_EQ(r.counters().uncertain, 1u);

    /* An IPv4 length beyond two payloads cannot be a split frame; runts are
     * not frames at all. */
    out.clear();
    // 4000 + 14 is above the 2038 bytes that two payloads can hold. The frame is delivered as it
    // came and counted, and the reassembler must not start to wait.
    auto bogus = ipv4_frame(4000, 1019);
    r.feed(bogus, &out);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_FALSE(r.waiting());
    EXPECT_EQ(r.counters().bad_length, 1u);
    std::vector<uint8_t> runt(13, 1);
    r.feed(runt, &out);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(r.counters().runts, 1u);
}

// ---- arbitrary input (run under the sanitizer build too) ----

TEST(WifiChannels, DecodersTakeArbitraryBytesWithoutHarm)
{
    // A fixed seed, and the standard defines the sequence of this generator, so a failure can be
    // repeated with the same bytes.
    std::mt19937 rng(20261229);
    auto byte = [&rng] { return (uint8_t)(rng() & 0xff); };
    unsigned decoded = 0, refused = 0;
    for (int i = 0; i < 3000; i++) {
        /* Mostly the right size with values near the edges, some others. */
        size_t size = i % 10 == 0 ? rng() % 1100 : kWifiResponseSize;
        std::vector<uint8_t> r(size);
        for (auto &b : r) b = byte();
        if (size == kWifiResponseSize) {
            // The ranges end one past the last valid value: type 5, status 9 and state 3 must be
            // refused, and a count of up to 39 goes beyond the 28 slots. Purely random bytes would
            // nearly always fail at the type and never reach the deeper checks.
            r[0] = (uint8_t)(rng() % 6);
            r[1] = (uint8_t)(rng() % 10);
            r[4] = (uint8_t)(rng() % 4);
            r[1012] = (uint8_t)(rng() % 40);
            // Seven of eight slots get a valid mode and the rest keep a random byte, so scans of
            // several entries sometimes decode and sometimes fail part of the way through.
            for (unsigned k = 0; k < 28; k++)
                if (rng() % 8) r[4 + 36 * k + 34] = (uint8_t)(rng() % 8);
        }
        try {
            WifiResponseDecoded d = wifi_decode_response(r);
            decoded++;
            EXPECT_LE(d.scan.size(), kWifiScanResultsMax);
            for (const WifiScanEntry &e : d.scan) {
                EXPECT_LE(e.ssid.size(), kWifiSsidField);
                EXPECT_LT(e.security_mode, WifiSecurityModeMax);
            }
            EXPECT_LT(d.status, WifiStatusMax);
        } catch (const WifiDecodeError &) {
            refused++;
        }
    }
    /* Both outcomes were reached: the cases exercised the checks. */
    EXPECT_GT(decoded, 100u);
    EXPECT_GT(refused, 100u);

    WifiDataReassembler ra;
    std::vector<WifiDataFrame> out;
    for (int i = 0; i < 3000; i++) {
        if (rng() % 4 == 0) {
            /* A frame the device split, whose second half may be lost. */
            size_t total = 1006 + rng() % 1019;
            auto f = ipv4_frame(total, kEthernetHeaderSize + total);
            auto parts = wifi_data_split(f);
            ra.feed(parts[0], &out);
            if (rng() % 5) ra.feed(parts[1], &out);
            continue;
        }
        // A third of the payloads have exactly the full size, the one at which the reassembler has
        // to decide whether more is to come. The others range from empty to full.
        size_t size = rng() % 3 == 0 ? kWifiDataChunk : rng() % (kWifiDataChunk + 1);
        std::vector<uint8_t> p(size);
        for (auto &b : p) b = byte();
        // Half of those long enough for a header claim to be IPv4 but keep a random length field,
        // which tries the length checks with values that do not fit.
        if (size >= 14 && rng() % 2) {
            p[12] = 0x08;
            p[13] = 0x00;
        }
        ra.feed(p, &out);
        if (rng() % 50 == 0) ra.expire();
    }
    const WifiDataCounters &k = ra.counters();
    // "out" is never cleared in this loop, so it holds every frame delivered since the reassembler
    // was made.
    EXPECT_EQ(k.frames, out.size());
    EXPECT_GT(k.joined, 0u);
    for (const WifiDataFrame &f : out) {
        EXPECT_GE(f.bytes.size(), kEthernetHeaderSize);
        EXPECT_LE(f.bytes.size(), 2 * kWifiDataChunk);
    }
    /* Every payload became a frame, half of one, or a counted drop. */
    EXPECT_EQ(k.payloads, k.frames + k.joined + k.incomplete + k.runts + (ra.waiting() ? 1 : 0));

    for (int i = 0; i < 300; i++) {
        // A new parser for each input, so an error in one round leaves nothing behind for the
        // next. Both a refusal and a parsed message are fine, as long as no message claims more
        // payload than was fed.
        LocalParser parser;
        std::vector<uint8_t> junk(rng() % 64);
        for (auto &b : junk) b = byte();
        if (!junk.empty() && rng() % 2) junk[0] = 'D';
        parser.feed(junk.data(), junk.size());
        try {
            while (auto m = parser.next()) EXPECT_LE(m->payload.size(), junk.size());
        } catch (const LocalProtocolError &) { }
    }
}

} // namespace
