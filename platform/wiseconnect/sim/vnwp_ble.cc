/*
 * The network processor's BLE controller: the part that serves the SDK's
 * BLE calls (si91x_nwp_ble.h) and raises their events, for one
 * peripheral with one link.
 *
 * What it models:
 * - Calls are served only after the boot (before it the processor answers
 *   NWP_STATUS_NOT_READY, vnwp.cc); each takes the command time.
 * - Advertising set 0: parameters, scan parameters, advertising data and
 *   scan response (legacy PDUs: at most 31 bytes each), on and off. A
 *   central connects only while it is on, and with filter policy 2 or 3
 *   only from an identity on the accept list (a central using a private
 *   address must also resolve through the resolving list). The
 *   connection stops advertising.
 * - The link: setphy gives a PHY-update event (2M if the central has it),
 *   set_data_len a data-length event if the central has the extension,
 *   disconnect a disconnection event (reason 0x16). The notification
 *   buffers (2 until set_wo_resp_notify_buf_info) free one connection
 *   interval after their notification went out; a
 *   notify without a free buffer answers -31, and the more-data event
 *   follows when one frees. One indication at a time (-39 meanwhile).
 * - Pairing is Just Works; its keys are derived from both identities
 *   (central_bond_ltk), so a central that paired once can encrypt in a
 *   later run.
 * - The GATT database keeps the host's services and attributes at the
 *   handles the host chose; a service starts at the handle after the last
 *   one used.
 *
 * Where it differs from a real controller:
 * - No air: advertising is a state a central looks at, events take fixed
 *   times (kEventMs), and a link never fails unless a test or script says
 *   so.
 * - Addresses are not checked against the radio's rules; a private address
 *   resolves when its central's IRK is on the resolving list with
 *   resolution enabled.
 */
#include <cstring>

#include "central/vnwp_central_internal.h"
#include "rsi_ble_apis.h"
#include "si91x_nwp.h"
#include "si91x_nwp_ble.h"
#include "vchip.h"
#include "vnwp_ble.h"
#include "vnwp_internal.h"

namespace vnwp {
namespace {

// Delay in milliseconds between a served PHY, data-length or disconnect call and its event. The
// host therefore gets the call's answer and its event as two separate steps.
constexpr uint32_t kEventMs = 20;
// Reported by GET_RESOLVLIST_SIZE and enforced in resolvlist(), so the size the host is told and
// the size at which an add is refused stay the same.
constexpr uint8_t kResolvingListSize = 8;
constexpr int8_t kSelectedTxPowerDbm = 10;
constexpr size_t kLegacyDataMax = 31;

// Kept outside BlePart because power_on() replaces the whole controller state and then copies this
// address back in. A change made through ble_set_public_address() shows from the next power_on()
// on.
BleAddr g_public_address = BleControllerState().public_address;

// Copies a fixed record from the front of the payload. Longer payloads are accepted on purpose:
// value records carry their bytes behind the record. Copying instead of casting avoids any
// alignment demand on the payload. On false, *out is left untouched.
template <typename T> bool take(const std::vector<uint8_t> &payload, T *out)
{
    if (payload.size() < sizeof(T)) return false;
    memcpy(out, payload.data(), sizeof(T));
    return true;
}

// Reads a full address without a length check, so the caller must first have proved that the bytes
// are there, by a size test or by take().
BleAddr addr_of(const uint8_t *p)
{
    BleAddr a;
    memcpy(a.data(), p, a.size());
    return a;
}

// Gives every UUID as bytes with the least significant first, so that UUIDs of services and
// attributes compare as plain byte strings. The 16-bit value 0x180D becomes 0D 18. Any size other
// than 2 or 4 is handled as the 128-bit form.
Bytes uuid_bytes(const uuid_t &u)
{
    if (u.size == 2) return {(uint8_t)u.val.val16, (uint8_t)(u.val.val16 >> 8)};
    if (u.size == 4) {
        Bytes b(4);
        // Copies the value as it lies in memory, which is least significant byte first on a
        // little-endian host, matching the other two forms.
        memcpy(b.data(), &u.val.val32, 4);
        return b;
    }
    /* The SDK's 128-bit form back to the text order, then reversed. */
    const uuid128_t &v = u.val.val128;
    uint8_t t[16];
    t[0] = (uint8_t)(v.data1 >> 24);
    t[1] = (uint8_t)(v.data1 >> 16);
    t[2] = (uint8_t)(v.data1 >> 8);
    t[3] = (uint8_t)v.data1;
    t[4] = (uint8_t)(v.data2 >> 8);
    t[5] = (uint8_t)v.data2;
    t[6] = (uint8_t)(v.data3 >> 8);
    t[7] = (uint8_t)v.data3;
    // The last eight bytes are stored swapped within groups: two pairs, then one group of four.
    // The indexes 1 0, 3 2, 7 6 5 4 undo that, so they must not be straightened into counting
    // order.
    t[8] = v.data4[1];
    t[9] = v.data4[0];
    t[10] = v.data4[3];
    t[11] = v.data4[2];
    t[12] = v.data4[7];
    t[13] = v.data4[6];
    t[14] = v.data4[5];
    t[15] = v.data4[4];
    // Reversing puts the start of the text form last. A UUID whose text starts 0000180d has 00 00
    // 18 0D in t[0] to t[3], and the result ends in 0D 18 00 00.
    return Bytes(std::rbegin(t), std::rend(t));
}

// Holds the state of the one controller. A BLE call is logged by observe() and answered through
// command() and serve(), which change s directly or pass the host's answer on to the simulated
// central. The functions in ble_internal work on the same s from the other side: they open and
// close the link and raise events. Callbacks scheduled for later must check that the link they
// were made for is still there.
class BlePart : public Part {
public:
    const char *name() const override { return "ble"; }

    void power_on() override
    {
        // A power cycle forgets the link, the lists, the GATT database and the call log. The host
        // has to set all of it up again after each boot.
        s = BleControllerState();
        s.public_address = g_public_address;
        calls.clear();
        boot_cycle = vchip::cycles();
        central_internal::power_on();
    }

    /* Every BLE call is logged, also one answered with an injected failure. */
    void observe(uint32_t code, const std::vector<uint8_t> &payload) override
    {
        if (code < NWP_CMD_BLE_FIRST || code > NWP_CMD_BLE_LAST) return;
        // The time is stored in milliseconds since power_on(). Dividing as double keeps fractions,
        // so calls within the same millisecond still have distinct times.
        calls.push_back({code, payload, (double)(vchip::cycles() - boot_cycle) / (double)vchip::ms_to_cycles(1)});
    }

    bool command(uint32_t token, uint32_t code, const std::vector<uint8_t> &payload) override
    {
        // False tells the caller that the code does not belong to this part. A code inside the BLE
        // range is always answered here, and an unknown one gets INVALID_PARAMETER from serve().
        if (code < NWP_CMD_BLE_FIRST || code > NWP_CMD_BLE_LAST) return false;
        Bytes response;
        uint32_t status = serve(code, payload, &response);
        processor().respond(token, code, status, response.data(), response.size(), world().timing.command_ms);
        return true;
    }

    // The address must be the one given in the connection event: the identity if it resolved, else
    // the private address. A host that uses the identity of an unresolved central is told
    // NOT_CONNECTED.
    bool connected_to(const uint8_t *addr) const { return s.central >= 0 && memcmp(addr, s.peer.data(), 6) == 0; }

    // Checks and carries out one call and returns its status. Response bytes are written only once
    // the checks have passed, so a failed call answers with an empty response. Link calls test the
    // record and the address together, so a short record also gives NOT_CONNECTED.
    uint32_t serve(uint32_t code, const std::vector<uint8_t> &p, Bytes *out)
    {
        switch (code) {
        case NWP_CMD_BLE_GET_LOCAL_ADDRESS: out->assign(s.public_address.begin(), s.public_address.end()); return 0;
        case NWP_CMD_BLE_SET_RANDOM_ADDRESS:
            if (p.size() < 6) return NWP_BLE_STATUS_INVALID_PARAMETER;
            s.random_address = addr_of(p.data());
            return 0;
        case NWP_CMD_BLE_SET_LOCAL_IRK:
            if (p.size() < 16) return NWP_BLE_STATUS_INVALID_PARAMETER;
            memcpy(s.local_irk.data(), p.data(), 16);
            return 0;
        case NWP_CMD_BLE_GET_RESOLVLIST_SIZE: out->push_back(kResolvingListSize); return 0;
        case NWP_CMD_BLE_RESOLVLIST: return resolvlist(p);
        case NWP_CMD_BLE_SET_ADDR_RESOLUTION: {
            NWP_BleAddrResolutionRecord r;
            if (!take(p, &r)) return NWP_BLE_STATUS_INVALID_PARAMETER;
            s.resolution_enabled = r.enable != 0;
            s.resolution_timeout_s = r.timeout_s;
            return 0;
        }
        case NWP_CMD_BLE_SET_PRIVACY_MODE: {
            NWP_BlePeerRecord r;
            if (!take(p, &r)) return NWP_BLE_STATUS_INVALID_PARAMETER;
            s.privacy_modes[addr_of(r.addr)] = r.value;
            return 0;
        }
        case NWP_CMD_BLE_CLEAR_ACCEPTLIST: s.accept_list.clear(); return 0;
        case NWP_CMD_BLE_ADD_TO_ACCEPTLIST: {
            NWP_BlePeerRecord r;
            if (!take(p, &r)) return NWP_BLE_STATUS_INVALID_PARAMETER;
            s.accept_list.emplace_back(addr_of(r.addr), r.addr_type);
            return 0;
        }
        case NWP_CMD_BLE_SET_AE_PARAMS: {
            rsi_ble_ae_adv_params_t r;
            if (!take(p, &r)) return NWP_BLE_STATUS_INVALID_PARAMETER;
            // The raw record is kept whole, while the two fields that steer behaviour are copied
            // out. Of these, filter_policy decides in advertising_to() who may connect.
            s.ae_params.assign(p.begin(), p.begin() + sizeof(r));
            s.own_addr_type = r.own_addr_type;
            s.filter_policy = r.adv_filter_policy;
            out->push_back((uint8_t)kSelectedTxPowerDbm);
            return 0;
        }
        case NWP_CMD_BLE_SET_AE_SCAN_PARAMS:
            if (p.size() < sizeof(rsi_ble_ae_set_scan_params_t)) return NWP_BLE_STATUS_INVALID_PARAMETER;
            s.scan_params.assign(p.begin(), p.begin() + sizeof(rsi_ble_ae_set_scan_params_t));
            return 0;
        case NWP_CMD_BLE_SET_AE_DATA: {
            rsi_ble_ae_data_t r;
            // The length is checked before the bytes are copied, so 31 is accepted and 32 is
            // refused with the old data still in place.
            if (!take(p, &r) || r.data_len > kLegacyDataMax) return NWP_BLE_STATUS_INVALID_PARAMETER;
            Bytes data(r.data, r.data + r.data_len);
            // Type 1 is the advertising data and type 3 the scan response. Each call replaces the
            // whole earlier value, and a length of 0 empties it.
            if (r.type == 1) {
                s.adv_data = data;
            } else if (r.type == 3) {
                s.scan_response = data;
            } else {
                return NWP_BLE_STATUS_INVALID_PARAMETER;
            }
            return 0;
        }
        case NWP_CMD_BLE_START_AE_ADV: {
            rsi_ble_ae_adv_enable_t r;
            if (!take(p, &r)) return NWP_BLE_STATUS_INVALID_PARAMETER;
            if (!r.enable) {
                s.advertising = false;
                return 0;
            }
            /* One link: connectable advertising is refused while it is up. */
            if (s.central >= 0) return NWP_BLE_STATUS_NOT_CONNECTED;
            s.advertising = true;
            // Counts accepted enable calls, including one made while advertising is already on.
            // Refused calls and disable calls do not count.
            s.advertising_starts++;
            return 0;
        }
        case NWP_CMD_BLE_SET_PHY: {
            NWP_BleLinkRecord r;
            if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
            // Bit 1 of the request asks for 2M. A request of 3 to a central with 2M gives 2; the
            // same request to a central without it, or a request of 1, gives 1. Both directions
            // get the same PHY.
            uint8_t phy = (r.a & 0x02) && central_internal::supports_2m(s.central) ? 2 : 1;
            rsi_ble_event_phy_update_t e = {};
            memcpy(e.dev_addr, s.peer.data(), 6);
            e.TxPhy = phy;
            e.RxPhy = phy;
            s.tx_phy = s.rx_phy = phy;
            ble_internal::raise(NWP_BLE_CB_PHY_UPDATE, 0, &e, sizeof(e), kEventMs);
            return 0;
        }
        case NWP_CMD_BLE_SET_DATA_LEN: {
            NWP_BleLinkRecord r;
            if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
            // Without the extension the call still succeeds, but no event follows and the lengths
            // stay as they were. The host must not wait for the event.
            if (!central_internal::supports_dle(s.central)) return 0;
            // Caps the request at 251: asking for 300 gives 251, while 100 stays 100.
            s.max_tx_octets = r.c > 251 ? 251 : r.c;
            s.max_tx_time = 2120;
            rsi_ble_event_data_length_update_t e = {};
            memcpy(e.dev_addr, s.peer.data(), 6);
            e.MaxTxOctets = s.max_tx_octets;
            e.MaxTxTime = s.max_tx_time;
            e.MaxRxOctets = 251;
            e.MaxRxTime = 2120;
            ble_internal::raise(NWP_BLE_CB_DATA_LENGTH_UPDATE, 0, &e, sizeof(e), kEventMs);
            return 0;
        }
        case NWP_CMD_BLE_SET_NOTIFY_BUF: {
            NWP_BleLinkRecord r;
            if (!take(p, &r)) return NWP_BLE_STATUS_INVALID_PARAMETER;
            s.notify_buf_mode = r.a;
            // Sets the total and makes all buffers free at once, even with notifications under
            // way. Their callbacks still come, and the upper limit checked in send_value() keeps
            // them from raising the free count above the new total.
            s.notify_buffers = s.notify_free = r.b;
            return 0;
        }
        case NWP_CMD_BLE_DISCONNECT: {
            if (p.size() < 6 || !connected_to(p.data())) return NWP_BLE_STATUS_NOT_CONNECTED;
            int c = s.central;
            // The host gets its answer first and the link closes later. The link may close for
            // another reason meanwhile and a different central may connect; comparing with the
            // remembered c keeps this callback from cutting that new link.
            vchip::schedule_in(vchip::ms_to_cycles(kEventMs), [this, c] {
                if (s.central == c) ble_internal::link_closed(0x16);
            });
            return 0;
        }
        case NWP_CMD_BLE_SMP_PAIR_RESPONSE: {
            NWP_BleLinkRecord r;
            if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
            central_internal::pairing_answered(s.central);
            return 0;
        }
        case NWP_CMD_BLE_SMP_PAIR_REQUEST: {
            NWP_BleLinkRecord r;
            if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
            central_internal::security_requested(s.central);
            return 0;
        }
        case NWP_CMD_BLE_LTK_REQ_REPLY: {
            NWP_BleLtkReplyRecord r;
            if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
            BleKey key = {};
            memcpy(key.data(), r.ltk, 16);
            // The key counts only if bit 0 of reply_type is set and the record says it has one.
            // Otherwise the central is told that there is no key, and the copied bytes carry no
            // meaning.
            central_internal::ltk_answered(s.central, (r.reply_type & 1) && r.has_key, key);
            return 0;
        }
        case NWP_CMD_BLE_ADD_SERVICE: {
            uuid_t u;
            if (!take(p, &u)) return NWP_BLE_STATUS_INVALID_PARAMETER;
            BleService service;
            // The service declaration takes up one handle itself, so its first attribute can come
            // at start_handle + 1 at the earliest without overlapping it.
            service.start_handle = s.next_handle++;
            service.uuid = uuid_bytes(u);
            s.services.push_back(service);
            rsi_ble_resp_add_serv_t resp = {};
            // The handler is the position in s.services counted from 1, not a real pointer, which
            // leaves 0 free to mean no service. Services may only be appended: erasing or
            // reordering them would make handlers the host already holds point at the wrong
            // service.
            resp.serv_handler = (void *)(uintptr_t)s.services.size();
            resp.start_handle = service.start_handle;
            out->resize(sizeof(resp));
            memcpy(out->data(), &resp, sizeof(resp));
            return 0;
        }
        case NWP_CMD_BLE_ADD_ATTRIBUTE: {
            rsi_ble_req_add_att_t r;
            if (!take(p, &r) || r.data_len > RSI_BLE_MAX_ATT_VALUE) return NWP_BLE_STATUS_INVALID_PARAMETER;
            uintptr_t service = (uintptr_t)r.serv_handler;
            // Rejects handlers that were never given out before they are used as an index. With
            // two services, 1 and 2 pass while 0 and 3 fail.
            if (service == 0 || service > s.services.size() || r.handle == 0) return NWP_BLE_STATUS_INVALID_PARAMETER;
            BleAttribute a;
            a.handle = r.handle;
            a.service_start = s.services[service - 1].start_handle;
            a.type_uuid = uuid_bytes(r.att_uuid);
            a.property = r.property;
            a.config_bitmap = r.config_bitmap;
            a.value.assign(r.data, r.data + r.data_len);
            s.attributes.push_back(a);
            // Moves forward only. After an attribute at handle 15 the next service starts at 16;
            // adding one at handle 12 later leaves that unchanged.
            if (r.handle >= s.next_handle) s.next_handle = (uint16_t)(r.handle + 1);
            return 0;
        }
        case NWP_CMD_BLE_GATT_READ_RESPONSE: {
            NWP_BleValueRecord r;
            if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
            // The value follows directly behind the record, so a length of 5 needs at least
            // sizeof(r) + 5 bytes. Without this test the copy below would read past the payload.
            if (p.size() < sizeof(r) + r.length) return NWP_BLE_STATUS_INVALID_PARAMETER;
            central_internal::read_answered(s.central, Bytes(p.begin() + sizeof(r), p.begin() + sizeof(r) + r.length));
            return 0;
        }
        case NWP_CMD_BLE_GATT_WRITE_RESPONSE: {
            NWP_BleLinkRecord r;
            if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
            central_internal::write_answered(s.central);
            return 0;
        }
        case NWP_CMD_BLE_ATT_ERROR_RESPONSE: {
            NWP_BleLinkRecord r;
            if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
            central_internal::error_answered(s.central, r.a, r.b);
            return 0;
        }
        case NWP_CMD_BLE_INDICATE_CONFIRM:
            if (p.size() < 6 || !connected_to(p.data())) return NWP_BLE_STATUS_NOT_CONNECTED;
            return 0;
        case NWP_CMD_BLE_INDICATE_VALUE:
        case NWP_CMD_BLE_NOTIFY_VALUE: return send_value(code, p);
        default: return NWP_BLE_STATUS_INVALID_PARAMETER;
        }
    }

    // Edits the resolving list that peer_address_of() searches: process type 1 adds, 2 removes and
    // 3 clears. An entry is identified by address and address type together. Removing one that is
    // not there succeeds.
    uint32_t resolvlist(const std::vector<uint8_t> &p)
    {
        NWP_BleResolvlistRecord r;
        if (!take(p, &r)) return NWP_BLE_STATUS_INVALID_PARAMETER;
        BleAddr addr = addr_of(r.peer_addr);
        auto same = [&](const BleResolvEntry &e) { return e.addr == addr && e.addr_type == r.peer_addr_type; };
        switch (r.process_type) {
        case 1: {
            // Dropping the old entry before the size test lets a peer get new keys even when the
            // list is full: 8 entries become 7, then 8 again. A ninth different peer is refused.
            std::erase_if(s.resolving_list, same);
            if (s.resolving_list.size() >= kResolvingListSize) return NWP_BLE_STATUS_INVALID_PARAMETER;
            BleResolvEntry e;
            e.addr_type = r.peer_addr_type;
            e.addr = addr;
            memcpy(e.peer_irk.data(), r.peer_irk, 16);
            memcpy(e.local_irk.data(), r.local_irk, 16);
            s.resolving_list.push_back(e);
            return 0;
        }
        case 2: std::erase_if(s.resolving_list, same); return 0;
        case 3: s.resolving_list.clear(); return 0;
        default: return NWP_BLE_STATUS_INVALID_PARAMETER;
        }
    }

    // Serves both notifications and indications. An indication is limited by the single
    // outstanding flag and uses no buffer; a notification takes a buffer that a scheduled callback
    // gives back.
    uint32_t send_value(uint32_t code, const std::vector<uint8_t> &p)
    {
        NWP_BleValueRecord r;
        if (!take(p, &r) || !connected_to(r.addr)) return NWP_BLE_STATUS_NOT_CONNECTED;
        if (p.size() < sizeof(r) + r.length) return NWP_BLE_STATUS_INVALID_PARAMETER;
        Bytes value(p.begin() + sizeof(r), p.begin() + sizeof(r) + r.length);
        int c = s.central;
        if (code == NWP_CMD_BLE_INDICATE_VALUE) {
            if (s.indication_outstanding) return NWP_BLE_STATUS_BUSY;
            // Set before the central is told, so that an answer given within that call finds the
            // indication already outstanding and is not overwritten afterwards.
            s.indication_outstanding = true;
            central_internal::indicated(c, r.handle, value);
            return 0;
        }
        if (s.notify_free == 0) {
            // Remembers that the host was turned away. The next buffer to come free then raises
            // one more-data event, however many notifications were refused in between.
            s.more_data_owed = true;
            return NWP_BLE_STATUS_BUFFERS_FULL;
        }
        s.notify_free--;
        central_internal::notified(c, r.handle, value);
        /* Sent at the next connection event: interval units of 1.25 ms. */
        uint64_t sent_in_ns = (uint64_t)s.interval * 1250000u;
        // With the interval of 36 set in connect(), the buffer returns after 36 * 1.25 = 45 ms. An
        // interval of 0 falls back to 1 ms. Each notification schedules its own return.
        vchip::schedule_in(vchip::ns_to_cycles(sent_in_ns ? sent_in_ns : 1000000u), [this, c] {
            // A link that has ended or passed to another central must not get this buffer back, as
            // connect() has already refilled the count for the new link.
            if (s.central != c) return;
            if (s.notify_free < s.notify_buffers) s.notify_free++;
            if (s.more_data_owed) {
                s.more_data_owed = false;
                rsi_ble_event_le_dev_buf_ind_t e = {};
                memcpy(e.remote_dev_bd_addr, s.peer.data(), 6);
                // Read after the increment, so the event reports the buffer that has just come
                // free.
                e.avail_buf_cnt = s.notify_free;
                ble_internal::raise(NWP_BLE_CB_MORE_DATA_REQUEST, 0, &e, sizeof(e), 0);
            }
        });
        return 0;
    }

    BleControllerState s;
    std::vector<BleCall> calls;
    uint64_t boot_cycle = 0;
};

BlePart g_ble;

} // namespace

Part &ble_part() { return g_ble; }

// Gives the live state, not a snapshot: values seen through the reference change as calls are
// served, and power_on() resets them.
const BleControllerState &ble_controller() { return g_ble.s; }
void ble_set_public_address(const BleAddr &addr) { g_public_address = addr; }
const std::vector<BleCall> &ble_calls() { return g_ble.calls; }
// Copies just the codes, in call order, so the result stays valid when a later power_on() clears
// the log.
std::vector<uint32_t> ble_call_codes()
{
    std::vector<uint32_t> codes;
    for (const BleCall &c : g_ble.calls) codes.push_back(c.code);
    return codes;
}

// Raises the event at once without touching the controller state. Injecting a disconnect event,
// for example, leaves s.central set; link_closed() is the way to really end the link.
void ble_inject_event(uint8_t callback, uint32_t status, const Bytes &record)
{
    ble_internal::raise(callback, status, record.data(), record.size(), 0);
}

namespace ble_internal {

BleControllerState &state() { return g_ble.s; }

// Builds the event as a header followed by the record. With a delay of 0 the processor gets it
// before this function returns, so callers finish their state changes first.
void raise(uint8_t callback, uint32_t status, const void *record, size_t len, uint32_t delay_ms)
{
    Bytes payload(sizeof(NWP_BleEventHeader) + len);
    payload[0] = callback;
    // An empty record may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (len) memcpy(payload.data() + sizeof(NWP_BleEventHeader), record, len);
    // The lambda holds its own copy of the payload. Callers pass records from their stack, which
    // are gone by the time a delayed event fires.
    auto fire = [payload, status] { processor().raise_event(NWP_EVT_BLE, status, payload.data(), payload.size()); };
    if (delay_ms == 0) {
        fire();
    } else {
        vchip::schedule_in(vchip::ms_to_cycles(delay_ms), fire);
    }
}

// Gives the address under which the host sees the central. A private address turns into the
// identity only if resolution is enabled and an entry matches both identity and IRK; an entry with
// an old IRK leaves the private address visible.
BleAddr peer_address_of(int c)
{
    const CentralConfig &cfg = central_config(c);
    bool use_rpa = cfg.rpa != BleAddr {};
    if (!use_rpa) return cfg.identity;
    BleControllerState &s = g_ble.s;
    if (s.resolution_enabled) {
        for (const BleResolvEntry &e : s.resolving_list) {
            if (e.addr == cfg.identity && e.peer_irk == cfg.irk) return cfg.identity;
        }
    }
    return cfg.rpa;
}

bool advertising_to(int c)
{
    BleControllerState &s = g_ble.s;
    if (!processor_booted() || !s.advertising || s.central >= 0) return false;
    // Policies 0 and 1 let any central connect; only 2 and 3 go on to the accept list.
    if (s.filter_policy < 2) return true;
    const CentralConfig &cfg = central_config(c);
    /* Only an accept-listed identity, seen as itself: a private address
     * counts once it resolves to that identity. */
    if (peer_address_of(c) != cfg.identity) return false;
    for (const auto &[addr, type] : s.accept_list) {
        // The address type must match as well: the right address listed with the wrong type does
        // not let the central in.
        if (addr == cfg.identity && type == cfg.identity_type) return true;
    }
    return false;
}

// Opens the link without asking whether it is allowed, so call it only after advertising_to(c)
// returned true. It resets the per-link state before raising the connection event, so a host
// reacting to that event meets the new link and nothing left from the last one.
void connect(int c)
{
    BleControllerState &s = g_ble.s;
    const CentralConfig &cfg = central_config(c);
    s.advertising = false;
    s.central = c;
    s.peer = peer_address_of(c);
    // In units of 1.25 ms this is 45 ms, which also sets how long a notification buffer stays in
    // use.
    s.interval = 36;
    s.latency = 0;
    s.timeout = 400;
    // The ATT default, which holds for a new link until a larger MTU is exchanged.
    s.mtu = 23;
    s.tx_phy = s.rx_phy = 1;
    s.encrypted = false;
    s.notify_free = s.notify_buffers;
    s.more_data_owed = false;
    s.indication_outstanding = false;
    rsi_ble_event_enhance_conn_status_t e = {};
    // An address that did not resolve is reported as type 1, random. A resolved or public one
    // carries the type of the identity.
    e.dev_addr_type = s.peer == cfg.identity ? cfg.identity_type : 1;
    memcpy(e.dev_addr, s.peer.data(), 6);
    if (s.peer != cfg.identity) memcpy(e.peer_resolvlable_addr, cfg.rpa.data(), 6);
    e.role = 1; /* peripheral */
    e.conn_interval = s.interval;
    e.conn_latency = s.latency;
    e.supervision_timeout = s.timeout;
    raise(NWP_BLE_CB_ENHANCE_CONNECT, 0, &e, sizeof(e), 0);
    rsi_ble_event_remote_features_t f = {};
    memcpy(f.remote_dev_addr, s.peer.data(), 6);
    // Feature bits as in the Bluetooth standard: bit 0 is encryption, bit 5 the data length
    // extension, bit 8 the 2M PHY. A central with both extras reports 0x21 and 0x01.
    f.remote_features[0] = 0x01 | (cfg.dle ? 0x20 : 0);
    f.remote_features[1] = cfg.le_2m ? 0x01 : 0;
    // The 5 ms delay puts this event after the connection event, so the host already knows the
    // link it belongs to.
    raise(NWP_BLE_CB_REMOTE_FEATURES, 0, &f, sizeof(f), 5);
}

// Ends the link for both sides, whoever asked for it. Without a link it does nothing, so a second
// call raises no second event. Advertising stays off until the host starts it again.
void link_closed(uint8_t reason)
{
    BleControllerState &s = g_ble.s;
    if (s.central < 0) return;
    int c = s.central;
    rsi_ble_event_disconnect_t e = {};
    memcpy(e.dev_addr, s.peer.data(), 6);
    e.dev_type = central_config(c).identity_type;
    // The index was saved in c and the event record filled before this point. Clearing it before
    // the central is told means that a nested call returns at the test above.
    s.central = -1;
    s.encrypted = false;
    s.indication_outstanding = false;
    s.more_data_owed = false;
    central_internal::disconnected(c, reason);
    raise(NWP_BLE_CB_DISCONNECT, reason, &e, sizeof(e), 0);
}

// Returns null for an unknown handle; if a handle was added twice, the first one is found. The
// pointer goes into the attribute vector, so do not keep it across an added attribute or a
// power_on().
const BleAttribute *attribute(uint16_t handle)
{
    for (const BleAttribute &a : g_ble.s.attributes) {
        if (a.handle == handle) return &a;
    }
    return nullptr;
}

} // namespace ble_internal
} // namespace vnwp
