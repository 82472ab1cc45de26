#pragma once
/* What the files of the network processor model share: its parts, the
 * Wi-Fi part's entries for the host interface, and the LAN's for the Wi-Fi
 * part. */
#include <string>
#include <vector>

#include "vnwp.h"

namespace vnwp {

/* Every part, in the order commands are offered to them. */
std::vector<Part *> &parts();
bool processor_booted();
WorldConfig &world_mut();
/* A scenario file's text; false with `error` set when it cannot be read. */
bool read_text_file(const std::string &path, std::string *text, std::string *error);

/* ---- the Wi-Fi part (vnwp_wifi.cc) ---- */
Part &wifi_part();
/* A frame the host sent: NWP_TX_* verdict. */
uint32_t wifi_send_frame(const Frame &frame);
void wifi_world_changed();
void wifi_clear_failures();
/* A frame from the LAN for the station, put on the air. */
void wifi_frame_to_station(const Frame &frame);
bool wifi_associated();

/* ---- the power part (vnwp_power.cc) ---- */
Part &power_part();
/* ---- the processor's facts about itself (vnwp_info.cc) ---- */
Part &info_part();
/* ---- the BLE controller (vnwp_ble.cc) ---- */
Part &ble_part();

/* ---- the LAN (vnwp_lan.cc) ---- */
void lan_power_on();
/* A frame of the station that crossed the air to the LAN. */
void lan_from_station(const Frame &frame);
/* The station has just associated. */
void lan_station_associated();

/* ---- the crypto engine (vnwp_crypto.cc) and the common flash
 * (vnwp_flash.cc) ---- */
Part &crypto_part();
Part &common_flash_part();
/* Their injected faults and settings back to none (clear_failures). */
void crypto_clear_failures();
void common_flash_clear_failures();

} // namespace vnwp
