/*
 * Values from the other side to a subscribed BLE central, in virtual time:
 * the throughput of characteristic values through the firmware (service
 * frame, service thread, transmitter, controller) to the central.
 *
 * The whole firmware boots on the virtual chip with the other side's engine
 * on its link, the six services initialised and a central connected,
 * paired (MTU 247) and subscribed. For a measured span of virtual time the
 * other side keeps a window of Update Requests outstanding (the next one
 * leaves when a Response comes back) and the values the central receives
 * are counted:
 *
 *   notify    HM10 Tx (CCCD 1): notifications, the controller's 10 buffers
 *             freed one connection interval after each went out
 *   indicate  Uart Tx (CCCD 2): indications, one confirmation at a time
 *
 * Value sizes 20 and 237 bytes (the largest a characteristic of the
 * catalogue takes). One boot runs every case.
 *
 *   ble_bench [--seconds S]
 *
 * BLE_BENCH_LOG set in the environment: the firmware's log goes to
 * standard error at the end.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ble_device_fixture.h"

namespace {

struct Case {
    const char *name;
    uint16_t service;
    uint16_t index;
    uint16_t handle;
    uint16_t cccd;
    uint16_t cccd_value;
};

struct Result {
    size_t values = 0, bytes = 0, lost = 0;
    double seconds = 0;
};

Result measure(GattDevice &d, const Case &c, size_t size, double seconds, size_t window)
{
    Result r;
    const vnwp::CentralView &view = vnwp::central_view(0);
    std::vector<Bytes> &received =
        const_cast<std::vector<Bytes> &>(c.cccd_value == 1 ? view.notifications : view.indications);
    size_t seen_before = received.size();
    size_t scanned = d.frames.size(), counted = 0;
    uint32_t seq = 0;
    size_t outstanding = 0, sent = 0;
    auto responses = [&] {
        for (; scanned < d.frames.size(); scanned++) {
            const Bytes &b = d.frames[scanned].b;
            if (b.size() >= 14 && b[8] == BleIntercomFrameSourceService && b[1] == BleServiceCommandUpdate &&
                b[9] == BleIntercomFrameTypeResponse && b[2] == c.service)
                counted++;
        }
        return counted;
    };
    double start = now_ms(), end = start + seconds * 1000;
    size_t answered = 0;
    while (now_ms() < end) {
        while (outstanding < window) {
            Bytes v(size, (uint8_t)sent);
            d.send(svc(BleServiceCommandUpdate, c.service, 1, records({rec(c.index, 1, seq++, v)})));
            outstanding++;
            sent++;
        }
        fwtest::run_ms(5, [&] { return responses() > answered; });
        size_t now = responses();
        outstanding -= std::min(outstanding, now - answered);
        answered = now;
    }
    r.seconds = (now_ms() - start) / 1000.0;
    r.values = received.size() - seen_before;
    r.bytes = r.values * size;
    /* Let the rest arrive: what was sent and never reached the central is lost. */
    fwtest::run_ms(2000);
    r.lost = sent - (received.size() - seen_before);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 5;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = atof(argv[++i]);
        } else {
            fprintf(stderr, "usage: ble_bench [--seconds S]\n");
            return 64;
        }
    }
    if (seconds <= 0) {
        fprintf(stderr, "ble_bench: --seconds must be above 0\n");
        return 64;
    }
    GattDevice d;
    d.start_all();
    d.link();
    const Case cases[] = {
        {"notify", 5, 1, kHm10Tx, kHm10TxCccd, 1},
        {"indicate", 4, 1, kUartTx, kUartTxCccd, 2},
    };
    printf("Values from the other side to a subscribed central, %.1f s of virtual time per case, MTU 247\n", seconds);
    printf("case      size  values/s   bytes/s  lost\n");
    for (const Case &c : cases) {
        if (!d.subscribe(c.cccd, c.cccd_value)) {
            fprintf(stderr, "ble_bench: the central could not subscribe for %s\n%s", c.name, log().c_str());
            return 1;
        }
        for (size_t size : {20, 237}) {
            Result r = measure(d, c, size, seconds, 4);
            printf("%-8s %5zu  %8.1f  %8.0f  %4zu\n", c.name, size, r.values / r.seconds, r.bytes / r.seconds, r.lost);
            fflush(stdout);
        }
        d.subscribe(c.cccd, 0);
    }
    if (getenv("BLE_BENCH_LOG")) fprintf(stderr, "%s", log().c_str());
    return 0;
}
