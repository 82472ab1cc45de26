/*
 * Device scenarios of the BLE service: the whole firmware boots on the
 * virtual chip with the other side's engine on its link, the simulated
 * network processor's BLE controller and a central around it. What is
 * checked is what crosses the boundary: the frames on channel Ble, the SDK
 * calls the controller took and their arguments, what the central saw,
 * the bond in NVM and the firmware's log lines. One boot per process.
 */
#include "ble_device_fixture.h"

namespace {
/* SetStatus messages the other side got since `from` (defined below). */
size_t set_status_count(const Device &d, size_t from);
} // namespace

/* ---- start-up and Init ---- */

/* Before Init the status is Reset; Init without a bond makes the SDK calls
 * in the order of S0, logs its lines in order and echoes the request. */
TEST(BleScenario, InitWithoutABond)
{
    // The device is asked for its status before Init, so the first exchange also shows that
    // GetStatus needs no earlier command.
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    // A frame has a 14-byte header: byte 0 is the result flag, byte 1 the command, byte 8 the
    // source, byte 9 the frame type (1 request, 2 response) and bytes 10 to 13 the data size, low
    // byte first. The data starts at byte 14, which is why the tests read the status with at(14).
    std::optional<Bytes> status = d.ask(hex("00 05 00 00 00 00 00 00 01 01 00 00 00 00"));
    ASSERT_TRUE(status) << log();
    // The size 0x13 announces 19 data bytes: the status byte, here 0, and 18 zeros, so the whole
    // reply is 14 + 19 = 33 bytes.
    EXPECT_EQ(*status, hex("01 05 00 00 00 00 00 00 01 02 13 00 00 00 00") + zeros(18));

    std::optional<Bytes> init = d.ask(hex("00 01 00 00 00 00 00 00 01 01 00 00 00 00"));
    ASSERT_TRUE(init) << log();
    // The echo differs from the request in byte 9 alone, which turns from 1 to 2. Byte 0 stays 0
    // here, so it cannot be read as a success flag for Init as it can for Enable.
    EXPECT_EQ(*init, hex("00 01 00 00 00 00 00 00 01 02 00 00 00 00"));
    // The whole call list since boot is compared, so an extra, absent or reordered SDK call in
    // Init breaks the test.
    EXPECT_EQ(vnwp::ble_call_codes(),
              (std::vector<uint32_t> {NWP_CMD_BLE_SET_LOCAL_IRK, NWP_CMD_BLE_GET_LOCAL_ADDRESS,
                                      NWP_CMD_BLE_SET_RANDOM_ADDRESS}));
    EXPECT_NE(vnwp::ble_controller().local_irk, vnwp::BleKey {}) << "a random identity key";
    EXPECT_EQ(vnwp::ble_controller().random_address, vnwp::ble_controller().public_address);
    // The payload size is the MTU less the 3 bytes of the ATT header, 240 - 3 = 237. The escape
    // sequence between the tag and the text is the terminal's colour reset and is part of the line
    // the firmware prints.
    EXPECT_TRUE(in_order({"[BleDevice] \033[0mMTU size: 240, max payload size: 237",
                          "[BleSecurity] \033[0mSecurity data missing", "[BleDevice] \033[0mDevice not paired",
                          "[BleAdvertise] \033[0mNew device name: Velmo, size: 5"}))
        << log();
    EXPECT_FALSE(vnwp::ble_controller().advertising);
}

/* With a bond in NVM the identity key and resolution come from it (S0b). */
TEST(BleScenario, InitWithABond)
{
    Device d(true);
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    EXPECT_EQ(
        vnwp::ble_call_codes(),
        (std::vector<uint32_t> {NWP_CMD_BLE_SET_LOCAL_IRK, NWP_CMD_BLE_GET_RESOLVLIST_SIZE, NWP_CMD_BLE_RESOLVLIST,
                                NWP_CMD_BLE_SET_ADDR_RESOLUTION, NWP_CMD_BLE_SET_PRIVACY_MODE,
                                NWP_CMD_BLE_GET_LOCAL_ADDRESS, NWP_CMD_BLE_SET_RANDOM_ADDRESS}));
    const vnwp::BleControllerState &s = vnwp::ble_controller();
    // The key must be the stored one: a peer that bonded earlier resolves the device's private
    // addresses with it, and a fresh key would make the device a stranger to that peer.
    EXPECT_EQ(s.local_irk, kLocalIrk);
    ASSERT_EQ(s.resolving_list.size(), 1u);
    EXPECT_EQ(s.resolving_list[0].addr, vnwp::central_config(0).identity);
    EXPECT_EQ(s.resolving_list[0].peer_irk, vnwp::central_config(0).irk);
    EXPECT_TRUE(s.resolution_enabled);
    EXPECT_EQ(s.resolution_timeout_s, 900);
    EXPECT_EQ(s.privacy_modes.count(vnwp::central_config(0).identity), 1u);
    EXPECT_TRUE(in_order({"Resolving list size: 8", "RPA init done"})) << log();
    // The absence has to be checked by count, since the matched lines above would also pass if the
    // firmware logged both outcomes.
    EXPECT_EQ(count_log("Device not paired"), 0u);
}

/* The BLE calls fail until the processor has booted: a device whose
 * address cannot be read starts in Error, logs it and never advertises. */
TEST(BleScenario, AnAddressFailureLeavesTheDeviceInError)
{
    Device d;
    // Armed before the device is up, so that it is in place when Init reads the address. The log
    // line prints the same code padded to eight hex digits.
    vnwp::fail_next(NWP_CMD_BLE_GET_LOCAL_ADDRESS, 0x4E01);
    ASSERT_TRUE(d.ready()) << log();
    // Init is answered even though its address read failed; the failure shows in the log and in
    // the state that Enable meets next.
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    EXPECT_TRUE(logged("Get local device address failed = 0x00004e01")) << log();
    std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
    ASSERT_TRUE(enable) << log();
    EXPECT_TRUE(logged("BLE not in Idle state, skip start")) << log();
    // Byte 0 is Enable's result, and byte 14 carries the status even when the command was refused,
    // so the other side learns the reason from one reply.
    EXPECT_EQ(enable->at(0), 0) << "Enable must not claim success";
    EXPECT_EQ(enable->at(14), BleServiceStatusError);
    EXPECT_FALSE(vnwp::ble_controller().advertising);
}

/* ---- advertising ---- */

TEST(BleScenario, EnableAdvertisesToEverybodyWithoutABond)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    // Remembers how many calls Init made, so that the comparison below covers Enable's calls
    // alone.
    size_t before = vnwp::ble_calls().size();
    std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
    ASSERT_TRUE(enable) << log();
    // One data byte follows the header, the status 3 (Advertising). With a bond the same reply
    // ends in 4 (Connectable), and after a failed start it begins with 0 and ends in 6 (Error).
    EXPECT_EQ(*enable, hex("01 03 00 00 00 00 00 00 01 02 01 00 00 00 03"));
    std::vector<uint32_t> all = vnwp::ble_call_codes();
    // The call count taken before Enable serves as an index into the codes, which relies on one
    // code per recorded call in the same order.
    std::vector<uint32_t> codes(all.begin() + (long)before, all.end());
    // The accept list is cleared and nothing is added to it, so no peer of an earlier start
    // remains. The data call comes twice because the advertising data and the scan response are
    // set separately, and both precede the start.
    EXPECT_EQ(
        codes,
        (std::vector<uint32_t> {NWP_CMD_BLE_CLEAR_ACCEPTLIST, NWP_CMD_BLE_SET_AE_PARAMS, NWP_CMD_BLE_SET_AE_SCAN_PARAMS,
                                NWP_CMD_BLE_SET_AE_DATA, NWP_CMD_BLE_SET_AE_DATA, NWP_CMD_BLE_START_AE_ADV}));
    const vnwp::BleControllerState &s = vnwp::ble_controller();
    EXPECT_TRUE(s.advertising);
    EXPECT_EQ(s.adv_data, kPublicAdv);
    EXPECT_EQ(s.scan_response, kVelmoName);
    // Policy 0 lets any central scan and connect. The bonded case uses 3, which takes scan and
    // connection requests from the accept list only.
    EXPECT_EQ(s.filter_policy, 0);
    EXPECT_EQ(s.own_addr_type, 0);
    // The controller keeps the parameters as raw bytes. The size is asserted first so that the
    // copy into the SDK structure neither reads past them nor leaves fields unset.
    ASSERT_EQ(s.ae_params.size(), sizeof(rsi_ble_ae_adv_params_t));
    rsi_ble_ae_adv_params_t p;
    memcpy(&p, s.ae_params.data(), sizeof(p));
    EXPECT_EQ(p.adv_event_prop, 0x0013);
    // Advertising intervals count in units of 0.625 ms, so 256 to 512 is 160 to 320 ms.
    EXPECT_EQ(p.primary_adv_intterval_min, 256u);
    EXPECT_EQ(p.primary_adv_intterval_max, 512u);
    // One bit per primary advertising channel: 7 selects all three, 37, 38 and 39.
    EXPECT_EQ(p.primary_adv_chnl_map, 7);
    EXPECT_EQ(p.adv_tx_power, 127);
    EXPECT_EQ(p.primary_adv_phy, 1);
    EXPECT_EQ(p.sec_adv_phy, 1);
    rsi_ble_ae_set_scan_params_t scan;
    memcpy(&scan, s.scan_params.data(), sizeof(scan));
    EXPECT_EQ(scan.ScanParams[0].ScanType, 1);
    EXPECT_EQ(scan.ScanParams[0].ScanInterval, 256);
    EXPECT_EQ(scan.ScanParams[0].ScanWindow, 80);
    // The checks above read the controller's settings; this one looks from the central's side, at
    // what actually goes over the air.
    vnwp::ScanResult r = vnwp::central_scan(0);
    EXPECT_TRUE(r.seen);
    EXPECT_EQ(r.adv_data, kPublicAdv);
    EXPECT_EQ(r.scan_response, kVelmoName);
    EXPECT_TRUE(in_order({"[BleWorker] \033[0mWorker Thread Start",
                          "Setting AE params successful and selected TX Power is 10 dbm", "Start advertising..."}))
        << log();
    // GetStatus is asked separately because the Enable answer alone would not show that the
    // firmware kept the state after replying.
    std::optional<Bytes> status = d.ask(sys(BleCommandGetStatus));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at(14), BleServiceStatusAdvertising);
}

// With a bond the device advertises through the accept list, which holds the peer's identity
// address, and gives away less data. The test reads the controller's settings and then tries both
// centrals, the stranger first, because a successful connection ends the advertising.
TEST(BleScenario, EnableWithABondAdvertisesToTheBondedPeerOnly)
{
    Device d(true, true);
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
    ASSERT_TRUE(enable) << log();
    EXPECT_EQ(*enable, hex("01 03 00 00 00 00 00 00 01 02 01 00 00 00 04"));
    const vnwp::BleControllerState &s = vnwp::ble_controller();
    // The first 7 bytes of the public data are all that is sent, and with an empty scan response
    // the name is not given out either.
    EXPECT_EQ(s.adv_data, Bytes(kPublicAdv.begin(), kPublicAdv.begin() + 7));
    EXPECT_TRUE(s.scan_response.empty());
    EXPECT_EQ(s.filter_policy, 3);
    // Type 2 makes the controller use a resolvable private address made from the local key in its
    // resolving list, so Init must have filled that list before.
    EXPECT_EQ(s.own_addr_type, 2);
    ASSERT_EQ(s.accept_list.size(), 1u);
    EXPECT_EQ(s.accept_list[0].first, vnwp::central_config(0).identity);
    /* A second central sees the advertising but cannot connect. */
    vnwp::ScanResult r = vnwp::central_scan(1);
    EXPECT_TRUE(r.seen);
    EXPECT_FALSE(vnwp::central_connect(1));
    // The refusal is counted to show that the attempt met the filter, and did not fail because no
    // advertising was there.
    EXPECT_EQ(vnwp::central_view(1).refused, 1u);
    EXPECT_TRUE(vnwp::central_connect(0));
}

/* Advertising that fails to start is not reported as Advertising. */
TEST(BleScenario, EnableReportsAFailedAdvertisingStart)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    // Armed after Init and just before Enable, so it hits the last call of the start sequence,
    // when the data and parameters are already set.
    vnwp::fail_next(NWP_CMD_BLE_START_AE_ADV, 0x4E0C);
    std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
    ASSERT_TRUE(enable) << log();
    EXPECT_TRUE(logged("Failed to start advertising: 0x00004E0C")) << log();
    EXPECT_EQ(*enable, hex("00 03 00 00 00 00 00 00 01 02 01 00 00 00 06"));
    std::optional<Bytes> status = d.ask(sys(BleCommandGetStatus));
    ASSERT_TRUE(status);
    EXPECT_NE(status->at(14), BleServiceStatusAdvertising);
    /* Disable still answers, and Enable again starts nothing new (the
     * worker was stopped): a fresh start advertises. */
    ASSERT_TRUE(d.ask(sys(BleCommandDisable))) << log();
    // The injected failure applies to a single call, so this start goes through. Disable had to
    // come first: it takes the state from Error back to Idle, and Enable skips the start in any
    // other state.
    std::optional<Bytes> again = d.ask(sys(BleCommandEnable));
    ASSERT_TRUE(again) << log();
    EXPECT_EQ(again->at(14), BleServiceStatusAdvertising);
    EXPECT_TRUE(vnwp::ble_controller().advertising);
}

/* ---- connection, pairing and the bond ---- */

TEST(BleScenario, ACentralConnectsPairsAndTheBondIsStored)
{
    Device d;
    d.start();
    // The frame count is an index into what arrives later. Taken before the connection, it keeps
    // wait_frame from matching an older message.
    size_t from = d.frames.size();
    ASSERT_TRUE(vnwp::central_connect(0));
    EXPECT_FALSE(vnwp::ble_controller().advertising) << "the connection stops advertising";
    EXPECT_TRUE(logged("[BleGAPEvent] \033[0mConnected, address : 11:22:33:44:55:66")) << log();
    // The new MTU replaces the one set at Init, and the payload size follows it: 247 - 3 = 244.
    ASSERT_TRUE(vnwp::central_exchange_mtu(0, 247));
    EXPECT_TRUE(logged("MTU size: 247, max payload size: 244")) << log();
    EXPECT_EQ(d.frames.size(), from) << "nothing reaches the other side before encryption";

    ASSERT_TRUE(vnwp::central_pair(0));
    // Type 1 marks a request: the firmware sends SetStatus on its own account and not as an answer
    // to a command.
    std::optional<Bytes> report = d.wait_frame(from, BleCommandSetStatus, 1, 3000);
    ASSERT_TRUE(report) << log();
    EXPECT_EQ(*report, kConnectedReport);
    EXPECT_TRUE(vnwp::central_view(0).encrypted);

    /* The pairing answer, then the parameter sequence 500 ms apart. */
    const vnwp::BleCall *pair = last_call(NWP_CMD_BLE_SMP_PAIR_RESPONSE);
    ASSERT_NE(pair, nullptr);
    // The payload starts with the 6-byte peer address, so offsets 6 and 7 are the first two fields
    // after it.
    EXPECT_EQ(pair->payload[6], 3);
    EXPECT_EQ(pair->payload[7], 1);
    const vnwp::BleCall *phy = last_call(NWP_CMD_BLE_SET_PHY);
    const vnwp::BleCall *len = last_call(NWP_CMD_BLE_SET_DATA_LEN);
    const vnwp::BleCall *buf = last_call(NWP_CMD_BLE_SET_NOTIFY_BUF);
    ASSERT_TRUE(phy && len && buf) << log();
    // The signed difference also fixes the order: a length call before the PHY call would give
    // about -500 and fail. The tolerance is 5 ms.
    EXPECT_NEAR(len->at_ms - phy->at_ms, 500.0, 5.0);
    EXPECT_NEAR(buf->at_ms - len->at_ms, 500.0, 5.0);
    EXPECT_TRUE(in_order({"Security data saved", "RPA keys saved", "PHY set done", "Length set done",
                          "Buffer configuration done for notify and set_att cmds buf mode = 1 , max buff count =10"}))
        << log();
    EXPECT_EQ(vnwp::ble_controller().resolving_list.size(), 1u);

    /* The bond: 118 bytes under 0x10001, both blocks filled. */
    ASSERT_TRUE(nvm_do(NvmOp::Read));
    ASSERT_TRUE(g_nvm_exists);
    ASSERT_EQ(g_nvm_size, 118u);
    EXPECT_EQ(g_nvm_record.version, 1);
    vnwp::BleKey ltk = vnwp::central_bond_ltk(0);
    // The key is compared with the central's own copy: if the two differed, the bond would look
    // complete but the next encryption would fail.
    EXPECT_EQ(memcmp(g_nvm_record.ltk.localltk, ltk.data(), 16), 0);
    EXPECT_EQ(memcmp(g_nvm_record.irk.Identity_addr, vnwp::central_config(0).identity.data(), 6), 0);
    // The stored local key must equal the one now in the controller, because the next boot loads
    // it from here and the peer has already learnt it.
    EXPECT_EQ(memcmp(g_nvm_record.irk.local_irk, vnwp::ble_controller().local_irk.data(), 16), 0);
    EXPECT_EQ(memcmp(g_nvm_record.irk.remote_irk, vnwp::central_config(0).irk.data(), 16), 0);

    /* The peer leaves: Connectable (a bond), advertising to it only. */
    size_t later = d.frames.size();
    // 0x13 is the standard reason for a connection ended by the remote user.
    ASSERT_TRUE(vnwp::central_disconnect(0, 0x13));
    std::optional<Bytes> gone = d.wait_frame(later, BleCommandSetStatus, 1, 2000);
    ASSERT_TRUE(gone) << log();
    EXPECT_EQ(*gone, disconnected_report(BleServiceStatusConnectable));
    EXPECT_TRUE(vnwp::ble_controller().advertising);
    // The policy was 0 on the first start. It is 3 now without a new Enable, so the restart after
    // a disconnection looks at the bond again.
    EXPECT_EQ(vnwp::ble_controller().filter_policy, 3);
    EXPECT_TRUE(logged("Disconnect, address : 11:22:33:44:55:66")) << log();
}

/* A bonded central that comes back is answered with the stored key and
 * no new pairing; another central's pairing request is refused. */
TEST(BleScenario, TheBondedCentralReconnectsWithItsStoredKeys)
{
    Device d(true, true);
    d.start();
    size_t from = d.frames.size();
    ASSERT_TRUE(vnwp::central_connect(0)) << log();
    // Gives the firmware time to handle the connection event before the central asks for
    // encryption.
    fwtest::run_ms(50);
    ASSERT_TRUE(vnwp::central_encrypt(0));
    std::optional<Bytes> report = d.wait_frame(from, BleCommandSetStatus, 1, 3000);
    ASSERT_TRUE(report) << log();
    EXPECT_EQ(*report, kConnectedReport);
    const vnwp::BleCall *reply = last_call(NWP_CMD_BLE_LTK_REQ_REPLY);
    ASSERT_NE(reply, nullptr);
    // Byte 6 follows the peer address and holds the reply's flags; the 16-byte key starts at byte
    // 8.
    EXPECT_EQ(reply->payload[6], 0x81) << "positive, enabled, secure connections";
    vnwp::BleKey ltk = vnwp::central_bond_ltk(0);
    EXPECT_EQ(memcmp(reply->payload.data() + 8, ltk.data(), 16), 0);
    // The device must not ask for pairing itself, or the central would replace a key that still
    // works.
    EXPECT_EQ(count_calls(NWP_CMD_BLE_SMP_PAIR_REQUEST), 0u);
    EXPECT_TRUE(logged("Encryption start with previously paired device")) << log();
    EXPECT_TRUE(vnwp::central_view(0).encrypted);

    /* The same peer asking to pair again while bonded is disconnected. */
    ASSERT_TRUE(vnwp::central_pair(0));
    EXPECT_TRUE(logged("Device is paired, remove previous pairing!", 1000)) << log();
    fwtest::run_ms(200);
    EXPECT_FALSE(vnwp::central_view(0).connected);
    ASSERT_TRUE(nvm_do(NvmOp::Read));
    // The log line speaks of removing the pairing, but the firmware leaves the record in place.
    // Otherwise any peer that asks to pair could erase the bond; only ForgetPairing does that.
    EXPECT_TRUE(g_nvm_exists) << "the bond stays";
}

/* A central that encrypts without a bond is refused the key and asked to
 * pair (S4's variant). */
TEST(BleScenario, EncryptionWithoutABondLeadsToPairing)
{
    Device d;
    d.start();
    size_t from = d.frames.size();
    ASSERT_TRUE(vnwp::central_connect(0));
    fwtest::run_ms(50);
    ASSERT_TRUE(vnwp::central_encrypt(0));
    ASSERT_TRUE(d.wait_frame(from, BleCommandSetStatus, 1, 3000)) << log();
    const vnwp::BleCall *reply = last_call(NWP_CMD_BLE_LTK_REQ_REPLY);
    ASSERT_NE(reply, nullptr);
    // Both bytes are 0, where a bonded central gets 0x81 in byte 6: the request is answered in the
    // negative, not left open, and the firmware then asks for pairing.
    EXPECT_EQ(reply->payload[6], 0);
    EXPECT_EQ(reply->payload[7], 0) << "no key";
    EXPECT_TRUE(in_order({"Not paired device", "Request pairing...", "Security data saved"})) << log();
}

/* ---- ForgetPairing, Disable, link loss ---- */

TEST(BleScenario, ForgetPairingWhileConnected)
{
    Device d;
    d.start();
    d.connect_and_pair();
    // Taken before the command, so the report is found whether it arrives before or after the
    // reply.
    size_t from = d.frames.size();
    // The data byte is arbitrary and serves to show the echo. The longer limit leaves room for the
    // disconnection that must come before the bond is removed.
    std::optional<Bytes> reply = d.ask(sys(BleCommandForgetPairing, 1, {0xAB}), 3000);
    ASSERT_TRUE(reply) << log();
    EXPECT_EQ(reply->at(0), 1);
    EXPECT_EQ(reply->at(14), 0xAB) << "the data is echoed";
    std::optional<Bytes> report = d.wait_frame(from, BleCommandSetStatus, 1, 2000);
    ASSERT_TRUE(report) << log();
    // The status is Advertising and not Connectable, since no bond is left when advertising
    // restarts.
    EXPECT_EQ(*report, disconnected_report(BleServiceStatusAdvertising));
    EXPECT_TRUE(in_order({"Disconnect before forget", "RPA disabled", "Security data removed"})) << log();
    const vnwp::BleControllerState &s = vnwp::ble_controller();
    EXPECT_FALSE(s.resolution_enabled);
    // The controller's list has to be emptied as well as NVM, or it would go on resolving the
    // forgotten peer until the next boot.
    EXPECT_TRUE(s.resolving_list.empty());
    EXPECT_TRUE(s.advertising);
    EXPECT_EQ(s.filter_policy, 0);
    EXPECT_EQ(s.adv_data, kPublicAdv);
    ASSERT_TRUE(nvm_do(NvmOp::Read));
    EXPECT_FALSE(g_nvm_exists);
    /* Anybody may connect now. */
    EXPECT_TRUE(vnwp::central_connect(1));
}

// Disable first drops the link and lets the worker stop once the disconnection has arrived; the
// reply carries no data. The peer's leaving is not reported with SetStatus, because the other side
// asked for the stop itself.
TEST(BleScenario, DisableWhileConnectedWaitsForTheDisconnection)
{
    Device d;
    d.start();
    d.connect_and_pair();
    size_t from = d.frames.size();
    std::optional<Bytes> reply = d.ask(sys(BleCommandDisable), 3000);
    ASSERT_TRUE(reply) << log();
    EXPECT_EQ(*reply, hex("01 04 00 00 00 00 00 00 01 02 00 00 00 00"));
    EXPECT_EQ(count_calls(NWP_CMD_BLE_DISCONNECT), 1u);
    EXPECT_TRUE(in_order({"Disconnect, address", "[BleWorker] \033[0mBLE Stopped"})) << log();
    fwtest::run_ms(200);
    // Looks at byte 1 of each frame since the command, so a SetStatus of any frame type would fail
    // the test. The extra 200 ms before it gives a late report time to show up.
    for (size_t i = from; i < d.frames.size(); i++) EXPECT_NE(d.frames[i].b[1], BleCommandSetStatus);
    EXPECT_FALSE(vnwp::ble_controller().advertising);
    EXPECT_FALSE(vnwp::central_view(0).connected);
}

/* Enable while a peer is connected keeps the status Connected. */
TEST(BleScenario, EnableWhileConnectedKeepsConnected)
{
    Device d;
    d.start();
    d.connect_and_pair();
    std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
    ASSERT_TRUE(enable) << log();
    EXPECT_EQ(enable->at(0), 1);
    EXPECT_EQ(enable->at(14), BleServiceStatusConnected);
    std::optional<Bytes> status = d.ask(sys(BleCommandGetStatus));
    ASSERT_TRUE(status);
    // GetStatus and the Connected report share their 19 data bytes and differ in the header, so
    // the expected reply is a new header joined to the report's bytes from offset 14 on.
    EXPECT_EQ(*status,
              cat(hex("01 05 00 00 00 00 00 00 01 02 13 00 00 00"),
                  Bytes(kConnectedReport.begin() + 14, kConnectedReport.end())));
}

/* A link failure is a local Deinit: the worker stops, the status is Error. */
TEST(BleScenario, LinkLossGivesALocalDeinit)
{
    Device d;
    d.start();
    d.connect_and_pair();
    // With its receiver paused the other side stops answering, and the firmware finds out by
    // itself. No reply can come over this channel, so the checks use the log, the SDK calls and
    // the central's view.
    d.wire->set_rx_paused(true);
    ASSERT_TRUE(logged("Other side is not responding", 10000)) << log();
    EXPECT_TRUE(logged("[BleWorker] \033[0mBLE Stopped", 2000)) << log();
    fwtest::run_ms(100);
    EXPECT_EQ(count_log("No command, skip"), 2u) << log();
    EXPECT_EQ(count_calls(NWP_CMD_BLE_DISCONNECT), 1u);
    EXPECT_FALSE(vnwp::central_view(0).connected);
}

/* A Disable whose disconnection event is lost is still answered: after
 * 5 s the link is taken for gone. */
TEST(BleScenario, ALostDisconnectionDoesNotHangDisable)
{
    Device d;
    d.start();
    d.connect_and_pair();
    // Armed after pairing, so the next BLE event is the disconnection that Disable causes. The
    // central does leave, but the firmware is not told.
    vnwp::drop_next_event(NWP_EVT_BLE);
    double asked = now_ms();
    std::optional<Bytes> reply = d.ask(sys(BleCommandDisable), 8000);
    ASSERT_TRUE(reply) << log();
    EXPECT_EQ(*reply, hex("01 04 00 00 00 00 00 00 01 02 00 00 00 00"));
    // The reply must come at the 5000 ms limit, give or take 100 ms. The 8000 ms given to ask()
    // has to exceed that limit, or the wait would end first.
    EXPECT_NEAR(now_ms() - asked, 5000.0, 100.0);
    EXPECT_TRUE(in_order({"No disconnection in 5000 ms, the link is taken for gone", "BLE Stopped"})) << log();
}

/* A bond whose keys never arrived (no identity) must not lock every peer
 * out: the device advertises to everybody, and still pairs nobody else. */
TEST(BleScenario, ABondWithoutIdentityAdvertisesToEverybody)
{
    Device d;
    BleSecurityData half = bond_of(0);
    // Only the identity block is blanked. The ltk block stays filled, so the firmware still finds
    // a bond but has no address to put in the accept list.
    memset(&half.irk, 0, sizeof(half.irk));
    g_nvm_record = half;
    // Written before the device is up, because Init is what loads the bond.
    ASSERT_TRUE(nvm_do(NvmOp::Write));
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
    ASSERT_TRUE(enable) << log();
    EXPECT_EQ(enable->at(14), BleServiceStatusConnectable) << "a bond is stored";
    // The status follows the bond and the filter follows the identity. Filtering with an empty
    // accept list would keep out every central, the bonded one included.
    EXPECT_EQ(vnwp::ble_controller().filter_policy, 0);
    EXPECT_TRUE(vnwp::ble_controller().accept_list.empty());
    ASSERT_TRUE(vnwp::central_connect(1)) << "any peer can reach the device";
    fwtest::run_ms(50);
    ASSERT_TRUE(vnwp::central_pair(1));
    // Reaching the device is not enough: a stored bond still blocks pairing, so the stranger gets
    // no keys.
    EXPECT_TRUE(logged("Device is paired, remove previous pairing!", 1000)) << log();
}

/* The controller's side of GATT, driven by SDK calls as the firmware will
 * make them: the host's database at its own handles, host-served reads
 * that reach the host as read requests, notifications with their buffer
 * accounting and the more-data event, one indication at a time with the
 * central's confirmation. */
TEST(BleScenario, TheControllerKeepsTheDatabaseAndItsFlowControl)
{
    Device d;
    d.start();
    d.connect_and_pair();
    const vnwp::BleAddr peer = vnwp::ble_controller().peer;
    uint16_t start = 0;
    std::vector<int32_t> notify, indicate;
    // The SDK calls are run by nvm_do(NvmOp::Work) on the firmware's side. The lambda captures by
    // reference, so the locals above carry its results back and must outlive that call.
    g_agent_work = [&] {
        uuid_t battery = {};
        battery.size = 2;
        // 0x180F is the standard Battery service, and 0x2A19 below is its Battery Level
        // characteristic.
        battery.val.val16 = 0x180F;
        rsi_ble_resp_add_serv_t service = {};
        ASSERT_EQ(rsi_ble_add_service(battery, &service), 0);
        start = service.start_handle;
        rsi_ble_req_add_att_t value = {};
        value.serv_handler = service.serv_handler;
        // The service starts at handle 1, so the value gets handle 3, the number the search, the
        // discovery and the central's read below rely on.
        value.handle = (uint16_t)(start + 2);
        value.config_bitmap = 0x11;
        value.att_uuid.size = 2;
        value.att_uuid.val.val16 = 0x2A19;
        // 0x12 is read (0x02) plus notify (0x10).
        value.property = 0x12;
        value.data_len = 1;
        value.data[0] = 0x64;
        // An ASSERT in a lambda leaves the lambda only. The later checks on start and on
        // notify.size() stop the test itself if the work ended early.
        ASSERT_EQ(rsi_ble_add_attribute(&value), 0);
        // Eleven sends for ten buffers: the last must be refused. They go out back to back, so
        // none of the buffers is free again in between.
        for (int i = 0; i < 11; i++) notify.push_back(rsi_ble_notify_value(peer.data(), start + 2, 1, value.data));
        indicate.push_back(rsi_ble_indicate_value(peer.data(), start + 2, 1, value.data));
        // The second indication follows before the central can confirm the first, so it must be
        // turned away as busy.
        indicate.push_back(rsi_ble_indicate_value(peer.data(), start + 2, 1, value.data));
    };
    ASSERT_TRUE(nvm_do(NvmOp::Work)) << log();
    ASSERT_EQ(start, 1);
    const vnwp::BleAttribute *attribute = nullptr;
    for (const vnwp::BleAttribute &a : vnwp::ble_controller().attributes) {
        if (a.handle == 3) attribute = &a;
    }
    ASSERT_NE(attribute, nullptr);
    // UUIDs are kept low byte first, so 0x2A19 appears as 19 2A.
    EXPECT_EQ(attribute->type_uuid, (Bytes {0x19, 0x2A}));
    EXPECT_EQ(attribute->value, (Bytes {0x64}));
    vnwp::Discovery found = vnwp::central_discover(0);
    ASSERT_EQ(found.services.size(), 1u);
    EXPECT_EQ(found.services[0].uuid, (Bytes {0x0F, 0x18}));
    ASSERT_EQ(found.attributes.size(), 1u);
    EXPECT_EQ(found.attributes[0].handle, 3);
    /* Ten buffers after the link's set-up, then "buffers full". */
    ASSERT_EQ(notify.size(), 11u);
    for (size_t i = 0; i < 10; i++) EXPECT_EQ(notify[i], 0) << i;
    EXPECT_EQ(notify[10], RSI_ERROR_BLE_BUFFERS_FULL);
    // The refused eleventh notification must not reach the central, or the firmware would send it
    // twice when it retries.
    EXPECT_EQ(vnwp::central_view(0).notifications.size(), 10u);
    EXPECT_EQ(indicate, (std::vector<int32_t> {0, RSI_ERROR_BLE_BUSY}));
    EXPECT_EQ(vnwp::central_view(0).indications.size(), 1u);
    fwtest::run_ms(100);
    EXPECT_FALSE(vnwp::ble_controller().indication_outstanding) << "the central confirmed";
    EXPECT_FALSE(vnwp::ble_controller().more_data_owed) << "the more-data event went out";
    /* A host-served value is read through the host: the request reaches the
     * firmware, which has no such characteristic registered yet. */
    ASSERT_TRUE(vnwp::central_read(0, 3));
    EXPECT_TRUE(logged("[BleDevice] \033[0mNot found: 0003")) << log();
    // The controller does not answer from its own copy of the value, 0x64. The read stays open
    // until the host replies, which it does not do for an unknown handle.
    EXPECT_TRUE(vnwp::central_view(0).read_pending);
}

/* A central that encrypts the link again starts no second parameter
 * sequence and no second Connected report (and stops nothing). */
TEST(BleScenario, ASecondEncryptionOnOneLinkChangesNothing)
{
    Device d(true, true);
    d.start();
    size_t from = d.frames.size();
    ASSERT_TRUE(vnwp::central_connect(0));
    fwtest::run_ms(50);
    ASSERT_TRUE(vnwp::central_encrypt(0));
    ASSERT_TRUE(d.wait_frame(from, BleCommandSetStatus, 1, 3000)) << log();
    // Taken after the Connected report of the first encryption and compared again after the
    // second.
    size_t steps = count_log("connection_update_callback");
    ASSERT_TRUE(vnwp::central_encrypt(0));
    // Four times the 500 ms between parameter steps, so a second sequence would have time to show
    // in the log.
    fwtest::run_ms(2000);
    // Two lines show that the second encryption did reach the firmware; without this the checks
    // below would pass if it had been ignored on the way.
    EXPECT_EQ(count_log("Encryption start with previously paired device"), 2u) << log();
    EXPECT_EQ(count_log("connection_update_callback"), steps);
    // The index dates from before the connection, so this is the total for the whole link.
    EXPECT_EQ(set_status_count(d, from), 1u);
    EXPECT_FALSE(fwtest::halted()) << log();
}

/* ---- bad input ---- */

struct BadFrame {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char *name;
    Bytes frame;
    // A part of the log line that the firmware must print for this frame. It ties the drop to the
    // intended check and not to another one.
    const char *reason;
};

class BleBadFrame : public testing::TestWithParam<BadFrame> { };

/* Every header is checked against the received length before anything is
 * copied; a bad frame is logged and dropped, and the next good one is
 * answered. */
TEST_P(BleBadFrame, IsDroppedWithALogLine)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    size_t from = d.frames.size();
    d.send(GetParam().frame);
    EXPECT_TRUE(logged(GetParam().reason)) << log();
    std::optional<Bytes> status = d.ask(sys(BleCommandGetStatus));
    ASSERT_TRUE(status) << log();
    // The status request is sent after the bad frame, so an answer to the bad frame would make the
    // count from + 2.
    EXPECT_EQ(d.frames.size(), from + 1) << "only the GetStatus reply";
    EXPECT_FALSE(fwtest::halted());
}

// Short has 13 bytes, one less than the header. DataSizeTooBig announces 0x03F0 = 1008 bytes and
// brings none. DataSizeHuge announces 0xFFFFFFFF: 14 plus that wraps to 13 in 32 bits, which a
// check on the sum would accept for its 15 bytes. TooLong is 14 + 991 = 1005, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Frames, BleBadFrame,
    testing::Values(BadFrame {"Short", hex("00 05 00 00 00 00 00 00 01 01 00 00 00"), "shorter than its header"},
                    BadFrame {"DataSizeTooBig", hex("00 05 00 00 00 00 00 00 01 01 F0 03 00 00"),
                              "data size disagrees with its length"},
                    BadFrame {"DataSizeHuge", hex("00 01 00 00 00 00 00 00 01 01 FF FF FF FF 00"),
                              "data size disagrees with its length"},
                    BadFrame {"TooLong", sys(BleCommandInit, 1, zeros(991)), "longer than 1004 bytes"},
                    BadFrame {"NoSource", hex("00 05 00 00 00 00 00 00 00 01 00 00 00 00"), "no source"},
                    BadFrame {"NoType", hex("00 05 00 00 00 00 00 00 01 00 00 00 00 00"), "no frame type"},
                    BadFrame {"ServiceIndex6", hex("01 01 06 00 00 00 00 00 02 01 00 00 00 00"), "no such service"},
                    BadFrame {"UnknownCommand", sys(9), "Unsupported command 9"},
                    BadFrame {"DeinitResponse", sys(BleCommandDeinit, 2), "Unsupported command 2, frame type 2"}),
    [](const testing::TestParamInfo<BadFrame> &info) { return std::string(info.param.name); });

/* The longest frame the other side may send, 1004 bytes, is taken. */
TEST(BleScenario, AFrameOf1004BytesIsAccepted)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    // 14 header bytes plus 990 data bytes make exactly 1004, the other side of the TooLong case
    // above.
    std::optional<Bytes> init = d.ask(sys(BleCommandInit, 1, zeros(990)));
    ASSERT_TRUE(init) << log();
    // Init echoes its data, so the equal size shows that the longest frame passes in both
    // directions.
    EXPECT_EQ(init->size(), 1004u);
}

/* A SetStatus from the other side sets the status and is sent back as a
 * Request. */
TEST(BleScenario, SetStatusFromTheOtherSide)
{
    Device d;
    ASSERT_TRUE(d.ready()) << log();
    // The body has the 19 bytes of a status, with the status byte first as in the GetStatus reply.
    Bytes state = cat({BleServiceStatusReady}, zeros(18));
    size_t from = d.frames.size();
    d.send(sys(BleCommandSetStatus, 1, state));
    std::optional<Bytes> echo = d.wait_frame(from, BleCommandSetStatus, 1, 1000);
    ASSERT_TRUE(echo) << log();
    EXPECT_EQ(echo->at(0), 1);
    std::optional<Bytes> status = d.ask(sys(BleCommandGetStatus));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at(14), BleServiceStatusReady);
}

/* ---- the device's state machine, row by row ----
 * Each row drives the device into a state and applies one operation; it
 * checks the radio side (calls, log lines) and what the other side is told
 * (the Enable answer, SetStatus reports, GetStatus). The rename rows need
 * the Generic Access service's name and come with the GATT services. */

namespace {

// Returns 0xFF when no reply comes, so that the caller can compare it without reading an empty
// optional. The check is an EXPECT because an ASSERT needs a function that returns void.
uint8_t reported_status(Device &d)
{
    std::optional<Bytes> s = d.ask(sys(BleCommandGetStatus));
    EXPECT_TRUE(s) << log();
    return s ? s->at(14) : 0xFF;
}

// Builds the raw event the controller would deliver for a new link, for injection without a real
// central. The interval 36 is 45 ms in units of 1.25 ms and the timeout 400 is 4 s in units of 10
// ms; other fields stay zero.
Bytes record_of_connection(const vnwp::BleAddr &addr)
{
    rsi_ble_event_enhance_conn_status_t e = {};
    memcpy(e.dev_addr, addr.data(), 6);
    e.conn_interval = 36;
    e.supervision_timeout = 400;
    Bytes b(sizeof(e));
    memcpy(b.data(), &e, sizeof(e));
    return b;
}

// The matching record for a closed link. Only the address is set, and the reason is passed
// separately to ble_inject_event.
Bytes record_of_disconnection(const vnwp::BleAddr &addr)
{
    rsi_ble_event_disconnect_t e = {};
    memcpy(e.dev_addr, addr.data(), 6);
    Bytes b(sizeof(e));
    memcpy(b.data(), &e, sizeof(e));
    return b;
}

size_t set_status_count(const Device &d, size_t from)
{
    size_t n = 0;
    // The comparison adds 0 or 1 for each frame, whatever its type.
    for (size_t i = from; i < d.frames.size(); i++) n += d.frames[i].b[1] == BleCommandSetStatus;
    return n;
}

/* Runs the device into a failed advertising start: state Error with the
 * worker running. */
void start_failing(Device &d)
{
    ASSERT_TRUE(d.ready()) << log();
    ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
    // Init has to succeed first: a failure there would also end in Error, but without a running
    // worker, and the Error rows depend on the difference.
    vnwp::fail_next(NWP_CMD_BLE_START_AE_ADV, 0x4E0C);
    std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
    ASSERT_TRUE(enable) << log();
    ASSERT_EQ(enable->at(14), BleServiceStatusError);
}

struct Row {
    const char *name;
    // Sets both flags of the Device, so a row starts either with a stored bond or with none.
    bool bond;
    // The row's steps and checks. It gets a Device that is not up yet, so a row can arm failures
    // before calling ready() or start().
    std::function<void(Device &)> body;
};

// The identity address of a default central, which the log prints as 11:22:33:44:55:66. The
// injected records carry it so that they look like events of that peer.
const vnwp::BleAddr kPhone = vnwp::CentralConfig().identity;

const Row kRows[] = {
    {"IdleStartAdvertises", false,
     [](Device &d) {
         d.start();
         EXPECT_TRUE(logged("Start advertising...")) << log();
         EXPECT_EQ(reported_status(d), BleServiceStatusAdvertising);
     }},
    {"IdleStartRefusedIsError", false,
     [](Device &d) {
         start_failing(d);
         EXPECT_FALSE(vnwp::ble_controller().advertising);
         EXPECT_NE(reported_status(d), BleServiceStatusAdvertising);
     }},
    {"ErrorStartIsSkipped", false,
     [](Device &d) {
         // Setting the random address is Init's last SDK call, so the reads before it succeed and
         // the device still ends in Error.
         vnwp::fail_next(NWP_CMD_BLE_SET_RANDOM_ADDRESS, 0x4E01);
         ASSERT_TRUE(d.ready()) << log();
         ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
         EXPECT_TRUE(logged("Failed to set address: 00004E01")) << log();
         std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
         ASSERT_TRUE(enable);
         EXPECT_TRUE(logged("BLE not in Idle state, skip start")) << log();
         EXPECT_EQ(enable->at(14), BleServiceStatusError);
         // The start is turned down by the state check, before the radio is touched.
         EXPECT_EQ(count_calls(NWP_CMD_BLE_START_AE_ADV), 0u);
     }},
    {"AdvertisingStartAgainChangesNothing", false,
     [](Device &d) {
         d.start();
         std::optional<Bytes> again = d.ask(sys(BleCommandEnable));
         ASSERT_TRUE(again);
         EXPECT_EQ(again->at(14), BleServiceStatusAdvertising);
         // The counts cover the whole boot, so 1 stands for the first start: the second Enable is
         // answered with the current status but starts neither advertising nor another worker.
         EXPECT_EQ(count_calls(NWP_CMD_BLE_START_AE_ADV), 1u);
         EXPECT_EQ(count_log("Worker Thread Start"), 1u);
     }},
    {"AdvertisingStopIsIdle", false,
     [](Device &d) {
         d.start();
         ASSERT_TRUE(d.ask(sys(BleCommandDisable))) << log();
         EXPECT_TRUE(logged("BLE Stopped")) << log();
         EXPECT_FALSE(vnwp::ble_controller().advertising);
         EXPECT_EQ(reported_status(d), BleServiceStatusReady);
     }},
    {"ConnectedStopWaitsInStopping", false,
     [](Device &d) {
         d.start();
         d.connect_and_pair();
         ASSERT_TRUE(d.ask(sys(BleCommandDisable), 3000)) << log();
         EXPECT_TRUE(in_order({"Disconnect, address", "BLE Stopped"})) << log();
         EXPECT_EQ(reported_status(d), BleServiceStatusReady);
     }},
    {"ConnectedStopRefusedEndsTheWorkerAnyway", false,
     [](Device &d) {
         d.start();
         d.connect_and_pair();
         vnwp::fail_next(NWP_CMD_BLE_DISCONNECT, 0x4E0C);
         // The limit of 3000 ms is below the 5000 ms the firmware waits for a lost disconnection,
         // so a reply in time shows that a refused disconnect is not waited for.
         std::optional<Bytes> reply = d.ask(sys(BleCommandDisable), 3000);
         ASSERT_TRUE(reply) << log();
         EXPECT_TRUE(in_order({"Failed to disconnect, error code : 0x00004e0c", "BLE Stopped"})) << log();
         EXPECT_EQ(reported_status(d), BleServiceStatusReady);
     }},
    {"AdvertisingConnectionOpenIsConnected", false,
     [](Device &d) {
         d.start();
         d.connect_and_pair();
         EXPECT_EQ(reported_status(d), BleServiceStatusConnected);
     }},
    {"ConnectedConnectionOpenAgainIsRefused", false,
     [](Device &d) {
         d.start();
         d.connect_and_pair();
         // A second connection event while the link is up. The firmware must refuse it and keep
         // the first link's state, which the status check at the end confirms.
         vnwp::ble_inject_event(NWP_BLE_CB_ENHANCE_CONNECT, 0, record_of_connection(kPhone));
         EXPECT_TRUE(logged("Already connected with remote")) << log();
         // The size is that of the connection record, so the line also shows that the whole record
         // reached the handler.
         EXPECT_TRUE(logged("Failed event: 3, sz: 30")) << log();
         EXPECT_EQ(reported_status(d), BleServiceStatusConnected);
     }},
    {"ConnectedCloseAdvertisesAgain", false,
     [](Device &d) {
         d.start();
         d.connect_and_pair();
         size_t from = d.frames.size();
         ASSERT_TRUE(vnwp::central_disconnect(0));
         ASSERT_TRUE(d.wait_frame(from, BleCommandSetStatus, 1, 2000)) << log();
         EXPECT_TRUE(vnwp::ble_controller().advertising);
         // The status is Connectable because connect_and_pair() left a bond, which Disable and the
         // disconnection do not remove.
         EXPECT_EQ(reported_status(d), BleServiceStatusConnectable);
     }},
    {"ForgettingCloseRemovesTheBond", false,
     [](Device &d) {
         d.start();
         d.connect_and_pair();
         ASSERT_TRUE(d.ask(sys(BleCommandForgetPairing), 3000)) << log();
         EXPECT_TRUE(in_order({"Disconnect before forget", "Disconnect, address", "Security data removed"})) << log();
         fwtest::run_ms(100);
         EXPECT_EQ(reported_status(d), BleServiceStatusAdvertising);
     }},
    {"AdvertisingStrayCloseChangesNothing", false,
     [](Device &d) {
         d.start();
         size_t from = d.frames.size();
         // A close with no link open. The size 7 logged below is the 6-byte address and one more
         // byte.
         vnwp::ble_inject_event(NWP_BLE_CB_DISCONNECT, 0x13, record_of_disconnection(kPhone));
         EXPECT_TRUE(logged("Already disconnected")) << log();
         EXPECT_TRUE(logged("Failed event: 4, sz: 7")) << log();
         fwtest::run_ms(100);
         EXPECT_EQ(set_status_count(d, from), 0u);
         EXPECT_TRUE(vnwp::ble_controller().advertising);
     }},
    {"AdvertisingForgetRestartsToEverybody", true,
     [](Device &d) {
         d.start();
         // Establishes the filtered start first, so that policy 0 further down can only come from
         // a restart.
         EXPECT_EQ(vnwp::ble_controller().filter_policy, 3);
         size_t from = d.frames.size();
         std::optional<Bytes> reply = d.ask(sys(BleCommandForgetPairing));
         ASSERT_TRUE(reply) << log();
         EXPECT_EQ(reply->at(0), 1);
         EXPECT_TRUE(logged("Security data removed")) << log();
         EXPECT_EQ(vnwp::ble_controller().filter_policy, 0);
         EXPECT_TRUE(vnwp::ble_controller().advertising);
         std::optional<Bytes> report = d.wait_frame(from, BleCommandSetStatus, 1, 1000);
         ASSERT_TRUE(report) << log();
         // The report is sent although no peer was connected, as this is how the other side learns
         // that Connectable has become Advertising.
         EXPECT_EQ(*report, disconnected_report(BleServiceStatusAdvertising));
     }},
    {"ConnectedForgetWithDisconnectRefusedStaysConnected", false,
     [](Device &d) {
         d.start();
         d.connect_and_pair();
         vnwp::fail_next(NWP_CMD_BLE_DISCONNECT, 0x4E0C);
         size_t from = d.frames.size();
         std::optional<Bytes> reply = d.ask(sys(BleCommandForgetPairing), 3000);
         ASSERT_TRUE(reply) << log();
         EXPECT_EQ(reply->at(0), 1);
         // Forgetting goes on although the link could not be dropped: the bond is removed while
         // the peer stays connected, and so no disconnected report may follow.
         EXPECT_TRUE(logged("Security data removed")) << log();
         fwtest::run_ms(100);
         EXPECT_EQ(set_status_count(d, from), 0u) << "the peer is still connected";
         EXPECT_EQ(reported_status(d), BleServiceStatusConnected);
         EXPECT_TRUE(vnwp::central_view(0).connected);
     }},
    {"IdleForgetRemovesTheBond", true,
     [](Device &d) {
         ASSERT_TRUE(d.ready()) << log();
         ASSERT_TRUE(d.ask(sys(BleCommandInit))) << log();
         std::optional<Bytes> reply = d.ask(sys(BleCommandForgetPairing));
         ASSERT_TRUE(reply) << log();
         EXPECT_EQ(reply->at(0), 1);
         EXPECT_TRUE(logged("Security data removed")) << log();
         ASSERT_TRUE(nvm_do(NvmOp::Read));
         EXPECT_FALSE(g_nvm_exists);
         EXPECT_FALSE(vnwp::ble_controller().advertising);
         // Forgetting does not move the service on: without an Enable the status is still the one
         // from before Init.
         EXPECT_EQ(reported_status(d), BleServiceStatusReset);
         std::optional<Bytes> enable = d.ask(sys(BleCommandEnable));
         ASSERT_TRUE(enable);
         // A bond kept in memory would give Connectable here, so this covers the firmware's own
         // copy as well as NVM.
         EXPECT_EQ(enable->at(14), BleServiceStatusAdvertising) << "no bond any more";
     }},
    {"ErrorForgetRemovesTheBond", true,
     [](Device &d) {
         start_failing(d);
         std::optional<Bytes> reply = d.ask(sys(BleCommandForgetPairing));
         ASSERT_TRUE(reply) << log();
         EXPECT_EQ(reply->at(0), 1);
         EXPECT_TRUE(logged("Security data removed")) << log();
     }},
    {"ErrorConnectionOpenAndCloseAdvertise", false,
     [](Device &d) {
         start_failing(d);
         vnwp::ble_inject_event(NWP_BLE_CB_ENHANCE_CONNECT, 0, record_of_connection(kPhone));
         EXPECT_TRUE(logged("Connected, address : 11:22:33:44:55:66")) << log();
         // Taken after the connection, so the report found below belongs to the close.
         size_t from = d.frames.size();
         vnwp::ble_inject_event(NWP_BLE_CB_DISCONNECT, 0x13, record_of_disconnection(kPhone));
         std::optional<Bytes> report = d.wait_frame(from, BleCommandSetStatus, 1, 1000);
         ASSERT_TRUE(report) << log();
         // Nobody paired on this link, so there is no bond and the status is Advertising. A close
         // thus brings the device out of Error, which a second Enable cannot do.
         EXPECT_EQ(*report, disconnected_report(BleServiceStatusAdvertising));
         EXPECT_TRUE(vnwp::ble_controller().advertising);
         EXPECT_EQ(reported_status(d), BleServiceStatusAdvertising);
     }},
    {"ErrorStopIsIdle", false,
     [](Device &d) {
         start_failing(d);
         std::optional<Bytes> reply = d.ask(sys(BleCommandDisable));
         ASSERT_TRUE(reply) << log();
         EXPECT_TRUE(logged("BLE Stopped")) << log();
         // Enable is skipped in Error, so an answer of Advertising shows that Disable brought the
         // state back to Idle.
         std::optional<Bytes> again = d.ask(sys(BleCommandEnable));
         ASSERT_TRUE(again);
         EXPECT_EQ(again->at(14), BleServiceStatusAdvertising) << "Idle again: the next start advertises";
     }},
};

class BleStateMachine : public testing::TestWithParam<Row> { };

} // namespace

TEST_P(BleStateMachine, Transition)
{
    // Both flags follow the row's bond, so the device and the central agree on whether one exists.
    Device d(GetParam().bond, GetParam().bond);
    GetParam().body(d);
    // Runs even if an ASSERT ended the row's body early, since that returns from the body and not
    // from here.
    EXPECT_FALSE(fwtest::halted()) << log();
}

// The row's name becomes the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Rows, BleStateMachine, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });
