/* The sorted timer list. */
#include "system/SystemTimer.h"

namespace chip {
namespace System {

// Keeps timers in a singly linked list ordered by wake time, so the next one due is at the head.
// The links live in the nodes themselves, so the list allocates nothing and a node can be in only
// one list at a time. Insertion and removal walk a pointer to the link, which makes the head an
// ordinary case.
TimerList::Node *TimerList::Add(Node *timer)
{
    // Passing over equal times puts a new timer after those already due then, so ties keep their
    // order of insertion.
    Node **link = &mEarliestTimer;
    while (*link && (*link)->mAwakenTime <= timer->mAwakenTime) link = &(*link)->mNextTimer;
    timer->mNextTimer = *link;
    *link = timer;
    return mEarliestTimer;
}

TimerList::Node *TimerList::Remove(Node *timer)
{
    for (Node **link = &mEarliestTimer; *link; link = &(*link)->mNextTimer) {
        if (*link == timer) {
            *link = timer->mNextTimer;
            timer->mNextTimer = nullptr;
            break;
        }
    }
    return mEarliestTimer;
}

TimerList::Node *TimerList::Remove(TimerCompleteCallback onComplete, void *appState)
{
    // Takes out only the first match and returns that node, unlike the overload above, which
    // returns the head.
    for (Node **link = &mEarliestTimer; *link; link = &(*link)->mNextTimer) {
        Node *n = *link;
        if (n->Matches(onComplete, appState)) {
            *link = n->mNextTimer;
            n->mNextTimer = nullptr;
            return n;
        }
    }
    return nullptr;
}

TimerList::Node *TimerList::PopEarliest()
{
    Node *n = mEarliestTimer;
    if (n) {
        mEarliestTimer = n->mNextTimer;
        n->mNextTimer = nullptr;
    }
    return n;
}

TimerList::Node *TimerList::PopIfEarlier(Clock::Timestamp t)
{
    // Strictly earlier: a timer due exactly at t stays in the list.
    if (!mEarliestTimer || mEarliestTimer->mAwakenTime >= t) return nullptr;
    return PopEarliest();
}

TimerList TimerList::ExtractEarlier(Clock::Timestamp t, size_t max)
{
    TimerList out;
    Node **tail = &out.mEarliestTimer;
    for (size_t i = 0; i < max && mEarliestTimer && mEarliestTimer->mAwakenTime < t; i++) {
        Node *n = mEarliestTimer;
        mEarliestTimer = n->mNextTimer;
        n->mNextTimer = nullptr;
        *tail = n;
        // Appending at the tail keeps the extracted timers in wake order.
        tail = &n->mNextTimer;
    }
    return out;
}

Clock::Timeout TimerList::GetRemainingTime(TimerCompleteCallback onComplete, void *appState) const
{
    for (const Node *n = mEarliestTimer; n; n = n->mNextTimer) {
        if (!n->Matches(onComplete, appState)) continue;
        Clock::Timestamp now = SystemClock().GetMonotonicTimestamp();
        // Zero means either already due or, after the loop, no such timer.
        if (n->mAwakenTime <= now) return Clock::kZero;
        uint64_t left = (n->mAwakenTime - now).count();
        return Clock::Timeout(left > UINT32_MAX ? UINT32_MAX : (uint32_t)left);
    }
    return Clock::kZero;
}

} // namespace System
} // namespace chip
