/*
 * What the Matter stack tells the service, on the Matter thread with the
 * stack lock held: device events, attribute changes, the removal of a
 * fabric and Identify's start and stop.
 */
#include <string.h>

#include "app/util/attribute-change.h"
#include "core/check.h"
#include "core/log.h"
#include "matter_srv_i.h"
#include "platform/PlatformManager.h"

using namespace chip;
using namespace chip::DeviceLayer;

namespace {

constexpr ClusterId kOnOffCluster = 0x0006;
constexpr AttributeId kOnOffAttribute = 0x0000;
constexpr uint8_t kSessionTypePase = 1;

/* Identify's colour: orange. */
constexpr Color kIdentifyColor = {.b = 0x00, .g = 0xAA, .r = 0xFF, .a = 0xFF};

} // namespace

void matter_restart_dnssd()
{
    ChipDeviceEvent event;
    memset(&event, 0, sizeof(event));
    event.Type = DeviceEventType::kDnssdRestartNeeded;
    PlatformMgr().PostEventOrDie(&event);
}

void matter_device_event(const ChipDeviceEvent *event, intptr_t arg)
{
    MatterSrv *srv = (MatterSrv *)arg;
    switch (event->Type) {
    case DeviceEventType::kSecureSessionEstablished:
        if (event->SecureSessionEstablished.SessionType != kSessionTypePase) break;
        VETU_LOG_D(MATTER_SRV_TAG, "PASE established");
        matter_send_commission_status(srv, MatterCommissioningStatusStarted);
        break;
    case DeviceEventType::kFailSafeTimerExpired:
        VETU_LOG_I(MATTER_SRV_TAG, "Fail-safe expired");
        matter_send_commission_status(srv, MatterCommissioningStatusFailed);
        break;
    case DeviceEventType::kCommissioningComplete:
        VETU_LOG_I(MATTER_SRV_TAG, "Commissioning complete");
        matter_restart_dnssd();
        matter_send_commission_status(srv, MatterCommissioningStatusComplete);
        matter_send_fabric_count_update(srv);
        break;
    default: break;
    }
}

void VlmFabricTableDelegate::OnFabricRemoved(const FabricTable &fabricTable, FabricIndex fabricIndex)
{
    (void)fabricTable;
    (void)fabricIndex;
    matter_restart_dnssd();
    matter_send_fabric_count_update(matter_global_srv);
}

void MatterPostAttributeChangeCallback(const app::ConcreteAttributePath &attributePath, uint8_t type, uint16_t size,
                                       uint8_t *value)
{
    (void)type;
    MatterSrv *srv = matter_global_srv;
    if (srv == nullptr || srv->m_intercom_ch == nullptr) return;
    if (attributePath.mClusterId != kOnOffCluster || attributePath.mAttributeId != kOnOffAttribute) return;
    if (value == nullptr || size == 0) return;
    matter_send_state_update(srv, value[0] != 0);
}

void matter_start_blinking(Identify *identify)
{
    vetu_check(identify);
    status_lights_run_preset(matter_global_srv->m_status_lights, StatusLightsPresetBlink, kIdentifyColor);
}

void matter_stop_blinking(Identify *identify)
{
    vetu_check(identify);
    status_lights_run_preset(matter_global_srv->m_status_lights, StatusLightsPresetOff, kIdentifyColor);
}
