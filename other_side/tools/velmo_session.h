#pragma once
/*
 * What velmo's commands share: their exit statuses, the failure that ends
 * a command, the interruption flag, and a session with the local channel
 * service of a running velmo-sim that holds some of the device's channels.
 */
#include <signal.h>

#include <cctype>
#include <cstdlib>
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

inline volatile sig_atomic_t g_stop = 0;
inline void on_signal(int) { g_stop = 1; }

/* Ends the command with a status and a message for stderr. */
struct Failure {
    int code;
    std::string message;
};

inline LinkTimeNs deadline_after(double seconds) { return link_fd_now() + (LinkTimeNs)(seconds * 1e9); }

/* Printable text as it is, anything else as \xNN. */
inline std::string printable(const std::string &text)
{
    std::string s;
    for (unsigned char c : text) {
        if (isprint(c) && c != '\\') {
            s += (char)c;
        } else {
            char esc[8];
            snprintf(esc, sizeof esc, "\\x%02X", c);
            s += esc;
        }
    }
    return s;
}

/* One connection to the local channel service, holding some channels. */
class Session {
public:
    /* `service`: the device's service that opens the channels, for the
     * message when it does not. */
    Session(const std::string &path, const char *service)
    try : client_(path), path_(path), service_(service) {
    } catch (const LocalClientError &e) {
        throw Failure {kUnreachable, e.what()};
    }

    LocalChannelClient &client() { return client_; }

    /* Asks for the channel and waits until the device has announced it. */
    void open(uint8_t channel, LinkTimeNs deadline)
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
                            " channel (is its " + service_ + " service running? link status " + link_text() + ")";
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
    std::string service_;
    std::vector<LocalMessage> early_;
    std::vector<uint8_t> remembered_;
    uint64_t remembered_age_ns_ = 0;
};

/* --timeout's value: false, with the message on stderr, unless it is a
 * positive number of seconds. */
inline bool parse_timeout(const char *text, double *out)
{
    char *end = nullptr;
    double v = strtod(text, &end);
    if (!*text || *end || v <= 0) {
        fprintf(stderr, "velmo: --timeout needs a number of seconds\n");
        return false;
    }
    *out = v;
    return true;
}

/* Ctrl-C and SIGTERM end a command's wait; a device that goes away does
 * not end velmo. */
inline void install_signal_handlers()
{
    struct sigaction sa { };
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

} // namespace velmo_tool
