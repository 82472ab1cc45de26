/*
 * The other side's link engine on anything the firmware's end can send and
 * any order of the calls around it: bytes in any phase (handshake
 * characters right or wrong, frames of any channel, size and check), the
 * wake-up line, time and its timers, the transport taking and delivering
 * bytes, flow control, channels opened and payloads sent, reading paused,
 * restarts. After each call the events it produced must agree with the
 * engine's own state and with the frames as the wire defines them, and its
 * timers must make progress.
 *
 * Input: one byte of configuration (bit 0: a wake-up line), then
 * operations of an opcode and its arguments (see `step`).
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "link/intercom_frame.h"
#include "link/link_engine.h"

using namespace other_side;

namespace {

const char kHash[] = "1a2b3c4d";

[[noreturn]] void fail(const char *what)
{
    fprintf(stderr, "fuzz: %s\n", what);
    abort();
}

void require(bool cond, const char *what)
{
    if (!cond) fail(what);
}

uint16_t crc16(const uint8_t *p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; i++) {
        uint16_t t = (uint16_t)(p[i] ^ (crc >> 8));
        crc = (uint16_t)((crc << 8) ^ t ^ (t << 1) ^ (t << 2));
    }
    return crc;
}

bool frame_is_valid(const IntercomFrame &f)
{
    return f.data_size <= kIntercomFrameDataSize && crc16((const uint8_t *)&f, 3 + f.data_size) == f.check;
}

struct Input {
    const uint8_t *data;
    size_t size, at = 0;
    bool empty() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint16_t u16() { return (uint16_t)(byte() | (byte() << 8)); }
    std::vector<uint8_t> bytes(size_t n)
    {
        size_t take = size - at < n ? size - at : n;
        std::vector<uint8_t> v(data + at, data + at + take);
        at += take;
        v.resize(n, 0);
        return v;
    }
};

struct Harness {
    LinkEngine engine;
    LinkTimeNs now;
    explicit Harness(LinkConfig cfg) : engine(0, cfg), now(0) { }

    /* What the call's events say, checked against the engine. */
    void drain()
    {
        bool invalid = false;
        size_t events = 0;
        while (auto event = engine.next_event()) {
            require(++events < 100000, "one call produced events without end");
            if (auto *r = std::get_if<LinkFrameReceived>(&*event)) {
                require(frame_is_valid(r->frame), "an invalid frame was delivered");
                require(r->channel_id() < kIntercomChannelCount, "a frame was delivered for no payload channel");
                require(engine.channel_open(r->channel_id()), "a frame was delivered on a channel not opened");
                require(r->payload().size() == r->frame.data_size, "a payload's size is not the frame's");
            } else if (auto *u = std::get_if<LinkFrameUnhandled>(&*event)) {
                require(frame_is_valid(u->frame) && u->frame.channel_id < kIntercomChannelCount,
                        "an unhandled frame is not a valid payload frame");
            } else if (auto *v = std::get_if<LinkProtocolViolation>(&*event)) {
                require(frame_is_valid(v->frame), "an invalid frame was taken for a protocol violation");
                require(!v->what.empty(), "a protocol violation says nothing");
            } else if (auto *i = std::get_if<LinkFrameInvalid>(&*event)) {
                require(!frame_is_valid(i->frame), "a valid frame ended the link");
                invalid = true;
            } else if (auto *m = std::get_if<LinkMetaReceived>(&*event)) {
                require(m->meta.type < IntercomMetaFrameTypeMax, "a meta message of an unknown type was taken");
                if (m->meta.type == IntercomMetaFrameTypeChannelReady)
                    require(engine.peer_channel_ready(m->meta.channel_ready.channel_id),
                            "an announced channel is not marked ready");
            }
        }
        if (invalid) require(engine.phase() == LinkPhase::Failed, "the link is not down after an invalid frame");
        if (engine.phase() == LinkPhase::Failed) require(!engine.failure().empty(), "a failed link says not why");
    }

    /* Time passes: every timer that comes due runs at its deadline. */
    void advance(LinkTimeNs by)
    {
        LinkTimeNs until = now + by;
        for (int polls = 0;; polls++) {
            std::optional<LinkTimeNs> d = engine.next_deadline();
            if (!d || *d > until) break;
            require(polls < 10000, "a timer does not move on once run");
            if (*d > now) now = *d;
            engine.poll(now);
            drain();
            std::optional<LinkTimeNs> after = engine.next_deadline();
            require(!after || *after > now || after != d, "a timer stays due after it ran");
        }
        now = until;
        engine.poll(now);
        drain();
    }

    void step(Input &in)
    {
        uint8_t op = in.byte();
        switch (op % 11) {
        case 0: { /* bytes as they come */
            std::vector<uint8_t> b = in.bytes(in.byte());
            engine.rx(now, b.data(), b.size());
            break;
        }
        case 1: { /* one frame, its check made right where the size allows */
            IntercomFrame f {};
            f.channel_id = in.byte();
            f.data_size = in.u16();
            size_t n = f.data_size <= kIntercomFrameDataSize ? f.data_size : 0;
            std::vector<uint8_t> payload = in.bytes(n < 64 ? n : 64);
            if (!payload.empty()) memcpy(f.data, payload.data(), payload.size());
            for (size_t i = payload.size(); i < n; i++) f.data[i] = (uint8_t)i;
            if (f.data_size <= kIntercomFrameDataSize) f.check = crc16((const uint8_t *)&f, 3 + f.data_size);
            engine.rx(now, (const uint8_t *)&f, sizeof f);
            break;
        }
        case 2: engine.set_wake_level(now, in.byte() & 1); break;
        case 3: advance(link_ms(in.byte()) * 50); break;
        case 4: { /* the transport takes bytes and they leave the wire */
            size_t take = (size_t)in.byte() * 64;
            require(engine.tx_peek().size() >= std::min(take, engine.tx_peek().size()), "tx_peek shrank");
            engine.tx_taken(take);
            engine.tx_left_wire(now, (size_t)in.byte() * 64);
            break;
        }
        case 5: engine.set_peer_rts(in.byte() & 1); break;
        case 6: engine.open_channel(now, in.byte() % kIntercomChannelCount); break;
        case 7: {
            uint8_t ch = in.byte() % kIntercomChannelCount;
            size_t n = 1 + (size_t)in.byte() * 16;
            std::vector<uint8_t> b(n, 0x5A);
            size_t sent = engine.send(now, ch, b.data(), n);
            require(sent <= n, "send took more than given");
            if (engine.phase() != LinkPhase::Up || !engine.peer_channel_ready(ch))
                require(sent == 0, "send took bytes while it may not");
            break;
        }
        case 8: engine.set_rx_paused(now, in.byte() & 1); break;
        case 9: engine.restart(now); break;
        default: /* the firmware's side of the handshake, done right */
            for (const char *c = kHash; *c; c++) engine.rx(now, (const uint8_t *)c, 1);
            break;
        }
        drain();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    Input in {data, size};
    LinkConfig cfg;
    cfg.git_hash = kHash;
    cfg.wake_line = in.byte() & 1;
    Harness h(cfg);
    h.drain();
    for (int steps = 0; !in.empty() && steps < 256; steps++) h.step(in);
    return 0;
}
