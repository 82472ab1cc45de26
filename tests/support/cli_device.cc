/*
 * Drives the firmware's shell from the far end of the link. The constructor boots the firmware
 * with a probe task, then attaches a link engine whose callback sorts incoming Cli frames into
 * counters and the output stream. The waiting methods advance virtual time until that state meets
 * a condition, so a test calls ready, then open_session, then run.
 */
#include "cli_device.h"

#include "FreeRTOS.h"
#include "build/build_info.h"
#include "firmware_test.h"
#include "task.h"

namespace os = other_side;

namespace fwtest {

namespace {

/* The probe's job; the test body sets it while the simulation stands
 * still, and only one context runs at a time. */
std::function<void()> g_job;
bool g_job_done;

void probe_task(void *)
{
    for (;;) {
        if (g_job) {
            // The slot is emptied before the call, so each job runs once; a moved-from
            // std::function is not guaranteed to be empty.
            std::function<void()> job = std::move(g_job);
            g_job = nullptr;
            job();
            g_job_done = true;
        }
        // Blocking for a tick lets lower-priority tasks run between polls.
        vTaskDelay(1);
    }
}

StaticTask_t g_probe_task;
StackType_t g_probe_stack[2048];

} // namespace

CliDevice::CliDevice()
{
    boot_firmware_with([] {
        xTaskCreateStatic(probe_task, "Probe", sizeof(g_probe_stack) / sizeof(g_probe_stack[0]), nullptr, 24,
                          g_probe_stack, &g_probe_task);
    });
    os::LinkConfig cfg;
    cfg.git_hash = os::build_git_hash();
    wire.emplace(cfg, [this](const os::LinkEvent &event) {
        const os::LinkFrameReceived *f = std::get_if<os::LinkFrameReceived>(&event);
        if (f == nullptr || f->channel_id() != os::IntercomChannelIdCli) return;
        std::optional<os::CliMessage> m = os::cli_decode(f->payload());
        if (!m) {
            malformed++;
            return;
        }
        if (m->type == os::CliMessageType::Disconnect) {
            disconnects++;
            return;
        }
        data_sizes.push_back(m->payload.size());
        std::string text(m->payload.begin(), m->payload.end());
        output += text;
        if (on_output) on_output(text);
    });
    wire->open_channel(os::IntercomChannelIdCli);
}

// Destroys the adapter while the members its callback writes to still exist.
CliDevice::~CliDevice() { wire.reset(); }

std::string CliDevice::run(const std::string &line, uint64_t ms)
{
    // Taken before typing, so an earlier echo of the same line cannot match. For "help" the result
    // starts after "help\r\n" and stops before the prompt's own leading "\r\n".
    size_t from = output.size();
    type(line + "\r");
    std::string echoed = line + "\r\n";
    if (!wait_output(echoed, ms, from)) return "<no echo>";
    size_t start = output.find(echoed, from) + echoed.size();
    if (!wait_output(kCliPrompt, ms, start)) return "<no prompt>";
    return output.substr(start, output.find(kCliPrompt, start) - start);
}

bool CliDevice::on_firmware(std::function<void()> fn, uint64_t ms)
{
    // Cleared before the job is handed over, or the previous job's result would end the wait at
    // once.
    g_job_done = false;
    g_job = std::move(fn);
    run_ms(ms, [] { return g_job_done; });
    return g_job_done;
}

bool CliDevice::has_thread(const char *name)
{
    bool found = false;
    on_firmware([&] { found = find_thread(name).found; });
    return found;
}

bool CliDevice::ready(uint64_t ms)
{
    auto done = [this] {
        return wire->engine().status() == os::IntercomStatusOk &&
            wire->engine().peer_channel_ready(os::IntercomChannelIdCli);
    };
    run_ms(ms, done);
    return done();
}

void CliDevice::send_raw(const std::vector<uint8_t> &payload)
{
    wire->send(os::IntercomChannelIdCli, payload.data(), payload.size());
}

void CliDevice::spawn() { send_raw(os::cli_control(os::CliMessageType::Spawn)); }

void CliDevice::disconnect() { send_raw(os::cli_control(os::CliMessageType::Disconnect)); }

void CliDevice::type(const std::string &bytes)
{
    for (const std::vector<uint8_t> &m : os::cli_data(bytes)) send_raw(m);
}

bool CliDevice::wait_output(const std::string &text, uint64_t ms, size_t from)
{
    auto done = [&] { return output.size() >= from && output.find(text, from) != std::string::npos; };
    run_ms(ms, done);
    return done();
}

bool CliDevice::wait_disconnects(size_t n, uint64_t ms)
{
    // The count is a running total, so awaiting a second Disconnect takes n = 2.
    run_ms(ms, [&] { return disconnects >= n; });
    return disconnects >= n;
}

bool CliDevice::open_session(uint64_t ms)
{
    size_t from = output.size();
    spawn();
    return wait_output(kCliPrompt, ms, from);
}

} // namespace fwtest
