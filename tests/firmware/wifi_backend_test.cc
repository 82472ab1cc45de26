/* The Wi-Fi backend's conversions between WifiControl records and the
 * SDK's values, the bounded copies of names that may lack a terminator,
 * and the access-point hooks, on the core runtime alone. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "firmware_test.h"
#include "sl_net.h"
#include "sl_si91x_sdk.h"
#include "wifi_backend_util.h"

using fwtest::run_body;

/* Every SDK status the backend distinguishes, and neighbours of them. */
TEST(WifiBackendUtil, DecodesSdkStatuses)
{
    struct Case {
        sl_status_t status;
        WifiStatus expected;
    };
    const Case cases[] = {
        {0x0, WifiStatusOk},
        {0x10002, WifiStatusScanNotPossible},
        {0x10003, WifiStatusAccessPointNotFound},
        {0x10008, WifiStatusAuthenticationFailed},
        {0x10028, WifiStatusAuthenticationFailed},
        {0x1, WifiStatusError},
        {0x5, WifiStatusError},
        {0x7, WifiStatusError},
        {0x10001, WifiStatusError},
        {0x10004, WifiStatusError},
        {0x20002, WifiStatusError},
        {0xFFFFFFFF, WifiStatusError},
    };
    std::vector<WifiStatus> got;
    run_body([&] {
        for (const Case &c : cases) got.push_back(wifi_decode_sl_status(c.status));
    });
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(got[i], cases[i].expected) << std::hex << cases[i].status;
}

/* Both directions of the security modes, the credential each needs, and
 * SDK values outside the table. */
TEST(WifiBackendUtil, ConvertsSecurityModes)
{
    struct Encoded {
        WifiSecurityMode mode;
        sl_wifi_security_t security;
        sl_net_credential_id_t credential;
    };
    const Encoded encoded[] = {
        {WifiSecurityModeOpen, SL_WIFI_OPEN, 0},
        {WifiSecurityModeWpa, SL_WIFI_WPA, 1},
        {WifiSecurityModeWpa2, SL_WIFI_WPA2, 1},
        {WifiSecurityModeWep, SL_WIFI_WEP, 1},
        {WifiSecurityModeWpaWpa2Mixed, SL_WIFI_WPA_WPA2_MIXED, 1},
        {WifiSecurityModeWpa3, SL_WIFI_WPA3, 1},
        {WifiSecurityModeWpa3Transition, SL_WIFI_WPA3_TRANSITION, 1},
        {WifiSecurityModeUnsupported, SL_WIFI_OPEN, 1},
    };
    const WifiSecurityMode decoded[] = {
        WifiSecurityModeOpen,           WifiSecurityModeWpa,         WifiSecurityModeWpa2,         WifiSecurityModeWep,
        WifiSecurityModeUnsupported,    WifiSecurityModeUnsupported, WifiSecurityModeWpaWpa2Mixed, WifiSecurityModeWpa3,
        WifiSecurityModeWpa3Transition, WifiSecurityModeUnsupported, WifiSecurityModeUnsupported,
    };
    std::vector<sl_wifi_security_t> security;
    std::vector<sl_net_credential_id_t> credential;
    std::vector<WifiSecurityMode> back, outside;
    run_body([&] {
        for (const Encoded &e : encoded) {
            security.push_back(wifi_encode_security_mode(e.mode));
            credential.push_back(wifi_get_credential_id(e.mode));
        }
        for (uint16_t v = 0; v <= 10; v++) back.push_back(wifi_decode_security_mode((sl_wifi_security_t)v));
        for (uint16_t v : {11, 12, 0x100, 0xFFFF}) outside.push_back(wifi_decode_security_mode((sl_wifi_security_t)v));
    });
    for (size_t i = 0; i < std::size(encoded); i++) {
        EXPECT_EQ(security.at(i), encoded[i].security) << i;
        EXPECT_EQ(credential.at(i), encoded[i].credential) << i;
    }
    for (size_t v = 0; v <= 10; v++) EXPECT_EQ(back.at(v), decoded[v]) << v;
    for (WifiSecurityMode m : outside) EXPECT_EQ(m, WifiSecurityModeUnsupported);
}

TEST(WifiBackendUtil, EncodingAModeOutsideTheTableIsACheckFailure)
{
    fwtest::boot_core([] { wifi_encode_security_mode(WifiSecurityModeMax); });
    fwtest::expect_crash("Invalid WifiSecurityMode");
}

/* Names are read only within their fields: an SSID field of 34 bytes
 * without a terminator gives 32 characters to the SDK, a scan result's
 * unterminated 34-byte name 33 characters and a terminator to the other
 * side; shorter names stop at their terminator and the rest is zero. */
TEST(WifiBackendUtil, NamesAreReadOnlyWithinTheirFields)
{
    struct Seen {
        sl_wifi_ssid_t full, short_one;
        char copied_full[WIFI_SSID_FIELD_SIZE + 2], copied_short[WIFI_SSID_FIELD_SIZE];
    } seen;
    memset(&seen, 0x7F, sizeof(seen));
    run_body([&] {
        /* The fields sit in bigger buffers whose bytes after the field are
         * not zero, so that a read past the field would show. */
        char field[WIFI_SSID_FIELD_SIZE + 8];
        memset(field, 'N', sizeof(field));
        wifi_encode_ssid(&seen.full, field);
        char short_field[WIFI_SSID_FIELD_SIZE];
        memset(short_field, 'Q', sizeof(short_field));
        memcpy(short_field, "Home\0junk", 9);
        wifi_encode_ssid(&seen.short_one, short_field);

        uint8_t result[34 + 8];
        memset(result, 'R', sizeof(result));
        seen.copied_full[WIFI_SSID_FIELD_SIZE] = '#';
        wifi_copy_ssid(seen.copied_full, result, 34);
        wifi_copy_ssid(seen.copied_short, "Cafe\0xyz", 8);
    });
    EXPECT_EQ(seen.full.length, 32);
    EXPECT_EQ(std::string((const char *)seen.full.value, 32), std::string(32, 'N'));
    EXPECT_EQ(seen.short_one.length, 4);
    EXPECT_EQ(std::string((const char *)seen.short_one.value, 4), "Home");
    for (size_t i = 4; i < sizeof(seen.short_one.value); i++) EXPECT_EQ(seen.short_one.value[i], 0) << i;
    EXPECT_EQ(std::string(seen.copied_full), std::string(33, 'R'));
    EXPECT_EQ(seen.copied_full[WIFI_SSID_FIELD_SIZE], '#') << "nothing written past the field";
    EXPECT_EQ(std::string(seen.copied_short), "Cafe");
    for (size_t i = 4; i < WIFI_SSID_FIELD_SIZE; i++) EXPECT_EQ(seen.copied_short[i], 0) << i;
}

/* There is no access-point mode: its hooks answer the SDK's not-supported
 * status. */
TEST(WifiBackendNet, AccessPointHooksAreNotSupported)
{
    sl_status_t init = 0, up = 0, down = 0;
    run_body([&] {
        init = sl_net_wifi_ap_init(SL_NET_WIFI_AP_INTERFACE, nullptr, nullptr, nullptr);
        up = sl_net_wifi_ap_up(SL_NET_WIFI_AP_INTERFACE, SL_NET_PROFILE_ID_0);
        down = sl_net_wifi_ap_down(SL_NET_WIFI_AP_INTERFACE);
    });
    EXPECT_EQ(init, 0xFu);
    EXPECT_EQ(up, 0xFu);
    EXPECT_EQ(down, 0xFu);
}
