/*
 * Device scenarios of the BLE service's GATT side: the other side
 * initialises the catalogue's services over channel Ble, a simulated
 * central discovers, reads, writes and subscribes, and values travel both
 * ways. Checked at the boundary: the service frames byte for byte, the
 * controller's database and calls, what the central saw, the log lines.
 * One boot per process.
 */
#include "ble_device_fixture.h"

/* The service frames of the Battery exchange and the minimal Nordic Init
 * equal the documented bytes. */
TEST(BleGattScenario, ServiceFramesAreTheDocumentedBytes)
{
    GattDevice d;
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    std::optional<Bytes> reply = d.ask(hex("01 01 03 00 00 00 00 00 02 01 1A 00 00 00 02 00 00 00 "
                                           "00 00 01 00 01 00 00 00 00 64 01 00 03 00 01 00 00 00 00 AA BB CC"));
    ASSERT_TRUE(reply) << log();
    EXPECT_EQ(*reply,
              hex("01 01 03 00 00 00 00 00 02 02 16 00 00 00 02 00 00 00 00 00 00 00 02 00 00 00 00 "
                  "01 00 00 00 02 00 00 00 00"));
    reply = d.ask(hex("01 04 03 00 00 00 00 00 02 01 0E 00 00 00 01 00 00 00 00 00 01 00 01 01 00 00 00 50"));
    ASSERT_TRUE(reply) << log();
    EXPECT_EQ(*reply, hex("01 04 03 00 01 00 00 00 02 02 0D 00 00 00 01 00 00 00 00 00 00 00 02 01 00 00 00"));
    reply = d.ask(hex("01 01 04 00 00 00 00 00 02 01 04 00 00 00 00 00 00 00"));
    ASSERT_TRUE(reply) << log();
    EXPECT_EQ(*reply,
              hex("01 01 04 00 00 00 00 00 02 02 1F 00 00 00") + records({rec(0, 2, 0), rec(1, 2, 0), rec(2, 2, 0)}));
}

/* With the six services initialised the status is Ready, and a central's
 * discovery finds them with the catalogue's UUIDs, properties and the
 * handles the firmware chose. */
TEST(BleGattScenario, DiscoveryShowsTheSixServices)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    d.link();
    if (HasFatalFailure()) return;
    vnwp::Discovery disc = vnwp::central_discover(0);
    ASSERT_EQ(disc.services.size(), 6u);
    const std::vector<std::pair<uint16_t, Bytes>> services = {
        {0x0001, hex("00 18")},
        {0x0006, hex("01 18")},
        {0x000A, hex("0A 18")},
        {0x0011, hex("0F 18")},
        {0x0018, hex("9E CA DC 24 0E E5 A9 E0 93 F3 A3 B5 01 00 40 6E")},
        {0x0020, hex("FB 34 9B 5F 80 00 00 80 00 10 00 00 E0 FF 00 00")},
    };
    for (size_t i = 0; i < services.size(); i++) {
        EXPECT_EQ(disc.services[i].start_handle, services[i].first) << i;
        EXPECT_EQ(disc.services[i].uuid, services[i].second) << i;
    }
    /* {value handle, property, type UUID over the air, has a CCCD} */
    struct Char {
        uint16_t handle;
        uint8_t props;
        Bytes uuid;
        bool cccd;
    };
    const std::vector<Char> chars = {
        {0x0003, 0x02, hex("00 2A"), false},
        {0x0005, 0x02, hex("01 2A"), false},
        {0x0008, 0x20, hex("05 2A"), true},
        {0x000C, 0x02, hex("25 2A"), false},
        {0x000E, 0x02, hex("27 2A"), false},
        {0x0010, 0x02, hex("26 2A"), false},
        {0x0013, 0x12, hex("19 2A"), true},
        {0x0016, 0x12, hex("ED 2B"), true},
        {0x001A, 0x08, hex("9E CA DC 24 0E E5 A9 E0 93 F3 A3 B5 02 00 40 6E"), false},
        {0x001C, 0x22, hex("9E CA DC 24 0E E5 A9 E0 93 F3 A3 B5 03 00 40 6E"), true},
        {0x001F, 0x0A, hex("9E CA DC 24 0E E5 A9 E0 93 F3 A3 B5 04 00 40 6E"), false},
        {0x0022, 0x0A, hex("FB 34 9B 5F 80 00 00 80 00 10 00 00 E2 FF 00 00"), false},
        {0x0024, 0x12, hex("FB 34 9B 5F 80 00 00 80 00 10 00 00 E1 FF 00 00"), true},
    };
    auto at = [&](uint16_t h) -> const vnwp::BleAttribute * {
        for (const vnwp::BleAttribute &a : disc.attributes) {
            if (a.handle == h) return &a;
        }
        return nullptr;
    };
    for (const Char &c : chars) {
        const vnwp::BleAttribute *decl = at(c.handle - 1);
        const vnwp::BleAttribute *value = at(c.handle);
        ASSERT_TRUE(decl && value) << std::hex << c.handle;
        EXPECT_EQ(decl->type_uuid, hex("03 28"));
        Bytes decl_data = {c.props, 0x00, (uint8_t)c.handle, (uint8_t)(c.handle >> 8)};
        /* The declaration carries the UUID as the host passed it. */
        ASSERT_GE(decl->value.size(), 6u);
        EXPECT_EQ(Bytes(decl->value.begin(), decl->value.begin() + 4), decl_data) << std::hex << c.handle;
        EXPECT_EQ(value->type_uuid, c.uuid) << std::hex << c.handle;
        EXPECT_EQ(value->property, c.props) << std::hex << c.handle;
        EXPECT_EQ(value->config_bitmap, 0x11);
        const vnwp::BleAttribute *cccd = at(c.handle + 1);
        if (c.cccd) {
            ASSERT_TRUE(cccd) << std::hex << c.handle;
            EXPECT_EQ(cccd->type_uuid, hex("02 29"));
            EXPECT_EQ(cccd->value, hex("00 00"));
        }
    }
    EXPECT_EQ(at(0x0003)->value, text("Velmo"));
    EXPECT_EQ(at(kBatteryLevel)->value, hex("64"));
    EXPECT_EQ(disc.attributes.back().handle, 0x0025);

    std::optional<Bytes> status = d.ask(sys(BleCommandGetStatus));
    ASSERT_TRUE(status) << log();
    EXPECT_EQ((*status)[14], BleServiceStatusConnected);
}

/* A value from the other side reaches a subscribed central as a
 * notification (CCCD 1); the Response follows. A host-handled read is
 * answered from the firmware's copy, from the offset on; a read of the CCCD
 * answers the configuration; an offset past the value is refused. */
TEST(BleGattScenario, NotificationsAndReads)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    d.link();
    if (HasFatalFailure()) return;
    /* Not subscribed: the value is kept for reads, nothing is sent. */
    ASSERT_TRUE(d.update(3, records({rec(0, 1, 1, {0x40})}))) << log();
    fwtest::run_ms(300);
    EXPECT_TRUE(vnwp::central_view(0).notifications.empty());
    EXPECT_EQ(count_calls(NWP_CMD_BLE_NOTIFY_VALUE), 0u);
    ASSERT_TRUE(d.subscribe(kBatteryLevelCccd, 0x0001)) << log();
    std::optional<Bytes> reply = d.update(3, records({rec(0, 1, 2, {0x50})}));
    ASSERT_TRUE(reply) << log();
    EXPECT_EQ(*reply, hex("01 04 03 00 02 00 00 00 02 02 0D 00 00 00") + records({rec(0, 2, 2)}));
    fwtest::run_ms(500, [] { return !vnwp::central_view(0).notifications.empty(); });
    ASSERT_EQ(vnwp::central_view(0).notifications.size(), 1u) << log();
    EXPECT_EQ(vnwp::central_view(0).notifications[0], note(kBatteryLevel, {0x50}));

    auto read = [&](uint16_t handle, uint16_t offset) -> std::optional<Bytes> {
        size_t before = vnwp::central_view(0).read_values.size();
        if (!vnwp::central_read(0, handle, offset)) return std::nullopt;
        fwtest::run_ms(500, [&] { return vnwp::central_view(0).read_values.size() > before; });
        if (vnwp::central_view(0).read_values.size() == before) return std::nullopt;
        return vnwp::central_view(0).read_values.back();
    };
    EXPECT_EQ(read(kBatteryLevel, 0), hex("50"));
    EXPECT_EQ(read(0x0016, 1), hex("BB CC")) << "read-blob from offset 1";
    EXPECT_EQ(read(kBatteryLevelCccd, 0), hex("01 00")) << "the configuration, not the value";
    EXPECT_FALSE(read(0x0016, 3)) << log();
    EXPECT_TRUE(logged("Wrong offset")) << log();
    ASSERT_EQ(vnwp::central_view(0).errors.size(), 1u) << "answered with Invalid Offset";
    EXPECT_EQ(vnwp::central_view(0).errors[0], std::make_pair((uint8_t)0x0C, (uint8_t)0x07));
}

/* Indications (CCCD 2) are confirmed one at a time; a value longer than
 * the payload goes in chunks. A withheld confirmation ends in "Indicate
 * timeout expired"; the controller stays busy, so the next value's four
 * attempts meet -39, with one retry warning (the canary) until the link
 * closes. A late confirmation of the first does not confirm a later one. */
TEST(BleGattScenario, IndicationsConfirmedWithheldAndLate)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    d.link();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(d.subscribe(kUartTxCccd, 0x0002)) << log();
    Bytes value(237, 0);
    for (size_t i = 0; i < value.size(); i++) value[i] = (uint8_t)i;
    ASSERT_TRUE(d.update(4, records({rec(1, 1, 0, value)}))) << log();
    ASSERT_EQ(vnwp::central_view(0).indications.size(), 1u) << log();
    EXPECT_EQ(vnwp::central_view(0).indications[0], note(kUartTx, value));

    vnwp::central_set_confirm(0, vnwp::Confirm::Never);
    size_t from = d.frames.size();
    d.send(svc(BleServiceCommandUpdate, 4, 1, records({rec(1, 1, 1, text("two"))})));
    ASSERT_TRUE(logged("Indicate timeout expired", 2000)) << log();
    EXPECT_TRUE(logged("[001C] - Tx terminated!")) << log();
    ASSERT_TRUE(d.wait_frame(from, BleServiceCommandUpdate, 2, 1000)) << log();

    d.send(svc(BleServiceCommandUpdate, 4, 1, records({rec(1, 1, 2, text("three"))})));
    ASSERT_TRUE(logged("Indication failed: FFFFFFD9", 2000)) << log();
    EXPECT_EQ(count_log("Indicate retry: 001C"), 1u);
    d.send(svc(BleServiceCommandUpdate, 4, 1, records({rec(1, 1, 3, text("four"))})));
    fwtest::run_ms(1000);
    EXPECT_EQ(count_log("Indication failed: FFFFFFD9"), 2u) << log();
    EXPECT_EQ(count_log("Indicate retry: 001C"), 1u) << "the retry warning is logged once";
    EXPECT_EQ(vnwp::central_view(0).indications.size(), 2u);
}

/* A late confirmation (after the 1000 ms wait) must not count for the
 * next indication: that one waits for its own. */
TEST(BleGattScenario, ALateConfirmationConfirmsNothingLater)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    d.link();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(d.subscribe(kUartTxCccd, 0x0002)) << log();
    vnwp::central_set_confirm(0, vnwp::Confirm::Late);
    d.send(svc(BleServiceCommandUpdate, 4, 1, records({rec(1, 1, 0, text("one"))})));
    ASSERT_TRUE(logged("Indicate timeout expired", 2000)) << log();
    fwtest::run_ms(1000); /* the late confirmation comes */
    vnwp::central_set_confirm(0, vnwp::Confirm::Never);
    d.send(svc(BleServiceCommandUpdate, 4, 1, records({rec(1, 1, 1, text("two"))})));
    fwtest::run_ms(1500);
    EXPECT_EQ(count_log("Indicate timeout expired"), 2u) << "the second waits for its own confirmation" << log();
}

/* The central's write reaches the other side as an Update Request (the
 * documented bytes); the write response waits for the other side's
 * acknowledgement. A CCCD write is answered at once. */
TEST(BleGattScenario, ACentralsWriteReachesTheOtherSide)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    d.link();
    if (HasFatalFailure()) return;
    size_t from = d.frames.size();
    ASSERT_TRUE(vnwp::central_write(0, kUartRx, text("hi")));
    std::optional<Bytes> request = d.wait_frame(from, BleServiceCommandUpdate, 1, 1000);
    ASSERT_TRUE(request) << log();
    EXPECT_EQ(*request, hex("01 04 04 00 01 00 00 00 02 01 0F 00 00 00 01 00 00 00 00 00 02 00 01 01 00 00 00 68 69"));
    fwtest::run_ms(300);
    EXPECT_EQ(vnwp::central_view(0).write_responses, 0u) << "held until the other side takes it";
    d.send(hex("01 04 04 00 00 00 00 00 02 02 0D 00 00 00 01 00 00 00 00 00 00 00 02 01 00 00 00"));
    fwtest::run_ms(500, [] { return vnwp::central_view(0).write_responses == 1; });
    EXPECT_EQ(vnwp::central_view(0).write_responses, 1u) << log();
    EXPECT_EQ(count_calls(NWP_CMD_BLE_GATT_WRITE_RESPONSE), 1u);
    /* A second write goes the same way. */
    from = d.frames.size();
    ASSERT_TRUE(vnwp::central_write(0, kUartCnt, hex("01 02 03 04")));
    request = d.wait_frame(from, BleServiceCommandUpdate, 1, 1000);
    ASSERT_TRUE(request) << log();
    EXPECT_EQ(*request, hex("01 04 04 00 02 00 00 00 02 01 11 00 00 00") + records({rec(2, 1, 1, hex("01 02 03 04"))}));
    EXPECT_TRUE(logged("Session modified!")) << log();
}

/* Notifications faster than the controller frees its buffers: -31, the
 * more-data event, and every value arrives once, in order. */
TEST(BleGattScenario, NotificationBuffersRunOutAndResumeWithoutLoss)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    d.link();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(d.subscribe(kHm10TxCccd, 0x0001)) << log();
    const int n = 40;
    std::vector<Bytes> sent;
    for (int i = 0; i < n; i++) {
        Bytes v(200, (uint8_t)i);
        sent.push_back(note(kHm10Tx, v));
        ASSERT_TRUE(d.update(5, records({rec(1, 1, (uint32_t)i, v)}))) << i << log();
    }
    fwtest::run_ms(3000, [&] { return vnwp::central_view(0).notifications.size() >= (size_t)n; });
    EXPECT_EQ(vnwp::central_view(0).notifications, sent) << log();
    EXPECT_GT(count_calls(NWP_CMD_BLE_NOTIFY_VALUE), (size_t)n) << "some met full buffers";
    EXPECT_EQ(count_log("Notify timeout"), 0u);
}

/* Input that breaks the limits is refused with a log line, never applied
 * out of bounds, and leaves the device working. */
TEST(BleGattScenario, BadInputIsRefused)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    d.link();
    if (HasFatalFailure()) return;
    /* CCCD values other than 0, 1 and 2. */
    size_t before = count_calls(NWP_CMD_BLE_GATT_WRITE_RESPONSE);
    ASSERT_TRUE(vnwp::central_subscribe(0, kBatteryLevelCccd, 0x0003));
    EXPECT_TRUE(logged("Battery Service - CCCD value refused")) << log();
    EXPECT_EQ(count_calls(NWP_CMD_BLE_GATT_WRITE_RESPONSE), before);
    fwtest::run_ms(200);
    ASSERT_EQ(vnwp::central_view(0).errors.size(), 1u) << log();
    EXPECT_EQ(vnwp::central_view(0).errors[0], std::make_pair((uint8_t)0x12, (uint8_t)0xFD));
    /* A write longer than the attribute. */
    ASSERT_TRUE(vnwp::central_write(0, kUartCnt, hex("01 02 03 04 05")));
    EXPECT_TRUE(logged("Uart Cnt - Unable to set data, wrong size!")) << log();
    EXPECT_TRUE(logged("Write to 001F refused")) << log();
    fwtest::run_ms(200);
    ASSERT_EQ(vnwp::central_view(0).errors.size(), 2u) << log();
    EXPECT_EQ(vnwp::central_view(0).errors[1], std::make_pair((uint8_t)0x12, (uint8_t)0x0D));
    /* A characteristic index out of range from the other side. */
    ASSERT_TRUE(d.ready());
    size_t from = d.frames.size();
    d.send(svc(BleServiceCommandUpdate, 3, 1, records({rec(7, 1, 0, {0x01})})));
    EXPECT_TRUE(logged("Battery Service - no characteristic 7")) << log();
    /* A record longer than the frame. */
    d.send(svc(BleServiceCommandUpdate, 3, 1, hex("01 00 00 00 00 00 40 00 01 00 00 00 00 01")));
    EXPECT_TRUE(logged("Battery Service - record 0 value cut short")) << log();
    /* A service index out of range. */
    d.send(svc(BleServiceCommandUpdate, 9, 1, records({})));
    EXPECT_TRUE(logged("Dropped frame")) << log();
    fwtest::run_ms(300);
    EXPECT_FALSE(d.wait_frame(from, BleServiceCommandUpdate, 2, 10)) << "nothing answered";
    /* The device still works: a valid update goes through. */
    EXPECT_TRUE(d.update(3, records({rec(0, 1, 1, {0x10})}))) << log();
}

/* A second Init of a service neither crashes nor leaves stale handles: the
 * handles stay those the central discovered, and they reach the service. A
 * new Device Name renames the device from a terminated copy. */
TEST(BleGattScenario, ASecondServiceInitKeepsItsHandles)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    size_t attributes = vnwp::ble_controller().attributes.size();
    std::optional<Bytes> reply = d.ask(svc(BleServiceCommandInit, 3, 1, records({rec(0, 1, 0, {0x22})})));
    ASSERT_TRUE(reply) << log();
    EXPECT_EQ(*reply, hex("01 01 03 00 01 00 00 00 02 02 16 00 00 00") + records({rec(0, 2, 0), rec(1, 2, 0)}))
        << "every exchange starts again";
    EXPECT_EQ(vnwp::ble_controller().attributes.size(), attributes) << "nothing added twice";
    d.link();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(d.subscribe(kBatteryLevelCccd, 0x0001)) << log();
    ASSERT_TRUE(d.update(3, records({rec(0, 1, 1, {0x33})}))) << log();
    fwtest::run_ms(500, [] { return !vnwp::central_view(0).notifications.empty(); });
    ASSERT_EQ(vnwp::central_view(0).notifications.size(), 1u) << log();
    EXPECT_EQ(vnwp::central_view(0).notifications[0], note(kBatteryLevel, {0x33}));

    ASSERT_TRUE(d.update(0, records({rec(0, 1, 1, text("Abc"))}))) << log();
    EXPECT_TRUE(logged("New device name: Abc, size: 3")) << log();
}

/* A full buffer with no more-data event: "Notify timeout", and queued
 * values are dropped until the controller's next more-data event ("Restore
 * more data"); after it values flow again. */
TEST(BleGattScenario, ANotifyTimeoutDropsUntilMoreData)
{
    GattDevice d;
    d.start_all();
    if (HasFatalFailure()) return;
    d.link();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(d.subscribe(kBatteryLevelCccd, 0x0001)) << log();
    vnwp::fail_next(NWP_CMD_BLE_NOTIFY_VALUE, NWP_BLE_STATUS_BUFFERS_FULL);
    ASSERT_TRUE(d.update(3, records({rec(0, 1, 1, {0x01})}))) << log();
    ASSERT_TRUE(logged("Notify timeout", 1000)) << log();
    ASSERT_TRUE(d.update(3, records({rec(0, 1, 2, {0x02})}))) << log();
    fwtest::run_ms(300);
    EXPECT_TRUE(vnwp::central_view(0).notifications.empty()) << "dropped while the buffers are in error";
    vnwp::ble_inject_event(NWP_BLE_CB_MORE_DATA_REQUEST, 0, Bytes(sizeof(rsi_ble_event_le_dev_buf_ind_t), 0));
    ASSERT_TRUE(logged("Restore more data", 500)) << log();
    ASSERT_TRUE(d.update(3, records({rec(0, 1, 3, {0x03})}))) << log();
    fwtest::run_ms(500, [] { return !vnwp::central_view(0).notifications.empty(); });
    ASSERT_EQ(vnwp::central_view(0).notifications.size(), 1u) << log();
    EXPECT_EQ(vnwp::central_view(0).notifications[0], note(kBatteryLevel, {0x03}));
}

/* Ready needs all six services: five leave the status at Reset, the sixth
 * makes it Ready. */
TEST(BleGattScenario, ReadyOnceAllSixServicesAreInitialised)
{
    GattDevice d;
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    for (int i = 0; i < BleServiceIndexCount; i++) {
        std::optional<Bytes> status = d.ask(sys(BleCommandGetStatus));
        ASSERT_TRUE(status) << log();
        EXPECT_EQ((*status)[14], BleServiceStatusReset) << i << " services";
        ASSERT_TRUE(d.ask(svc(BleServiceCommandInit, (uint16_t)i, 1, init_data(i)))) << i << log();
    }
    std::optional<Bytes> status = d.ask(sys(BleCommandGetStatus));
    ASSERT_TRUE(status) << log();
    EXPECT_EQ((*status)[14], BleServiceStatusReady);
    /* An Init with no service data is refused and answered with nothing. */
    size_t from = d.frames.size();
    d.send(svc(BleServiceCommandInit, 2, 1, {}));
    fwtest::run_ms(300);
    EXPECT_FALSE(d.wait_frame(from, BleServiceCommandInit, 2, 10));
}
