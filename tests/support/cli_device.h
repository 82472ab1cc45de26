#pragma once
/*
 * The whole firmware on the virtual chip with the other side's engine on
 * its link and a shell session on channel Cli: what a device scenario of
 * the shell sends and what it sees (the shell's output as one stream, each
 * Data message's size, the Disconnects), in virtual time.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "channels/cli.h"
#include "link_vchip.h"

namespace fwtest {

class CliDevice {
public:
    /* Boots the firmware, with a probe task of the test's own. */
    CliDevice();
    ~CliDevice();

    /* The link is up and both sides announced Cli. */
    bool ready(uint64_t ms = 10000);

    void spawn();
    void disconnect();
    /* Keystrokes, 63 bytes a message. */
    void type(const std::string &bytes);
    void send_raw(const std::vector<uint8_t> &payload);

    /* Runs until the output since `from` holds `text`, for at most `ms`. */
    bool wait_output(const std::string &text, uint64_t ms = 3000, size_t from = 0);
    /* Runs until `n` Disconnects came, for at most `ms`. */
    bool wait_disconnects(size_t n, uint64_t ms = 3000);
    /* Spawn, then the prompt. */
    bool open_session(uint64_t ms = 3000);
    /* Types `line` and Enter and returns what the command printed between
     * the echo of the line and the next prompt ("<no echo>" or "<no
     * prompt>" when that did not come within `ms`). */
    std::string run(const std::string &line, uint64_t ms = 3000);

    /* Runs `fn` on the probe, a kernel task of the test's own inside the
     * firmware, and waits for it; false when it did not end in `ms`. */
    bool on_firmware(std::function<void()> fn, uint64_t ms = 2000);
    /* Whether a thread of that name exists (read on the probe). */
    bool has_thread(const char *name);

    /* Everything the shell printed, in order. */
    std::string output;
    std::vector<size_t> data_sizes;
    size_t disconnects = 0;
    size_t malformed = 0;
    /* Called with each Data payload as it arrives. */
    std::function<void(const std::string &)> on_output;

    std::optional<other_side::LinkVchipAdapter> wire;
};

/* The prompt of the device's shell. */
inline const char *const kCliPrompt = "\r\n917>: ";

} // namespace fwtest
