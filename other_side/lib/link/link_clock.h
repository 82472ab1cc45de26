#pragma once
/*
 * The clocks a link engine runs its timers on. The engine never sleeps and
 * never reads the time by itself: it asks the clock it was handed, and the
 * code around it calls the engine back at the deadline it names.
 */
#include <cstdint>

namespace other_side {

/* Nanoseconds since an epoch of the clock's choosing. */
using LinkTimeNs = uint64_t;

constexpr LinkTimeNs link_ms(uint64_t ms) { return ms * 1000000ull; }

class LinkClock {
public:
    virtual ~LinkClock() = default;
    virtual LinkTimeNs now_ns() const = 0;
};

/* The host's monotonic clock, for use against a running simulator or a
 * device. */
class LinkSteadyClock : public LinkClock {
public:
    LinkTimeNs now_ns() const override;
};

/* A clock that moves only when told to: tests, and replay. */
class LinkManualClock : public LinkClock {
public:
    explicit LinkManualClock(LinkTimeNs start = 0) : now_(start) {}
    LinkTimeNs now_ns() const override { return now_; }
    void set(LinkTimeNs t) { now_ = t; }
    void advance(LinkTimeNs d) { now_ += d; }

private:
    LinkTimeNs now_;
};

} // namespace other_side
