#pragma once
/*
 * A stand-in for velmo-sim's local channel service in velmo's tests: a Unix
 * socket in a fresh folder speaking the local channel protocol, scripted by
 * the test. Waits are bounded by the wall clock only against a hang.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/intercom_frame.h"
#include "local/local_channels.h"

namespace other_side {

constexpr int kStandInGuardMs = 20000;

/* One client of the stand-in. */
class StandInConn {
public:
    explicit StandInConn(int fd) : fd_(fd) { }
    ~StandInConn() { close(fd_); }

    void send(LocalKind kind, uint8_t channel, std::span<const uint8_t> payload = {})
    {
        std::vector<uint8_t> m = local_encode(kind, channel, payload);
        ASSERT_EQ(::send(fd_, m.data(), m.size(), MSG_NOSIGNAL), (ssize_t)m.size());
    }
    void send(LocalKind kind, uint8_t channel, const std::string &text)
    {
        send(kind, channel, std::span<const uint8_t>((const uint8_t *)text.data(), text.size()));
    }

    /* The client's next message; nullopt when it closed (or hung). */
    std::optional<LocalMessage> next()
    {
        for (;;) {
            if (auto m = parser_.next()) return m;
            pollfd p {fd_, POLLIN, 0};
            if (poll(&p, 1, kStandInGuardMs) <= 0) return std::nullopt;
            uint8_t buf[4096];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            parser_.feed(buf, (size_t)n);
        }
    }

    /* Expects the client to open `channel`, and grants it. */
    bool grant(uint8_t channel)
    {
        auto m = next();
        if (!m || m->kind != LocalKind::Open || m->channel != channel) return false;
        send(LocalKind::Opened, channel);
        send(LocalKind::Ready, channel);
        return true;
    }

    /* The payload the client sends next on `channel`; empty if something
     * else came. */
    std::vector<uint8_t> payload(uint8_t channel)
    {
        auto m = next();
        if (!m || m->kind != LocalKind::Data || m->channel != channel) return {};
        return m->payload;
    }

private:
    int fd_;
    LocalParser parser_;
};

class StandIn {
public:
    StandIn()
    {
        char tmpl[] = "/tmp/velmo-wifi-test-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path = dir_ + "/channels";
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a {};
        a.sun_family = AF_UNIX;
        strcpy(a.sun_path, path.c_str());
        if (bind(listen_fd_, (sockaddr *)&a, sizeof a) != 0 || listen(listen_fd_, 4) != 0) abort();
    }
    ~StandIn()
    {
        conn_.reset();
        close(listen_fd_);
        unlink(path.c_str());
        rmdir(dir_.c_str());
    }

    /* The next client, told that the link is up; nullptr if none came. */
    std::unique_ptr<StandInConn> accept_conn()
    {
        pollfd p {listen_fd_, POLLIN, 0};
        if (poll(&p, 1, kStandInGuardMs) <= 0) return nullptr;
        int fd = accept(listen_fd_, nullptr, nullptr);
        if (fd < 0) return nullptr;
        auto c = std::make_unique<StandInConn>(fd);
        c->send(LocalKind::Link, IntercomStatusOk, "first frame received");
        return c;
    }

    /* One client at a time, for the simple cases. */
    bool accept_client()
    {
        conn_ = accept_conn();
        return conn_ != nullptr;
    }
    void send(LocalKind kind, uint8_t channel, std::span<const uint8_t> payload = {})
    {
        conn_->send(kind, channel, payload);
    }
    void send(LocalKind kind, uint8_t channel, const std::string &text) { conn_->send(kind, channel, text); }
    std::optional<LocalMessage> next() { return conn_->next(); }
    bool grant_wifi_control() { return accept_client() && conn_->grant(IntercomChannelIdWifiControl); }
    std::vector<uint8_t> request() { return conn_->payload(IntercomChannelIdWifiControl); }
    void answer(const std::vector<uint8_t> &response) { send(LocalKind::Data, IntercomChannelIdWifiControl, response); }

    std::string path;

private:
    std::string dir_;
    int listen_fd_ = -1;
    std::unique_ptr<StandInConn> conn_;
};

} // namespace other_side
