/* The intercom frame as both ends write it: the firmware's codec (in the
 * image) and the other side's (host code) are written apart on purpose, so
 * that one cannot carry the other's mistake onto the wire. Here they meet on
 * the same bytes: checksums of the same input, frames built by each end
 * byte for byte, each end reading and accepting what the other built, and
 * both refusing the same corrupted byte. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "firmware_test.h"
#include "intercom_frame.h"
#include "link/intercom_frame.h"

namespace os = other_side;

/* The records' shapes and numbering, as each end declares them. */
static_assert(sizeof(IntercomFrame) == sizeof(os::IntercomFrame), "frame size");
static_assert(offsetof(IntercomFrame, data_size) == offsetof(os::IntercomFrame, data_size), "frame size field");
static_assert(offsetof(IntercomFrame, data) == offsetof(os::IntercomFrame, data), "frame payload");
static_assert(offsetof(IntercomFrame, check) == offsetof(os::IntercomFrame, check), "frame check");
static_assert(INTERCOM_FRAME_DATA_SIZE == os::kIntercomFrameDataSize, "payload capacity");
static_assert(sizeof(IntercomMetaFrame) == sizeof(os::IntercomMetaFrame), "meta message size");
static_assert((int)IntercomChannelIdMax == (int)os::IntercomChannelIdMax, "meta channel");
static_assert((int)IntercomChannelIdWifiControl == (int)os::IntercomChannelIdWifiControl, "channel Wifi");
static_assert((int)IntercomChannelIdDebug == (int)os::IntercomChannelIdDebug, "channel Debug");
static_assert((int)IntercomMetaFrameTypeChannelReady == (int)os::IntercomMetaFrameTypeChannelReady, "ChannelReady");
static_assert((int)IntercomMetaFrameTypeHeartbeat == (int)os::IntercomMetaFrameTypeHeartbeat, "Heartbeat");

namespace {

using Bytes = std::vector<uint8_t>;

void run_fw(std::function<void()> body) { fwtest::run_body(std::move(body), 5000); }

/* Deterministic filler bytes. */
Bytes pattern(size_t n, uint32_t seed)
{
    Bytes out(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x = x * 1103515245u + 12345u;
        out[i] = (uint8_t)(x >> 16);
    }
    return out;
}

/* One frame to build: a payload on a channel, or a meta message. The
 * buffer holds `fill` before the build; build leaves its tail as it was, so
 * both ends start from the same bytes. */
struct FrameCase {
    std::string name;
    uint8_t channel;
    Bytes payload; /* may exceed one frame: the build takes what fits */
    bool meta;
    uint8_t meta_type;
    uint8_t meta_channel;
    uint8_t fill;
};

std::vector<FrameCase> frame_cases()
{
    std::vector<FrameCase> cases;
    /* One size per payload channel, the edges of the payload among them. */
    const size_t sizes[12] = {0, 1, 2, 31, 32, 255, 256, 511, 700, 1017, 1018, 1019};
    for (uint8_t ch = 0; ch < 12; ch++) {
        cases.push_back({"channel " + std::to_string(ch) + " size " + std::to_string(sizes[ch]), ch,
                         pattern(sizes[ch], ch + 1), false, 0, 0, (uint8_t)(ch % 2 ? 0xA5 : 0x00)});
    }
    /* More than a frame holds: both take 1019 bytes. */
    cases.push_back({"size 1020", IntercomChannelIdWifiData, pattern(1020, 40), false, 0, 0, 0x5A});
    cases.push_back({"size 2500", IntercomChannelIdWifiData, pattern(2500, 41), false, 0, 0, 0xFF});
    /* All-ones payload and all-zero payload at full size. */
    cases.push_back({"full of 0xFF", IntercomChannelIdCli, Bytes(1019, 0xFF), false, 0, 0, 0x00});
    cases.push_back({"full of zeros", IntercomChannelIdCli, Bytes(1019, 0x00), false, 0, 0, 0xFF});
    for (uint8_t ch = 0; ch < 12; ch++) {
        cases.push_back({"ChannelReady " + std::to_string(ch),
                         IntercomChannelIdMax,
                         {},
                         true,
                         IntercomMetaFrameTypeChannelReady,
                         ch,
                         (uint8_t)(0x10 + ch)});
    }
    cases.push_back({"Heartbeat", IntercomChannelIdMax, {}, true, IntercomMetaFrameTypeHeartbeat, 0, 0xC3});
    return cases;
}

size_t taken_of(const FrameCase &c) { return c.meta ? 2 : std::min(c.payload.size(), (size_t)1019); }

/* The firmware's build of a case; call it on the core. */
Bytes fw_build(const FrameCase &c, size_t *taken)
{
    static IntercomFrame frame;
    memset(&frame, c.fill, sizeof frame);
    if (c.meta) {
        IntercomMetaFrame meta = {};
        meta.type = (IntercomMetaFrameType)c.meta_type;
        meta.channel_ready.channel_id = (IntercomChannelId)c.meta_channel;
        *taken = intercom_build_frame(&frame, IntercomChannelIdMax, &meta, sizeof meta);
    } else {
        *taken = intercom_build_frame(&frame, (IntercomChannelId)c.channel, c.payload.data(), c.payload.size());
    }
    const uint8_t *p = (const uint8_t *)&frame;
    return Bytes(p, p + sizeof frame);
}

/* The other side's build of a case. */
Bytes os_build(const FrameCase &c, size_t *taken)
{
    os::IntercomFrame frame;
    memset(&frame, c.fill, sizeof frame);
    if (c.meta) {
        os::intercom_build_meta_frame(&frame, (os::IntercomMetaFrameType)c.meta_type, c.meta_channel);
        *taken = frame.data_size;
    } else {
        *taken = os::intercom_build_frame(&frame, c.channel, c.payload.data(), c.payload.size());
    }
    const uint8_t *p = (const uint8_t *)&frame;
    return Bytes(p, p + sizeof frame);
}

/* What one end reads from 1024 bytes. */
struct Reading {
    bool valid;
    uint8_t channel;
    uint16_t size;
    Bytes payload; /* the first `size` bytes, when `size` is in range */
    uint16_t check;
    int meta_type = -1;
    int meta_channel = -1;
};

/* Call it on the core. */
Reading fw_read(const Bytes &wire)
{
    static IntercomFrame frame;
    memcpy(&frame, wire.data(), sizeof frame);
    Reading r;
    r.valid = intercom_frame_is_valid(&frame);
    r.channel = frame.channel_id;
    r.size = frame.data_size;
    if (r.size <= INTERCOM_FRAME_DATA_SIZE) r.payload.assign(frame.data, frame.data + r.size);
    r.check = frame.check;
    if (frame.channel_id == IntercomChannelIdMax) {
        const IntercomMetaFrame *meta = (const IntercomMetaFrame *)frame.data;
        r.meta_type = meta->type;
        r.meta_channel = meta->channel_ready.channel_id;
    }
    return r;
}

Reading os_read(const Bytes &wire)
{
    os::IntercomFrame frame;
    memcpy(&frame, wire.data(), sizeof frame);
    Reading r;
    r.valid = os::intercom_frame_is_valid(&frame);
    r.channel = frame.channel_id;
    r.size = frame.data_size;
    if (r.size <= os::kIntercomFrameDataSize) r.payload.assign(frame.data, frame.data + r.size);
    r.check = frame.check;
    if (frame.channel_id == os::IntercomChannelIdMax) {
        os::IntercomMetaFrame meta;
        memcpy(&meta, frame.data, sizeof meta);
        r.meta_type = meta.type;
        r.meta_channel = meta.channel_ready.channel_id;
    }
    return r;
}

/* A reading of a case's frame, by either end, checked against the case. */
void expect_reads_as(const Reading &r, const FrameCase &c, const Bytes &wire, const char *who)
{
    SCOPED_TRACE(std::string(who) + " reading " + c.name);
    size_t taken = taken_of(c);
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.channel, c.channel);
    EXPECT_EQ(r.size, taken);
    EXPECT_EQ(r.check, (uint16_t)(wire[1022] | wire[1023] << 8));
    if (c.meta) {
        EXPECT_EQ(r.meta_type, c.meta_type);
        EXPECT_EQ(r.meta_channel, c.meta_channel);
    } else {
        EXPECT_TRUE(r.payload == Bytes(c.payload.begin(), c.payload.begin() + taken));
    }
}

} // namespace

TEST(IntercomFrameSides, Crc16AgreesOnTheSameBytes)
{
    static std::vector<Bytes> inputs;
    inputs = {{}, {0x00}, {0x80}, {0xFF}, Bytes(1024, 0x00), Bytes(1024, 0xFF)};
    const char *text = "123456789";
    inputs.emplace_back(text, text + 9);
    /* Every length from 0 to 40, then spread up to a whole frame. */
    for (size_t n = 0; n <= 40; n++) inputs.push_back(pattern(n, 100 + n));
    for (size_t n = 41; n <= 1024; n += 67) inputs.push_back(pattern(n, 200 + n));
    inputs.push_back(pattern(1022, 7));
    inputs.push_back(pattern(1024, 8));

    static std::vector<uint16_t> fw;
    run_fw([] {
        for (const Bytes &in : inputs) fw.push_back(intercom_crc16(in.data(), in.size()));
    });
    ASSERT_EQ(fw.size(), inputs.size());
    size_t nonzero = 0;
    for (size_t i = 0; i < inputs.size(); i++) {
        const Bytes &in = inputs[i];
        uint16_t mine = os::intercom_crc16(in.data(), in.size());
        EXPECT_EQ(fw[i], mine) << "input " << i << ", " << in.size() << " bytes";
        /* The other side's chained form over two pieces gives the same. */
        size_t half = in.size() / 2;
        EXPECT_EQ(os::intercom_crc16(in.data() + half, in.size() - half, os::intercom_crc16(in.data(), half)), fw[i])
            << "input " << i;
        nonzero += fw[i] != 0;
    }
    EXPECT_GT(nonzero, inputs.size() / 2) << "the checksums are mostly zero";
    EXPECT_EQ(fw[6], 0xEF6F); /* "123456789" */
}

TEST(IntercomFrameSides, EachEndBuildsTheSameBytesAndReadsTheOthersFrames)
{
    static std::vector<FrameCase> cases;
    cases = frame_cases();
    static std::vector<Bytes> fw_built;
    static std::vector<size_t> fw_taken;
    static std::vector<Bytes> os_built;
    static std::vector<Reading> fw_reads; /* the firmware reading the other side's frames */
    for (const FrameCase &c : cases) {
        size_t taken = 0;
        os_built.push_back(os_build(c, &taken));
        EXPECT_EQ(taken, taken_of(c)) << "other side, " << c.name;
    }
    run_fw([] {
        for (size_t i = 0; i < cases.size(); i++) {
            size_t taken = 0;
            fw_built.push_back(fw_build(cases[i], &taken));
            fw_taken.push_back(taken);
            fw_reads.push_back(fw_read(os_built[i]));
        }
    });
    ASSERT_EQ(fw_built.size(), cases.size());
    for (size_t i = 0; i < cases.size(); i++) {
        const FrameCase &c = cases[i];
        EXPECT_EQ(fw_taken[i], taken_of(c)) << "firmware, " << c.name;
        ASSERT_EQ(fw_built[i].size(), 1024u);
        /* The whole buffer: header, payload, the untouched tail, check. */
        if (fw_built[i] != os_built[i]) {
            size_t at = 0;
            while (fw_built[i][at] == os_built[i][at]) at++;
            ADD_FAILURE() << c.name << ": the ends differ first at byte " << at << " (firmware " << (int)fw_built[i][at]
                          << ", other side " << (int)os_built[i][at] << ")";
        }
        expect_reads_as(fw_reads[i], c, os_built[i], "firmware");
        expect_reads_as(os_read(fw_built[i]), c, fw_built[i], "other side");
    }
}

TEST(IntercomFrameSides, BothRefuseTheSameCorruptedByteAndIgnoreTheTail)
{
    /* Each case's frame as each end built it, with one byte changed at the
     * edges of what the checksum covers: the channel, both size bytes, the
     * first and last payload bytes, the first byte after the payload, the
     * last byte before the check, and both check bytes. */
    struct Probe {
        size_t frame; /* index into the cases */
        bool by_firmware;
        size_t offset;
        uint8_t flip;
        bool covered;
        Bytes wire;
    };
    static std::vector<FrameCase> cases;
    cases = frame_cases();
    static std::vector<Bytes> os_built;
    for (const FrameCase &c : cases) {
        size_t taken;
        os_built.push_back(os_build(c, &taken));
    }
    /* A size past the payload area is refused whatever the check says,
     * even a check over every byte before it. */
    static std::vector<Probe> probes;
    for (uint16_t size : {(uint16_t)1020, (uint16_t)1021, (uint16_t)0x8000, (uint16_t)0xFFFF}) {
        Bytes wire = pattern(1024, size);
        wire[1] = (uint8_t)size;
        wire[2] = (uint8_t)(size >> 8);
        uint16_t check = os::intercom_crc16(wire.data(), 1022);
        wire[1022] = (uint8_t)check;
        wire[1023] = (uint8_t)(check >> 8);
        probes.push_back({cases.size(), false, 1, 0, true, wire});
    }

    static std::vector<bool> fw_valid;
    run_fw([] {
        for (size_t i = 0; i < cases.size(); i++) {
            size_t taken;
            Bytes fw_built = fw_build(cases[i], &taken);
            size_t end = 3 + taken_of(cases[i]); /* the first byte the checksum does not cover */
            for (bool by_firmware : {true, false}) {
                for (size_t off : {(size_t)0, (size_t)1, (size_t)2, (size_t)3, end - 1, end, (size_t)1021, (size_t)1022,
                                   (size_t)1023}) {
                    for (uint8_t flip : {(uint8_t)0x01, (uint8_t)0x80}) {
                        Probe p = {
                            i, by_firmware, off, flip, off < end || off >= 1022, by_firmware ? fw_built : os_built[i]};
                        p.wire[off] ^= flip;
                        probes.push_back(p);
                    }
                }
            }
        }
        for (const Probe &p : probes) fw_valid.push_back(fw_read(p.wire).valid);
    });
    ASSERT_EQ(fw_valid.size(), probes.size());
    size_t refused = 0, kept = 0;
    for (size_t k = 0; k < probes.size(); k++) {
        const Probe &p = probes[k];
        std::string what =
            p.frame < cases.size() ? cases[p.frame].name : "size field " + std::to_string(p.wire[1] | p.wire[2] << 8);
        SCOPED_TRACE(what + (p.by_firmware ? ", built by the firmware" : ", built by the other side") + ", byte " +
                     std::to_string(p.offset) + " ^ " + std::to_string(p.flip));
        bool os_valid = os_read(p.wire).valid;
        EXPECT_EQ(fw_valid[k], os_valid) << "the ends disagree";
        EXPECT_EQ(os_valid, !p.covered);
        refused += !os_valid;
        kept += os_valid;
    }
    /* Both kinds occur: the probes are not all on one side of the rule. */
    EXPECT_GT(refused, 0u);
    EXPECT_GT(kept, 0u);
}

TEST(IntercomFrameSides, ChannelNamesAgree)
{
    static std::vector<std::string> fw;
    run_fw([] {
        for (uint8_t id = 0; id < IntercomChannelIdMax; id++)
            fw.push_back(intercom_channel_get_name((IntercomChannelId)id));
    });
    ASSERT_EQ(fw.size(), 12u);
    for (uint8_t id = 0; id < 12; id++) EXPECT_EQ(fw[id], os::intercom_channel_get_name(id)) << "channel " << (int)id;
}
