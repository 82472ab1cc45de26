/*
 * The LAN bridged to a Linux TAP interface: Linux then sits on the LAN as
 * one more host, beside the router and the hosts of the world.
 *
 * What it does:
 * - Every frame on the LAN (the station's, and those the LAN's own devices
 *   send towards it) is written to the TAP interface; frames Linux sends on
 *   the interface go onto the LAN towards the station.
 * - Linux's frames are read by a model event every kPollMs of virtual
 *   time, so they enter the simulation at instrumented points like every
 *   other event; the run stays the same for the same frames at the same
 *   virtual times. Only the pacing to the wall clock (which the simulator
 *   turns on while bridged) makes Linux's timing meet the simulation's.
 *
 * Where it differs from a bridge:
 * - The LAN's simulated devices do not answer Linux: the router's
 *   advertisements reach Linux only as they are sent to the station.
 * - A power-on of the chip ends the bridge's part in the simulation (its
 *   listener and poll are of the world before); open it again after one.
 * - A frame that cannot be written at once (the interface is down, its
 *   queue full) is dropped and counted.
 */
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "vchip.h"
#include "vnwp.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

constexpr uint64_t kPollMs = 1;

struct Tap {
    int fd = -1;
    std::string name;
    bool injecting = false;
    TapCounters counters;
    /* Never destroyed at exit: its drop would reach into a chip being torn
     * down. */
    vchip::Owner *owner = nullptr;
};

Tap g_tap;

void poll_tap()
{
    if (g_tap.fd < 0) return;
    uint8_t buf[2048];
    for (;;) {
        ssize_t n = read(g_tap.fd, buf, sizeof buf);
        if (n <= 0) break;
        if (n < 14 || n > 1514) {
            g_tap.counters.dropped++;
            continue;
        }
        g_tap.counters.from_linux++;
        g_tap.injecting = true;
        lan_send(Frame(buf, buf + n));
        g_tap.injecting = false;
    }
    vchip::schedule_in(vchip::ms_to_cycles(kPollMs), poll_tap, g_tap.owner->id());
}

} // namespace

bool tap_open(const std::string &name, std::string *error)
{
    /* Linux would cut a longer name short and bridge an interface of
     * another name. */
    if (name.empty() || name.size() >= IFNAMSIZ) {
        if (error) *error = "an interface name has 1 to " + std::to_string(IFNAMSIZ - 1) + " characters: " + name;
        return false;
    }
    tap_close();
    int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::string("cannot open /dev/net/tun: ") + strerror(errno);
        return false;
    }
    ifreq ifr = {};
    ifr.ifr_flags = IFF_TAP | IFF_NO_PI;
    strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (ioctl(fd, TUNSETIFF, &ifr) < 0) {
        if (error) *error = "cannot create the TAP interface " + name + ": " + strerror(errno);
        close(fd);
        return false;
    }
    g_tap.fd = fd;
    g_tap.name = ifr.ifr_name;
    g_tap.counters = TapCounters();
    g_tap.owner = new vchip::Owner();
    add_lan_listener([](const Frame &frame, bool) {
        if (g_tap.fd < 0 || g_tap.injecting) return;
        if (write(g_tap.fd, frame.data(), frame.size()) == (ssize_t)frame.size()) {
            g_tap.counters.to_linux++;
        } else {
            g_tap.counters.dropped++;
        }
    });
    vchip::schedule_in(vchip::ms_to_cycles(kPollMs), poll_tap, g_tap.owner->id());
    return true;
}

void tap_close()
{
    delete g_tap.owner;
    g_tap.owner = nullptr;
    if (g_tap.fd >= 0) close(g_tap.fd);
    g_tap.fd = -1;
    g_tap.name.clear();
}

const std::string &tap_name() { return g_tap.name; }
TapCounters tap_counters() { return g_tap.counters; }

} // namespace vnwp
