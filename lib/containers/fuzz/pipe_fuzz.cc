/*
 * The two-sided pipe under any sequence of operations of its two sides, one
 * thread driving both: sends and receives of any size the pipe can take
 * without waiting, counts, the free of either side first and what the
 * survivor then sees, and the release of everything by the last free.
 * Every step is checked against a model of the two byte queues: the counts,
 * the bytes received and their order, the state, the heap.
 *
 * Input: two bytes per side's receive settings (capacity 1 to 64, trigger
 * level 1 to the capacity), then operations of two bytes each, an opcode
 * and an argument.
 */
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/memmgr.h"
#include "fuzz_boot.h"
#include "pipe.h"

namespace {

struct Side {
    PipeSide *pipe;
    size_t capacity; /* of what this side receives */
    std::deque<uint8_t> inbox;
    bool freed;
};

uint8_t g_next_byte;

void check_counts(Side &self, Side &peer)
{
    fwfuzz::require(pipe_bytes_available(self.pipe) == self.inbox.size(), "bytes available disagree");
    /* Once the peer is gone its inbox still takes bytes, up to its room. */
    fwfuzz::require(pipe_spaces_available(self.pipe) == peer.capacity - peer.inbox.size(), "spaces available disagree");
    fwfuzz::require(pipe_state(self.pipe) == (peer.freed ? PipeStateBroken : PipeStateOpen), "pipe state disagrees");
}

void run_ops(const uint8_t *data, size_t size)
{
    size_t free_before = memmgr_get_free_heap();
    Side side[2];
    for (int i = 0; i < 2; i++) {
        side[i].capacity = 1 + data[2 * i] % 64;
        side[i].freed = false;
    }
    PipeSideReceiveSettings alice = {side[0].capacity, 1 + data[1] % side[0].capacity};
    PipeSideReceiveSettings bob = {side[1].capacity, 1 + data[3] % side[1].capacity};
    PipeSideBundle bundle = pipe_alloc_ex(alice, bob);
    side[0].pipe = bundle.alices_side;
    side[1].pipe = bundle.bobs_side;

    for (size_t at = 4; at + 1 < size; at += 2) {
        uint8_t op = data[at], arg = data[at + 1];
        int who = op & 1;
        Side &self = side[who], &peer = side[!who];
        if (self.freed) continue;
        switch ((op >> 1) % 4) {
        case 0: { /* send what fits, or on a broken pipe anything */
            size_t room = peer.capacity - peer.inbox.size();
            size_t n = peer.freed ? arg : (room ? arg % (room + 1) : 0);
            std::vector<uint8_t> bytes(n);
            for (uint8_t &b : bytes) b = g_next_byte++;
            size_t sent = pipe_send(self.pipe, bytes.data(), n);
            fwfuzz::require(sent == (n <= room ? n : room), "a send moved another count than fits");
            for (size_t i = 0; i < sent; i++) peer.inbox.push_back(bytes[i]);
            break;
        }
        case 1: { /* receive what is there, or on a broken pipe anything */
            size_t n = peer.freed ? arg : arg % (self.inbox.size() + 1);
            std::vector<uint8_t> got(n ? n : 1);
            size_t received = pipe_receive(self.pipe, got.data(), n);
            size_t expected = n <= self.inbox.size() ? n : self.inbox.size();
            fwfuzz::require(received == expected, "a receive returned another count than waited");
            for (size_t i = 0; i < received; i++) {
                fwfuzz::require(got[i] == self.inbox.front(), "a byte arrived out of order or changed");
                self.inbox.pop_front();
            }
            break;
        }
        case 2: /* free this side */
            pipe_free(self.pipe);
            self.freed = true;
            break;
        default: break; /* only the counts below */
        }
        if (!self.freed) check_counts(self, peer);
        if (!peer.freed) check_counts(peer, self);
    }
    for (Side &s : side)
        if (!s.freed) pipe_free(s.pipe);
    fwfuzz::require(memmgr_get_free_heap() == free_before, "the last free did not give back every byte");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) return 0;
    /* A receive or send that cannot complete on a broken pipe returns
     * after one state check (100 ms); anything longer is a hang. */
    uint64_t ops = (size - 4) / 2;
    fwfuzz::run([&] { run_ops(data, size); }, {}, 1000 + 150 * ops);
    return 0;
}
