#pragma once
/*
 * The SDK's timer bookkeeping: a node per pending timer or work item from a
 * fixed pool, and a list of nodes sorted by wake-up time.
 *
 * Nodes with equal wake-up times stay in the order they were added, so
 * timers due together fire in the order they were started.
 */
#include <new>
#include <stddef.h>
#include <stdint.h>

#include "system/SystemLayer.h"

namespace chip {
namespace System {

/* A fixed pool of objects with a bitmap of the slots in use. */
template <typename T, size_t N> class BitMapObjectPool {
public:
    BitMapObjectPool() : mUsage {}, mAllocated(0) { }
    ~BitMapObjectPool() = default;

    template <typename... Args> T *CreateObject(Args &&...args)
    {
        for (size_t i = 0; i < N; i++) {
            if (mUsage[i / 32] & (1u << (i % 32))) continue;
            mUsage[i / 32] |= 1u << (i % 32);
            mAllocated++;
            return new (&mStorage[i * sizeof(T)]) T(static_cast<Args &&>(args)...);
        }
        return nullptr;
    }

    void ReleaseObject(T *object)
    {
        size_t i = (size_t)((uint8_t *)object - mStorage) / sizeof(T);
        if (i >= N || !(mUsage[i / 32] & (1u << (i % 32)))) return;
        object->~T();
        mUsage[i / 32] &= ~(1u << (i % 32));
        mAllocated--;
    }

    size_t Allocated() const { return mAllocated; }
    static constexpr size_t Capacity() { return N; }

private:
    uint32_t mUsage[(N + 31) / 32];
    size_t mAllocated;
    alignas(T) uint8_t mStorage[N * sizeof(T)];
};

class TimerList {
public:
    class Node {
    public:
        Node(Layer &layer, Clock::Timestamp awakenTime, TimerCompleteCallback onComplete, void *appState)
            : mLayer(&layer), mAwakenTime(awakenTime), mOnComplete(onComplete), mAppState(appState), mNextTimer(nullptr)
        { }
        Clock::Timestamp AwakenTime() const { return mAwakenTime; }
        TimerCompleteCallback GetCallback() const { return mOnComplete; }
        void *GetAppState() const { return mAppState; }
        Layer *GetLayer() const { return mLayer; }
        bool Matches(TimerCompleteCallback onComplete, void *appState) const
        {
            return mOnComplete == onComplete && mAppState == appState;
        }

    private:
        friend class TimerList;
        Layer *mLayer;
        Clock::Timestamp mAwakenTime;
        TimerCompleteCallback mOnComplete;
        void *mAppState;
        Node *mNextTimer;
    };

    TimerList() : mEarliestTimer(nullptr) { }

    /* Inserts after every node due no later; returns the earliest node. */
    Node *Add(Node *timer);
    /* Unlinks `timer`; returns the earliest node. */
    Node *Remove(Node *timer);
    /* Unlinks and returns the first node of (onComplete, appState). */
    Node *Remove(TimerCompleteCallback onComplete, void *appState);
    Node *PopEarliest();
    /* The earliest node when it is due before `t`. */
    Node *PopIfEarlier(Clock::Timestamp t);
    /* Unlinks the nodes due before `t`, at most `max` of them, earliest
     * first, as a list of their own. */
    TimerList ExtractEarlier(Clock::Timestamp t, size_t max);
    Node *Earliest() const { return mEarliestTimer; }
    bool Empty() const { return mEarliestTimer == nullptr; }
    /* Time left until the first node of the pair is due; 0 when none is
     * listed or it is due. */
    Clock::Timeout GetRemainingTime(TimerCompleteCallback onComplete, void *appState) const;

private:
    Node *mEarliestTimer;
};

/* The nodes of a layer's timers and work items. */
template <size_t N> class TimerPool {
public:
    using Node = TimerList::Node;

    Node *Create(Layer &layer, Clock::Timestamp awakenTime, TimerCompleteCallback onComplete, void *appState)
    {
        return mPool.CreateObject(layer, awakenTime, onComplete, appState);
    }
    void Release(Node *node) { mPool.ReleaseObject(node); }
    /* Returns the node to the pool, then calls its callback: the callback
     * may start the same timer again. */
    void Invoke(Node *node)
    {
        Layer *layer = node->GetLayer();
        TimerCompleteCallback onComplete = node->GetCallback();
        void *appState = node->GetAppState();
        mPool.ReleaseObject(node);
        if (onComplete) onComplete(layer, appState);
    }
    size_t Allocated() const { return mPool.Allocated(); }

private:
    BitMapObjectPool<Node, N> mPool;
};

} // namespace System
} // namespace chip
