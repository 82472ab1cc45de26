/*
 * The link engine against a scripted firmware: the test plays the
 * firmware's end of the wire (wake-up pulse, presence sampling, handshake,
 * frames) exactly as the firmware's bring-up describes it, hands the engine
 * the time itself and takes its events after every call, so every run is
 * the same.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "link/link_engine.h"

using namespace other_side;

namespace {

// The engine's time is in nanoseconds, so a test can stop a single nanosecond short of a limit and
// then step onto it.
constexpr LinkTimeNs kMs = 1000000;
constexpr LinkTimeNs kUs = 1000;
const std::string kHash = "1a2b3c4d";

/* Everything the engine reported, by kind. */
struct Recorder {
    void record(const LinkEvent &event)
    {
        // Kept before the sorting by kind, so that kinds without a branch below, such as phase
        // changes, are recorded too.
        all.push_back(event);
        if (auto *e = std::get_if<LinkStatusChanged>(&event)) {
            statuses.push_back(e->status);
            reasons.push_back(e->reason);
        } else if (auto *e = std::get_if<LinkWakePulse>(&event)) {
            pulses.push_back(e->low_ns);
        } else if (std::holds_alternative<LinkHandshakeDiscarded>(event)) {
            discarded++;
        } else if (auto *e = std::get_if<LinkMetaReceived>(&event)) {
            meta_rx.push_back(e->meta);
        } else if (auto *e = std::get_if<LinkFrameReceived>(&event)) {
            auto p = e->payload();
            // The payload is copied, since the event does not outlive the recording. at() throws
            // if the engine ever delivers a frame on a channel outside the table.
            rx.at(e->channel_id()).emplace_back(p.begin(), p.end());
        } else if (auto *e = std::get_if<LinkFrameUnhandled>(&event)) {
            unhandled.push_back(e->frame.channel_id);
        } else if (auto *e = std::get_if<LinkProtocolViolation>(&event)) {
            violations.push_back(e->what);
        } else if (auto *e = std::get_if<LinkFrameInvalid>(&event)) {
            invalid.push_back(e->frame);
        }
    }

    std::vector<LinkEvent> all;
    std::vector<IntercomStatus> statuses;
    std::vector<std::string> reasons;
    std::vector<LinkTimeNs> pulses;
    size_t discarded = 0;
    std::vector<IntercomMetaFrame> meta_rx;
    /* Payloads received, per channel. */
    std::array<std::vector<std::string>, kIntercomChannelCount> rx;
    std::vector<uint8_t> unhandled;
    std::vector<std::string> violations;
    std::vector<IntercomFrame> invalid;
};

// Everything but the hash keeps its default, and the limits the tests expect, such as 2500, 1000,
// 5000 and 12000 ms, rest on those defaults.
LinkConfig config(const std::string &hash = kHash)
{
    LinkConfig c;
    c.git_hash = hash;
    return c;
}

// A payload over 1019 bytes is silently cut, because the count returned by the build is dropped
// here. The test of byte boundaries relies on that.
IntercomFrame data_frame(uint8_t channel, const std::string &payload)
{
    IntercomFrame f {};
    intercom_build_frame(&f, channel, payload.data(), payload.size());
    return f;
}

IntercomFrame meta_frame(IntercomMetaFrameType type, uint8_t id)
{
    IntercomFrame f {};
    intercom_build_meta_frame(&f, type, id);
    return f;
}

/* The wire between the engine and the scripted firmware, and the time. */
struct Wire {
    // Members are initialised in the order of their declaration, so `now` must stay above
    // `engine`, which is constructed from it. The first take() collects what the constructor
    // already reported.
    explicit Wire(LinkConfig cfg) : engine(now, std::move(cfg)) { take(); }

    /* Like a transport, after every call: the events are taken and the
     * firmware reads whatever the engine has for it (unless the test plays
     * a firmware that stopped reading). */
    void take()
    {
        while (std::optional<LinkEvent> e = engine.next_event()) obs.record(*e);
        drain();
    }
    void drain()
    {
        // With `reading` off the bytes stay in the engine, where its transfer watchdog goes on
        // counting.
        if (!reading) return;
        // The bytes are copied before tx_taken hands them over. Taking them and reporting them off
        // the wire happen at the same instant, so a reading firmware never leaves a transfer
        // pending.
        auto p = engine.tx_peek();
        out.insert(out.end(), p.begin(), p.end());
        engine.tx_taken(p.size());
        engine.tx_left_wire(now, p.size());
    }

    /* Moves time on by `dt`, running the engine's timers exactly at their
     * deadlines. */
    void advance(LinkTimeNs dt)
    {
        LinkTimeNs end = now + dt;
        // A timer that poll() does not clear would keep this loop going forever at the same time;
        // the guard turns that into a failure.
        for (int guard = 0;; guard++) {
            ASSERT_LT(guard, 1000000) << "timers do not move on";
            take();
            // The deadline is asked for after take(), because draining the output can remove the
            // transfer deadline.
            auto d = engine.next_deadline();
            if (!d || *d > end) break;
            // A deadline that has already passed is run at the present time, so that time never
            // goes back.
            if (*d > now) now = *d;
            engine.poll(now);
        }
        now = end;
        // The engine also has to learn the end time when no timer was due, since it measures later
        // calls against the latest time it has seen.
        engine.poll(now);
        take();
    }

    // Bytes from the firmware to the engine; the opposite direction is send_on. Time does not move
    // during the call.
    void send(const std::string &bytes)
    {
        engine.rx(now, reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        take();
    }
    void send(const IntercomFrame &f)
    {
        engine.rx(now, reinterpret_cast<const uint8_t *>(&f), sizeof f);
        take();
    }
    void wake(bool level)
    {
        engine.set_wake_level(now, level);
        take();
    }
    void open(uint8_t channel)
    {
        engine.open_channel(now, channel);
        take();
    }
    size_t send_on(uint8_t channel, const void *data, size_t size)
    {
        // The number of payload bytes the engine accepted: 0 when the channel is not ready or the
        // link is down, and less than `size` when the queue is full.
        size_t n = engine.send(now, channel, data, size);
        take();
        return n;
    }
    void pause(bool paused)
    {
        engine.set_rx_paused(now, paused);
        take();
    }
    void restart()
    {
        engine.restart(now);
        take();
    }

    /* The frames the engine sent from byte `from` of `out` on. */
    std::vector<IntercomFrame> frames(size_t from = 0) const
    {
        std::vector<IntercomFrame> v;
        for (size_t at = from; at + sizeof(IntercomFrame) <= out.size(); at += sizeof(IntercomFrame)) {
            IntercomFrame f;
            memcpy(&f, out.data() + at, sizeof f);
            v.push_back(f);
        }
        return v;
    }

    std::string out_text() const { return std::string(out.begin(), out.end()); }

    // Starts well above zero, so that a test can pass the engine an earlier time.
    LinkTimeNs now = 1000 * kMs;
    Recorder obs;
    LinkEngine engine;
    std::vector<uint8_t> out;
    // Switched off, this plays a firmware that has stopped reading.
    bool reading = true;
};

struct FirmwareResult {
    bool present = false;
    int samples = 0;
    bool handshake = false;
    /* Every character of ours arrived only after the firmware's own. */
    bool in_order = true;
    // The falling edge of the pulse. The engine's limit of 2500 ms counts from here, while the
    // firmware's 2000 ms start at the rising edge 10 ms later.
    LinkTimeNs wake_at = 0;
};

/* The firmware's bring-up: a 10 ms low pulse on the wake-up line, presence
 * sampled every millisecond (low adds one, high takes one, never below
 * zero, ten wins), then each character of `fw_hash` sent after `noise` and
 * waited for; presence and handshake share 2000 ms. */
FirmwareResult firmware_bring_up(Wire &w, const std::string &fw_hash, const std::string &noise = "")
{
    FirmwareResult r;
    r.wake_at = w.now;
    w.wake(false);
    w.advance(10 * kMs);
    w.wake(true);
    LinkTimeNs start = w.now;
    auto left = [&] { return w.now - start < 2000 * kMs; };
    int confidence = 0;
    for (;;) {
        if (!left()) return r;
        r.samples++;
        // A high level means absent and takes one away. Ten low samples in a row, one per
        // millisecond, reach ten after 9 ms; a high sample in between makes the count longer.
        confidence += w.engine.rts_level() ? -1 : 1;
        if (confidence < 0) confidence = 0;
        if (confidence >= 10) break;
        w.advance(1 * kMs);
    }
    r.present = true;
    // Reading starts at the present end of `out`, so output from an earlier link is not mistaken
    // for an answer.
    size_t read_at = w.out.size();
    for (size_t i = 0; i < fw_hash.size(); i++) {
        // `read_at` stands behind the last character matched. Anything further in `out` at this
        // point was sent before the firmware's next character, which breaks the order of the
        // handshake.
        if (w.out.size() != read_at) r.in_order = false;
        w.send(noise);
        w.send(std::string(1, fw_hash[i]));
        for (;;) {
            w.drain();
            bool got = false;
            // Characters other than the awaited one are skipped, so the firmware's side tolerates
            // noise just as the engine does.
            while (read_at < w.out.size())
                if (w.out[read_at++] == (uint8_t)fw_hash[i]) {
                    got = true;
                    break;
                }
            if (got) break;
            // Returns with `present` set and `handshake` clear, which tells a failed handshake
            // from a missing peer.
            if (!left()) return r;
            w.advance(100 * kUs);
        }
    }
    r.handshake = true;
    return r;
}

/* A link brought up with matching builds and the firmware's first frame
 * (a heartbeat) delivered; `out` is cleared afterwards. */
void bring_up(Wire &w)
{
    // The firmware uses the engine's own hash, so the handshake can only match. Channels that
    // should be announced during the bring-up must be opened before this call.
    FirmwareResult r = firmware_bring_up(w, w.engine.config().git_hash);
    ASSERT_TRUE(r.present && r.handshake);
    // The handshake alone leaves the status Unknown; the first valid frame brings the link up.
    w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    ASSERT_EQ(w.engine.status(), IntercomStatusOk);
    w.out.clear();
}

// Checks validity first, so a frame with the right bytes but a wrong check does not count.
bool is_meta(const IntercomFrame &f, IntercomMetaFrameType type, uint8_t id)
{
    return intercom_frame_is_valid(&f) && f.channel_id == IntercomChannelIdMax && f.data_size == 2 &&
        f.data[0] == type && f.data[1] == id;
}

} // namespace

TEST(LinkBringUp, WakePresenceHandshakeAndFirstFrame)
{
    Wire w(config());
    // Opened while the link is still asleep: the announcement has to wait, and must be the first
    // frame once the link is up.
    w.open(IntercomChannelIdWifiControl);
    EXPECT_EQ(w.engine.phase(), LinkPhase::Asleep);
    EXPECT_TRUE(w.engine.rts_level()) << "absent until woken";
    w.advance(100 * kMs);
    EXPECT_TRUE(w.out.empty());

    FirmwareResult r = firmware_bring_up(w, kHash);
    EXPECT_TRUE(r.present);
    EXPECT_EQ(r.samples, 10) << "presence shown from the edge on";
    EXPECT_TRUE(r.handshake);
    EXPECT_TRUE(r.in_order) << "a character of ours before the firmware's";
    ASSERT_EQ(w.obs.pulses.size(), 1u);
    EXPECT_EQ(w.obs.pulses[0], 10 * kMs);
    EXPECT_EQ(w.out_text(), kHash);
    EXPECT_EQ(w.engine.phase(), LinkPhase::Synced);
    // Synced means that the characters matched but no frame has arrived yet, so the status does
    // not say Ok.
    EXPECT_EQ(w.engine.status(), IntercomStatusUnknown);

    /* Nothing may follow the last character before the firmware's first
     * frame: it would shift every frame boundary. */
    w.advance(500 * kMs);
    EXPECT_EQ(w.out_text(), kHash);

    w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    EXPECT_EQ(w.engine.phase(), LinkPhase::Up);
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    auto frames = w.frames(kHash.size());
    // 8 handshake characters and two frames of 1024 bytes. The size is asserted before the frames
    // are looked at, so the indexes below exist.
    ASSERT_EQ(w.out.size(), kHash.size() + 2 * 1024);
    EXPECT_TRUE(is_meta(frames[0], IntercomMetaFrameTypeChannelReady, IntercomChannelIdWifiControl));
    EXPECT_TRUE(is_meta(frames[1], IntercomMetaFrameTypeHeartbeat, 0));
    // One entry: the initial Unknown is a starting value and is not reported as a change.
    EXPECT_EQ(w.obs.statuses, (std::vector<IntercomStatus> {IntercomStatusOk}));
    EXPECT_FALSE(w.engine.rts_level());
}

TEST(LinkBringUp, BytesBeforeEachCharacterAreDropped)
{
    Wire w(config());
    // None of the four noise characters occurs in the hash, so each one is dropped: 4 before each
    // of 8 characters makes 32.
    FirmwareResult r = firmware_bring_up(w, kHash, "xyz!");
    EXPECT_TRUE(r.handshake);
    EXPECT_EQ(w.out_text(), kHash);
    EXPECT_EQ(w.engine.counters().handshake_discarded, 4u * kHash.size());
    EXPECT_EQ(w.obs.discarded, 4u * kHash.size());
    w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
}

TEST(LinkBringUp, HashDifferingInThirdCharacterFails)
{
    Wire w(config());
    // The third character is '#' where the engine waits for '2'. The engine drops it and stays
    // silent, and the firmware waits for its '#' until its 2000 ms are over.
    FirmwareResult r = firmware_bring_up(w, "1a#b3c4d");
    EXPECT_TRUE(r.present);
    EXPECT_FALSE(r.handshake) << "the firmware never gets its third character";
    /* Our own characters only: the differing one is never sent back. */
    EXPECT_EQ(w.out_text(), "1a");
    EXPECT_EQ(w.engine.handshake_progress(), 2u);
    EXPECT_EQ(w.engine.status(), IntercomStatusUnknown) << "still within our own limit";

    // The firmware gives up about 2010 ms after the falling edge, so nearly 490 ms of the engine's
    // limit are left. The first step ends one nanosecond before the limit and the second one on
    // it.
    LinkTimeNs limit = r.wake_at + 2500 * kMs;
    w.advance(limit - w.now - 1);
    EXPECT_EQ(w.engine.status(), IntercomStatusUnknown);
    w.advance(1);
    EXPECT_EQ(w.engine.status(), IntercomStatusErrorSync);
    EXPECT_EQ(w.engine.phase(), LinkPhase::Failed);
    ASSERT_FALSE(w.obs.reasons.empty());
    EXPECT_NE(w.obs.reasons.back().find("2 of 8"), std::string::npos) << w.obs.reasons.back();
    EXPECT_EQ(w.out_text(), "1a");
}

TEST(LinkBringUp, NoHandshakeAtAllFails)
{
    Wire w(config());
    w.wake(false);
    w.advance(10 * kMs);
    w.wake(true);
    // The pulse has already used 10 ms of the 2500, which leaves 2490.
    w.advance(2490 * kMs - 1);
    EXPECT_EQ(w.engine.phase(), LinkPhase::Presence);
    w.advance(1);
    EXPECT_EQ(w.engine.status(), IntercomStatusErrorSync);
    EXPECT_TRUE(w.out.empty());
}

TEST(LinkBringUp, EmptyHashExchangesNothing)
{
    Wire w(config(""));
    FirmwareResult r = firmware_bring_up(w, "");
    EXPECT_TRUE(r.present && r.handshake);
    // With no characters to wait for, presence leads straight to Synced, but the first frame is
    // still needed.
    EXPECT_EQ(w.engine.phase(), LinkPhase::Synced);
    EXPECT_TRUE(w.out.empty());
    w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
}

TEST(LinkBringUp, FirstFrameMustFollowTheHandshake)
{
    Wire w(config());
    ASSERT_TRUE(firmware_bring_up(w, kHash).handshake);
    // The last character was answered without time passing, so the 1000 ms for the first frame run
    // from now.
    w.advance(1000 * kMs - 1);
    EXPECT_EQ(w.engine.phase(), LinkPhase::Synced);
    w.advance(1);
    EXPECT_EQ(w.engine.status(), IntercomStatusErrorTimeout);
}

TEST(LinkBringUp, WithoutWakeLinePresenceIsImmediateAndTheLimitStartsAtTheFirstByte)
{
    LinkConfig c = config();
    // Without a wake-up line, as over a stream, no pulse can announce the firmware, so the engine
    // shows presence from the start.
    c.wake_line = false;
    Wire w(c);
    EXPECT_EQ(w.engine.phase(), LinkPhase::Presence);
    EXPECT_FALSE(w.engine.rts_level());
    EXPECT_FALSE(w.engine.next_deadline()) << "no limit before the firmware shows up";
    // A whole minute without a byte does not fail the link, because no limit has started yet.
    w.advance(60000 * kMs);
    EXPECT_EQ(w.engine.phase(), LinkPhase::Presence);
    for (char ch : kHash) w.send(std::string(1, ch));
    EXPECT_EQ(w.out_text(), kHash);
    w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);

    /* The first byte starts the handshake's limit. */
    Wire v(c);
    // The character is the first of the hash and so moves the phase to Handshake; the limit of
    // 2500 ms counts from its arrival and not from the engine's construction.
    v.send("1");
    v.advance(2500 * kMs - 1);
    EXPECT_EQ(v.engine.phase(), LinkPhase::Handshake);
    v.advance(1);
    EXPECT_EQ(v.engine.status(), IntercomStatusErrorSync);
}

TEST(LinkBringUp, AnotherWakePulseStartsOver)
{
    Wire w(config());
    w.open(IntercomChannelIdCli);
    bring_up(w);
    w.send(meta_frame(IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli));
    ASSERT_TRUE(w.engine.peer_channel_ready(IntercomChannelIdCli));
    /* Half a frame arrives, then the firmware restarts. */
    std::string half(500, 'q');
    w.send(half);

    ASSERT_TRUE(firmware_bring_up(w, kHash).handshake);
    EXPECT_EQ(w.engine.counters().wake_pulses, 2u);
    EXPECT_FALSE(w.engine.peer_channel_ready(IntercomChannelIdCli)) << "the new boot announces anew";
    // Readiness belongs to one boot of the firmware, so sending stays impossible until it
    // announces the channel again.
    EXPECT_EQ(w.send_on(IntercomChannelIdCli, "x", 1), 0u);
    EXPECT_EQ(w.out_text(), kHash) << "only the new handshake";
    w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    auto frames = w.frames(kHash.size());
    // The channel opened here survives the restart, and is announced again without another call to
    // open_channel.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(is_meta(frames[0], IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli));
    // The new pulse takes the status back to Unknown, so a user of the link sees that it went away
    // and came back.
    EXPECT_EQ(w.obs.statuses,
              (std::vector<IntercomStatus> {IntercomStatusOk, IntercomStatusUnknown, IntercomStatusOk}));
}

TEST(LinkBringUp, RestartForgetsTheLink)
{
    /* With a wake-up line: back to absent, until the next pulse. */
    Wire w(config());
    bring_up(w);
    w.restart();
    EXPECT_EQ(w.engine.phase(), LinkPhase::Asleep);
    EXPECT_EQ(w.engine.status(), IntercomStatusUnknown);
    EXPECT_TRUE(w.engine.rts_level());
    // While asleep the engine neither parses nor answers: a whole valid heartbeat is counted as
    // 1024 ignored bytes.
    w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    EXPECT_EQ(w.engine.counters().bytes_ignored, 1024u);
    ASSERT_TRUE(firmware_bring_up(w, kHash).handshake);

    /* Over a stream: a new handshake at once. */
    LinkConfig c = config();
    c.wake_line = false;
    Wire v(c);
    for (char ch : kHash) v.send(std::string(1, ch));
    v.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    ASSERT_EQ(v.engine.status(), IntercomStatusOk);
    v.out.clear();
    v.restart();
    // There is no pulse to wait for over a stream, so the engine goes to Presence at once and the
    // next bytes are taken as the handshake.
    EXPECT_EQ(v.engine.phase(), LinkPhase::Presence);
    EXPECT_FALSE(v.engine.rts_level());
    for (char ch : kHash) v.send(std::string(1, ch));
    EXPECT_EQ(v.out_text(), kHash);
}

TEST(LinkChannels, ReadyBothWays)
{
    Wire w(config());
    w.open(IntercomChannelIdCli);
    EXPECT_TRUE(w.engine.channel_open(IntercomChannelIdCli));
    bring_up(w);

    /* Not announced by the firmware yet: nothing goes. */
    EXPECT_EQ(w.send_on(IntercomChannelIdCli, "hello", 5), 0u);
    EXPECT_TRUE(w.out.empty());
    w.send(meta_frame(IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli));
    EXPECT_TRUE(w.engine.peer_channel_ready(IntercomChannelIdCli));
    EXPECT_FALSE(w.engine.peer_channel_ready(IntercomChannelIdBle));
    EXPECT_EQ(w.send_on(IntercomChannelIdCli, "hello", 5), 5u);
    auto frames = w.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].channel_id, IntercomChannelIdCli);
    EXPECT_EQ(frames[0].data_size, 5);
    EXPECT_EQ(std::string((const char *)frames[0].data, 5), "hello");
    EXPECT_TRUE(intercom_frame_is_valid(&frames[0]));

    /* Opened while up: announced at once. Opened again: announced again,
     * and its frames still arrive once each. */
    w.out.clear();
    w.open(IntercomChannelIdMatter);
    // A second announcement goes out even though the channel was open already; it must not
    // register the channel twice, which the single "ls -l" below shows.
    w.open(IntercomChannelIdCli);
    frames = w.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(is_meta(frames[0], IntercomMetaFrameTypeChannelReady, IntercomChannelIdMatter));
    EXPECT_TRUE(is_meta(frames[1], IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli));

    w.send(data_frame(IntercomChannelIdCli, "ls -l"));
    EXPECT_EQ(w.obs.rx[IntercomChannelIdCli], (std::vector<std::string> {"ls -l"}));

    /* A channel opened here receives; one never opened is reported and
     * dropped, and the link stays up. */
    w.send(data_frame(IntercomChannelIdMatter, "m"));
    w.send(data_frame(IntercomChannelIdDebug, "dbg"));
    EXPECT_EQ(w.obs.rx[IntercomChannelIdMatter], (std::vector<std::string> {"m"}));
    EXPECT_EQ(w.obs.unhandled, (std::vector<uint8_t> {IntercomChannelIdDebug}));
    EXPECT_EQ(w.engine.counters().frames_unhandled, 1u);
    EXPECT_TRUE(w.obs.rx[IntercomChannelIdDebug].empty());
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);

    EXPECT_THROW(w.engine.open_channel(w.now, IntercomChannelIdMax), std::invalid_argument);
    // An empty payload throws, so a return value of 0 has one meaning: nothing could be accepted
    // at present.
    EXPECT_THROW(w.engine.send(w.now, IntercomChannelIdCli, "x", 0), std::invalid_argument);
    EXPECT_THROW(w.engine.send(w.now, 12, "x", 1), std::invalid_argument);
}

TEST(LinkChannels, PayloadOfEmptyAndFullFrames)
{
    Wire w(config());
    w.open(IntercomChannelIdWifiData);
    bring_up(w);
    std::string full(1019, 'F');
    // An empty frame is still delivered, as an empty payload, and is not swallowed.
    w.send(data_frame(IntercomChannelIdWifiData, ""));
    w.send(data_frame(IntercomChannelIdWifiData, full));
    /* The tail beyond data_size is never delivered. */
    IntercomFrame f {};
    // The build leaves the bytes beyond its payload alone, so the 'T's remain in the frame and
    // would show if more than data_size bytes were delivered.
    memset(f.data, 'T', sizeof f.data);
    intercom_build_frame(&f, IntercomChannelIdWifiData, "abc", 3);
    w.send(f);
    const std::vector<std::string> &got = w.obs.rx[IntercomChannelIdWifiData];
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "");
    EXPECT_EQ(got[1], full);
    EXPECT_EQ(got[2], "abc");
}

TEST(LinkReceive, ByteBoundariesDoNotMatter)
{
    std::vector<uint8_t> stream;
    std::vector<std::string> sent;
    for (int i = 0; i < 6; i++) {
        // The lengths run 100, 400, 700, 1000, 1300 and 1600. The last two exceed a frame, so the
        // expected text is cut to 1019 just as data_frame cuts the payload.
        std::string payload(100 + 300 * i, (char)('a' + i));
        sent.push_back(payload.substr(0, 1019));
        IntercomFrame f = data_frame(IntercomChannelIdTlsCrypto, payload);
        const uint8_t *p = (const uint8_t *)&f;
        stream.insert(stream.end(), p, p + sizeof f);
    }
    // Chunks of 1 and 7 split headers, 1000 drifts across the frame boundaries, 1024 meets them,
    // 2049 carries two frames and one byte more, and the last size passes all six frames in one
    // call.
    for (size_t chunk : {size_t(1), size_t(7), size_t(1000), size_t(1024), size_t(2049), stream.size()}) {
        Wire w(config());
        w.open(IntercomChannelIdTlsCrypto);
        bring_up(w);
        for (size_t at = 0; at < stream.size(); at += chunk) {
            w.engine.rx(w.now, stream.data() + at, std::min(chunk, stream.size() - at));
            w.take();
        }
        EXPECT_EQ(w.obs.rx[IntercomChannelIdTlsCrypto], sent) << "chunks of " << chunk;
    }
}

TEST(LinkReceive, ProtocolViolationsAreDroppedAndTheLinkStays)
{
    struct Case {
        const char *name;
        IntercomFrame frame;
    };
    IntercomMetaFrame bad_type {2, {0}};
    IntercomMetaFrame ready_meta {IntercomMetaFrameTypeChannelReady, {12}};
    // Both frames built from this differ from a valid meta frame in their size, as one is a byte
    // too long and the other a byte too short.
    const uint8_t three[3] = {0, 1, 0};
    IntercomFrame f13 {}, f255 {}, meta3 {}, meta1 {}, type2 {}, ready12 {};
    intercom_build_frame(&f13, 13, "x", 1);
    intercom_build_frame(&f255, 255, "x", 1);
    intercom_build_frame(&meta3, IntercomChannelIdMax, three, 3);
    intercom_build_frame(&meta1, IntercomChannelIdMax, three, 1);
    intercom_build_frame(&type2, IntercomChannelIdMax, &bad_type, 2);
    intercom_build_frame(&ready12, IntercomChannelIdMax, &ready_meta, 2);
    const Case cases[] = {{"channel 13", f13},       {"channel 255", f255},  {"meta of 3 bytes", meta3},
                          {"meta of 1 byte", meta1}, {"meta type 2", type2}, {"ChannelReady 12", ready12}};
    for (const Case &c : cases) {
        // Each case gets its own link, so the counters start at zero and one case cannot hide
        // another.
        Wire w(config());
        w.open(IntercomChannelIdBle);
        bring_up(w);
        w.send(c.frame);
        EXPECT_EQ(w.engine.counters().protocol_violations, 1u) << c.name;
        EXPECT_EQ(w.obs.violations.size(), 1u) << c.name;
        EXPECT_EQ(w.engine.status(), IntercomStatusOk) << c.name;
        // A violating meta frame must not be reported as a received one as well.
        EXPECT_EQ(w.obs.meta_rx.size(), 1u) << c.name << ": only the bring-up's heartbeat counts as meta";
        /* Frame boundaries are intact: the next frame arrives whole. */
        w.send(data_frame(IntercomChannelIdBle, "after"));
        EXPECT_EQ(w.obs.rx[IntercomChannelIdBle], (std::vector<std::string> {"after"})) << c.name;
        EXPECT_FALSE(w.engine.peer_channel_ready(IntercomChannelIdBle)) << c.name;
    }
}

TEST(LinkReceive, CorruptFrameEndsTheLink)
{
    IntercomFrame bad_check = data_frame(IntercomChannelIdCli, "hello");
    bad_check.check ^= 1;
    IntercomFrame too_big = data_frame(IntercomChannelIdCli, "hello");
    too_big.data_size = 1020;
    // The check matches the whole frame, so the size of 1020 is the only thing wrong. The other
    // frame has a proper size and a check that is off by one bit.
    too_big.check = intercom_crc16(&too_big, 1022);
    for (const IntercomFrame &bad : {bad_check, too_big}) {
        Wire w(config());
        w.open(IntercomChannelIdCli);
        bring_up(w);
        // With the channel ready, the 0 returned by send_on further down can only come from the
        // dead link.
        w.send(meta_frame(IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli));
        w.send(bad);
        EXPECT_EQ(w.engine.status(), IntercomStatusErrorFraming);
        EXPECT_EQ(w.engine.phase(), LinkPhase::Failed);
        ASSERT_EQ(w.obs.invalid.size(), 1u);
        // The event hands over the frame exactly as it arrived, wrong fields included, so that it
        // can be dumped.
        EXPECT_EQ(memcmp(&w.obs.invalid[0], &bad, sizeof bad), 0);
        EXPECT_NE(w.engine.failure().find("corrupt frame"), std::string::npos);
        /* Dead: nothing more is delivered or sent, no timer runs. */
        w.send(data_frame(IntercomChannelIdCli, "late"));
        EXPECT_TRUE(w.obs.rx[IntercomChannelIdCli].empty());
        EXPECT_EQ(w.send_on(IntercomChannelIdCli, "x", 1), 0u);
        // 30 seconds exceed both the heartbeat period and the silence limit, so a timer left
        // running would show as output or as a changed status.
        w.advance(30000 * kMs);
        EXPECT_TRUE(w.out.empty());
        EXPECT_FALSE(w.engine.next_deadline());
        EXPECT_EQ(w.obs.statuses.back(), IntercomStatusErrorFraming);
    }
}

TEST(LinkHeartbeat, AtOnceThenEveryPeriod)
{
    Wire w(config());
    // bring_up() would clear the first heartbeat along with the rest of the output, so the steps
    // are done by hand here.
    FirmwareResult r = firmware_bring_up(w, kHash);
    ASSERT_TRUE(r.handshake);
    w.out.clear();
    w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    // Counts over the whole output since the clear, so the number grows by one with each period.
    auto count = [&] {
        size_t n = 0;
        for (const IntercomFrame &f : w.frames())
            if (is_meta(f, IntercomMetaFrameTypeHeartbeat, 0)) n++;
        return n;
    };
    EXPECT_EQ(count(), 1u);
    for (int i = 1; i <= 3; i++) {
        w.advance(4999 * kMs);
        // One heartbeat goes out as the link comes up, so before the end of period 1 the count is
        // 1, and at 5000 ms it becomes 2.
        EXPECT_EQ(count(), (size_t)i) << "before period " << i;
        w.advance(1 * kMs);
        EXPECT_EQ(count(), (size_t)i + 1) << "at period " << i;
        /* The firmware's heartbeats keep the link alive and change nothing. */
        w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    }
    EXPECT_EQ(w.engine.counters().heartbeats_tx, 4u);
    EXPECT_EQ(w.engine.counters().heartbeats_rx, 4u);
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    EXPECT_EQ(w.obs.statuses.size(), 1u);

    LinkConfig quiet = config();
    // A period of 0 switches our heartbeats off. The 11000 ms below span two default periods and
    // stay under the 12000 ms of silence that would end the link.
    quiet.heartbeat_period_ms = 0;
    Wire q(quiet);
    bring_up(q);
    q.advance(11000 * kMs);
    EXPECT_TRUE(q.out.empty());
}

TEST(LinkWatchdog, AFrameThatDoesNotLeaveEndsTheLink)
{
    Wire w(config());
    bring_up(w);
    w.send(meta_frame(IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli));
    /* The firmware stops reading: our frames stay on our side. */
    w.reading = false;
    // All 5 bytes are accepted: the engine queues the frame and cannot know yet that nobody reads
    // it.
    ASSERT_EQ(w.send_on(IntercomChannelIdCli, "stuck", 5), 5u);
    w.advance(999 * kMs);
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    w.advance(1 * kMs);
    EXPECT_EQ(w.engine.status(), IntercomStatusErrorTimeout);
    EXPECT_NE(w.engine.failure().find("1000 ms"), std::string::npos) << w.engine.failure();
    // The stuck frame is discarded with the link, so it cannot slip out in front of a later
    // handshake.
    EXPECT_TRUE(w.engine.tx_peek().empty()) << "nothing more is transmitted";
}

TEST(LinkWatchdog, SlowButMovingTransfersAreFine)
{
    Wire w(config());
    bring_up(w);
    w.send(meta_frame(IntercomMetaFrameTypeChannelReady, IntercomChannelIdCli));
    w.reading = false;
    std::string payload(3 * 1019, 'p');
    ASSERT_EQ(w.send_on(IntercomChannelIdCli, payload.data(), payload.size()), payload.size());
    /* One frame leaves every 900 ms: each is within its own limit. */
    for (int i = 0; i < 3; i++) {
        w.advance(900 * kMs);
        // Moves one frame by hand, since drain() does nothing while `reading` is off.
        w.engine.tx_taken(1024);
        w.engine.tx_left_wire(w.now, 1024);
        w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    }
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    EXPECT_EQ(w.engine.tx_in_transit(), 0u);
    /* Taken but not yet off the wire counts as pending. */
    ASSERT_EQ(w.send_on(IntercomChannelIdCli, "more", 4), 4u);
    // The transport now holds the frame, but tx_left_wire has not been called, so the watchdog
    // must keep running although tx_peek is empty.
    w.engine.tx_taken(w.engine.tx_peek().size());
    EXPECT_EQ(w.engine.tx_in_transit(), 1024u);
    EXPECT_TRUE(w.engine.tx_peek().empty());
    w.advance(999 * kMs);
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    w.advance(1 * kMs);
    EXPECT_EQ(w.engine.status(), IntercomStatusErrorTimeout);
}

TEST(LinkWatchdog, SilenceFromTheFirmware)
{
    Wire w(config());
    bring_up(w);
    // 30 seconds in all, with a gap of 5000 ms at most: each frame received starts the 12000 ms
    // again.
    for (int i = 0; i < 6; i++) {
        w.advance(5000 * kMs);
        w.send(meta_frame(IntercomMetaFrameTypeHeartbeat, 0));
    }
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    w.advance(12000 * kMs - 1);
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    w.advance(1);
    EXPECT_EQ(w.engine.status(), IntercomStatusErrorTimeout);
    EXPECT_NE(w.engine.failure().find("12000 ms"), std::string::npos);
}

TEST(LinkFlow, PausedReadingHoldsTheFirmwareAndKeepsItsBytes)
{
    Wire w(config());
    // A reference to the live list, so it shows later deliveries without being fetched again.
    const std::vector<std::string> &got = w.obs.rx[IntercomChannelIdCli];
    w.open(IntercomChannelIdCli);
    bring_up(w);
    w.pause(true);
    // The same line shows presence during the bring-up; with the link up, a high level asks the
    // firmware to hold its data back.
    EXPECT_TRUE(w.engine.rts_level()) << "the firmware's CTS goes high";
    /* A frame that was already on its way is kept. */
    w.send(data_frame(IntercomChannelIdCli, "held"));
    EXPECT_TRUE(got.empty());
    /* Our own silence does not end the link. */
    w.advance(60000 * kMs);
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    // Resuming delivers the held frame by itself, with no further byte from the firmware.
    w.pause(false);
    EXPECT_FALSE(w.engine.rts_level());
    EXPECT_EQ(got, (std::vector<std::string> {"held"}));
    /* The firmware gets a full period from the resumption on. */
    w.advance(12000 * kMs - 1);
    EXPECT_EQ(w.engine.status(), IntercomStatusOk);
    w.advance(1);
    EXPECT_EQ(w.engine.status(), IntercomStatusErrorTimeout);
}

TEST(LinkSend, ChunksOf1019)
{
    Wire w(config());
    bring_up(w);
    w.send(meta_frame(IntercomMetaFrameTypeChannelReady, IntercomChannelIdWifiData));
    std::vector<uint8_t> payload(2500);
    for (size_t i = 0; i < payload.size(); i++) payload[i] = (uint8_t)(i * 31 + 7);
    EXPECT_EQ(w.send_on(IntercomChannelIdWifiData, payload.data(), payload.size()), 2500u);
    auto frames = w.frames();
    ASSERT_EQ(frames.size(), 3u);
    // 1019 + 1019 + 462 = 2500.
    const size_t sizes[] = {1019, 1019, 462};
    size_t at = 0;
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(frames[i].channel_id, IntercomChannelIdWifiData);
        EXPECT_EQ(frames[i].data_size, sizes[i]);
        EXPECT_TRUE(intercom_frame_is_valid(&frames[i]));
        EXPECT_EQ(memcmp(frames[i].data, payload.data() + at, sizes[i]), 0) << "frame " << i;
        at += sizes[i];
    }
    // intercom_build_frame keeps the old tail, so the engine must start each frame from zeros, or
    // bytes of an earlier payload, possibly from another channel, would go out.
    for (size_t i = 462; i < kIntercomFrameDataSize; i++)
        ASSERT_EQ(frames[2].data[i], 0) << "an earlier payload in the tail, byte " << i;

    /* A queue limit of two frames cuts the payload at a frame boundary. */
    LinkConfig small = config();
    small.tx_queue_limit = 2 * kIntercomFrameSize;
    Wire s(small);
    bring_up(s);
    s.send(meta_frame(IntercomMetaFrameTypeChannelReady, IntercomChannelIdWifiData));
    s.reading = false;
    // Two frames of 1024 bytes fill the limit and carry 2 x 1019 = 2038 payload bytes. The caller
    // has to offer the other 462 again later.
    EXPECT_EQ(s.send_on(IntercomChannelIdWifiData, payload.data(), payload.size()), 2038u);
    EXPECT_EQ(s.send_on(IntercomChannelIdWifiData, payload.data(), payload.size()), 0u);
    /* Bytes in the transport's hands still count until they are off the
     * wire, and more reported gone than were taken counts as all. */
    s.engine.tx_taken(s.engine.tx_peek().size());
    EXPECT_EQ(s.send_on(IntercomChannelIdWifiData, payload.data(), payload.size()), 0u);
    // Three frames are reported gone while two were in transit; the count must stop at 0, because
    // an unsigned value below that would wrap and block the queue.
    s.engine.tx_left_wire(s.now, 3 * kIntercomFrameSize);
    EXPECT_EQ(s.engine.tx_in_transit(), 0u);
    EXPECT_EQ(s.send_on(IntercomChannelIdWifiData, payload.data(), payload.size()), 2038u);
}

TEST(LinkSend, RawFramesGoAsGiven)
{
    Wire w(config());
    bring_up(w);
    IntercomFrame f = data_frame(IntercomChannelIdDebug, "raw");
    f.check ^= 0xFFFF;
    // Neither a wrong check nor a channel that the firmware has not announced holds a raw frame
    // back.
    w.engine.send_frame(w.now, f);
    w.take();
    ASSERT_EQ(w.out.size(), sizeof f);
    EXPECT_EQ(memcmp(w.out.data(), &f, sizeof f), 0);
}

TEST(LinkEngine, EventsWaitInOrderUntilTaken)
{
    /* Over a stream, every step of a bring-up with line noise, as events
     * in the order things happened, and nothing until asked. */
    LinkConfig c = config("ab");
    c.wake_line = false;
    // Time stands still throughout, so the order of the events cannot come from timers.
    LinkTimeNs t = 7 * kMs;
    LinkEngine e(t, c);
    e.open_channel(t, IntercomChannelIdCli);
    e.rx(t, (const uint8_t *)"a", 1);
    // The 'z' arrives while the engine waits for character 1, so it is dropped under that index;
    // the 'b' in the same call still matches.
    e.rx(t, (const uint8_t *)"zb", 2);
    IntercomFrame hb = meta_frame(IntercomMetaFrameTypeHeartbeat, 0);
    IntercomFrame data = data_frame(IntercomChannelIdCli, "hi");
    e.rx(t, (const uint8_t *)&hb, sizeof hb);
    e.rx(t, (const uint8_t *)&data, sizeof data);
    ASSERT_TRUE(e.has_event());
    std::vector<LinkEvent> got;
    while (std::optional<LinkEvent> ev = e.next_event()) got.push_back(*ev);
    EXPECT_FALSE(e.has_event());
    EXPECT_FALSE(e.next_event());

    std::vector<std::string> kinds;
    for (const LinkEvent &ev : got) {
        if (auto *x = std::get_if<LinkPhaseChanged>(&ev))
            kinds.push_back(std::string("phase ") + link_phase_get_name(x->phase));
        else if (auto *x = std::get_if<LinkHandshakeChar>(&ev))
            kinds.push_back("char " + std::to_string(x->index) + " " + std::string(1, (char)x->ch));
        else if (auto *x = std::get_if<LinkHandshakeDiscarded>(&ev))
            kinds.push_back("dropped " + std::to_string(x->index) + " " + std::string(1, (char)x->byte));
        else if (auto *x = std::get_if<LinkStatusChanged>(&ev))
            kinds.push_back(std::string("status ") + intercom_status_get_name(x->status));
        else if (auto *x = std::get_if<LinkMetaSent>(&ev))
            kinds.push_back("meta tx " + intercom_meta_describe(x->meta));
        else if (auto *x = std::get_if<LinkMetaReceived>(&ev))
            kinds.push_back("meta rx " + intercom_meta_describe(x->meta));
        else if (auto *x = std::get_if<LinkFrameReceived>(&ev))
            kinds.push_back("rx " + std::to_string(x->channel_id()) + " " +
                            std::string(x->payload().begin(), x->payload().end()));
        else
            kinds.push_back("other");
    }
    // The first frame brings the link up before it is handled itself, so the two meta frames sent
    // in answer stand ahead of "meta rx Heartbeat". An event of a kind not listed above would
    // appear as "other" and fail the comparison.
    EXPECT_EQ(kinds,
              (std::vector<std::string> {"phase Presence", "phase Handshake", "char 0 a", "dropped 1 z", "char 1 b",
                                         "phase Synced", "phase Up", "status Ok", "meta tx ChannelReady Cli",
                                         "meta tx Heartbeat", "meta rx Heartbeat", "rx 4 hi"}));

    /* What the engine queued while nobody took its events is there all
     * the same, in order: the two characters, ChannelReady, heartbeat. */
    auto out = e.tx_peek();
    // Two characters and two frames: 2 + 2048 bytes. Taking the events does not take the output,
    // which is a separate queue.
    ASSERT_EQ(out.size(), 2 + 2 * kIntercomFrameSize);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 2), "ab");
}

TEST(LinkEngine, AnEarlierTimeCountsAsTheLatestSeen)
{
    LinkConfig c = config();
    c.wake_line = false;
    Wire w(c);
    w.advance(100 * kMs);
    /* The first byte starts the handshake's limit, and the character
     * queued in answer its transfer watchdog, at the latest time the
     * engine was given, not at the earlier one passed. */
    w.engine.rx(w.now - 50 * kMs, (const uint8_t *)"1", 1);
    ASSERT_TRUE(w.engine.next_deadline());
    EXPECT_EQ(*w.engine.next_deadline(), w.now + 1000 * kMs) << "the character not yet taken";
    w.take();
    ASSERT_TRUE(w.engine.next_deadline());
    // Once the answer is taken, its 1000 ms limit is gone and the handshake's 2500 ms is the next
    // one due. Counted from the earlier time passed in, it would come 50 ms sooner.
    EXPECT_EQ(*w.engine.next_deadline(), w.now + 2500 * kMs);
    // Time 0 lies before everything seen so far, and must neither fire a timer nor move the
    // engine's clock back.
    w.engine.poll(0);
    EXPECT_EQ(w.engine.phase(), LinkPhase::Handshake);
}
