#pragma once
/*
 * What velmo's device commands share: one connection to the channel
 * service of a running velmo-sim (sim/channel_service.h), the commands'
 * exit statuses and how a command ends with one.
 *
 * Exit status: 0 done; 1 the device answered with a failure; 2 the device
 * could not be reached (no simulator, the channel held by another program,
 * the link down, the channel never announced); 3 no answer within the
 * time-out; 4 an answer that cannot be read; 64 a usage error; 130
 * interrupted.
 */
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "link/intercom_frame.h"
#include "link_fd.h"
#include "local_client.h"

namespace velmo_tool {

using namespace other_side;

enum Exit : int {
    kOk = 0,
    kFailed = 1,
    kUnreachable = 2,
    kNoAnswer = 3,
    kBadAnswer = 4,
    kUsage = 64,
    kInterrupted = 130,
};

/* Ends the command with a status and a message for stderr. */
struct Failure {
    int code;
    std::string message;
};

/* Set by SIGINT and SIGTERM once install_signals ran. */
extern volatile sig_atomic_t g_stop;
/* SIGINT and SIGTERM set g_stop; SIGPIPE is ignored. */
void install_signals();
/* The handler that sets g_stop, for a command that installs its own. */
void on_signal(int);

inline LinkTimeNs deadline_after(double seconds) { return link_fd_now() + (LinkTimeNs)(seconds * 1e9); }

/* Printable text as it is, anything else as \xNN. */
std::string printable(const std::string &text);

/* One connection to the local channel service, holding some channels. */
class Session {
public:
    explicit Session(const std::string &path)
    try : client_(path), path_(path) {
    } catch (const LocalClientError &e) {
        throw Failure {kUnreachable, e.what()};
    }

    LocalChannelClient &client() { return client_; }

    /* Asks for the channel and waits until the device has announced it. */
    void open(uint8_t channel, LinkTimeNs deadline, const std::string &service = "Wi-Fi service")
    {
        client_.send(LocalKind::Open, channel);
        bool opened = false, told = false;
        LinkTimeNs patience = link_fd_now() + 2000000000ll;
        for (;;) {
            std::optional<LocalMessage> m = receive(told ? deadline : std::min(deadline, patience));
            if (!m) {
                if (g_stop) throw Failure {kInterrupted, "interrupted"};
                if (link_fd_now() >= deadline) {
                    std::string why = !opened
                        ? "the simulator did not answer"
                        : std::string("the device has not opened its ") + intercom_channel_get_name(channel) +
                            " channel (is its " + service + " running? link status " + link_text() + ")";
                    throw Failure {kUnreachable, why};
                }
                if (!told && link_fd_now() >= patience) {
                    told = true;
                    fprintf(stderr, "velmo: waiting for the device to open its %s channel (link %s)...\n",
                            intercom_channel_get_name(channel), link_text().c_str());
                }
                continue;
            }
            if (m->kind == LocalKind::Refused) throw Failure {kUnreachable, text_of(*m)};
            if (m->kind == LocalKind::Opened && m->channel == channel) opened = true;
            if (m->kind == LocalKind::Remembered && m->channel == channel && m->payload.size() > 8) {
                remembered_age_ns_ = 0;
                for (int i = 7; i >= 0; i--) remembered_age_ns_ = remembered_age_ns_ << 8 | m->payload[i];
                remembered_.assign(m->payload.begin() + 8, m->payload.end());
            }
            if (m->kind == LocalKind::Ready && m->channel == channel) return;
            if (m->kind == LocalKind::Data) early_.push_back(std::move(*m));
            /* Nothing can come of a link that failed: it stays down for the boot. */
            if (link_failed()) throw Failure {kUnreachable, "the device's link is down: " + link_text()};
        }
    }

    /* The next message: first those put aside during open(). */
    std::optional<LocalMessage> receive(LinkTimeNs deadline)
    {
        if (!early_.empty()) {
            LocalMessage m = std::move(early_.front());
            early_.erase(early_.begin());
            return m;
        }
        try {
            return client_.receive(deadline, &g_stop);
        } catch (const LocalClientError &e) {
            throw Failure {kUnreachable, e.what()};
        }
    }

    bool link_failed() const { return client_.link_status() >= IntercomStatusErrorSync; }
    std::string link_text() const
    {
        std::string s = intercom_status_get_name((IntercomStatus)client_.link_status());
        if (!client_.link_reason().empty()) s += ": " + client_.link_reason();
        return s;
    }
    static std::string text_of(const LocalMessage &m) { return std::string(m.payload.begin(), m.payload.end()); }

    const std::vector<uint8_t> &remembered() const { return remembered_; }
    uint64_t remembered_age_ns() const { return remembered_age_ns_; }

private:
    LocalChannelClient client_;
    std::string path_;
    std::vector<LocalMessage> early_;
    std::vector<uint8_t> remembered_;
    uint64_t remembered_age_ns_ = 0;
};

/* The next payload from the device on `channel`, by `deadline`. `what`
 * names the awaited answer in the failure when none comes in time; a link
 * that goes down, a refusal or an interruption also end the command. */
inline std::vector<uint8_t> await_payload(Session &s, uint8_t channel, LinkTimeNs deadline, const std::string &what)
{
    for (;;) {
        std::optional<LocalMessage> m = s.receive(deadline);
        if (!m) {
            if (g_stop) throw Failure {kInterrupted, "interrupted"};
            throw Failure {kNoAnswer, "no " + what + " from the device in time"};
        }
        if (m->kind == LocalKind::Link && s.link_failed())
            throw Failure {kUnreachable, "the device's link went down: " + s.link_text()};
        if (m->kind == LocalKind::Refused) throw Failure {kUnreachable, Session::text_of(*m)};
        if (m->kind == LocalKind::Data && m->channel == channel) return std::move(m->payload);
    }
}

/* "--timeout" and its like: a positive number of seconds, else false. */
bool parse_seconds(const char *text, double *out);

/* The options every device command takes: --device PATH (getopt's 'd') and
 * --timeout SECONDS ('t'). True when `ch` is one of them; `bad` is set when
 * its value is refused (the message is printed). */
bool device_option(int ch, const char *arg, std::string &device, double &timeout, bool &bad);
/* Their lines of a usage text. */
void device_options_usage(FILE *f);

} // namespace velmo_tool
