/*
 * Channel Matter's receive side, on the link's receive thread. Every frame
 * passes the channel's check first: a frame of the wrong size, a type the
 * other side does not send or a declaration longer than its field is
 * logged and dropped. What touches the Matter stack is posted to the event
 * loop, except the pairing codes, which are made here under the stack lock.
 */
#include <string.h>

#include "VLMDeviceAttestationCredsProvider.h"
#include "VLMDeviceInstanceInfoProvider.h"
#include "app-common/zap-generated/attributes/Accessors.h"
#include "app/clusters/on-off-server/on-off-server.h"
#include "app/server/OnboardingCodesUtil.h"
#include "core/log.h"
#include "matter_srv_i.h"
#include "platform/PlatformManager.h"

using namespace chip;
using namespace chip::DeviceLayer;
using namespace chip::app::Clusters;

namespace {

constexpr EndpointId kLightEndpoint = 1;

void matter_switch_state_work(intptr_t on)
{
    (void)OnOffServer::Instance().setOnOffValue(kLightEndpoint, on ? OnOff::Commands::On::Id : OnOff::Commands::Off::Id,
                                                false);
}

void matter_startup_mode_work(intptr_t mode)
{
    if (mode < MatterSwitchStartupModeLast)
        (void)OnOff::Attributes::StartUpOnOff::Set(kLightEndpoint, (OnOff::StartUpOnOffEnum)mode);
    else
        (void)OnOff::Attributes::StartUpOnOff::SetNull(kLightEndpoint);
}

void matter_open_window_work(intptr_t)
{
    CHIP_ERROR err = Server::GetInstance().GetCommissioningWindowManager().OpenBasicCommissioningWindow(
        System::Clock::Seconds32(MATTER_COMMISSIONING_WINDOW_S), CommissioningWindowAdvertisement::kAllSupported);
    if (err != CHIP_NO_ERROR)
        VETU_LOG_W(MATTER_SRV_TAG, "Commissioning window not opened: 0x%" CHIP_ERROR_FORMAT, err.Format());
}

void matter_handle_initialization(MatterSrv *srv, const MatterIntercomInitializationFrame &init)
{
    /* The attestation provider keeps the first declaration for the boot and
     * stops the system on a second one. */
    if (srv->m_initialization_taken) {
        VETU_LOG_W(MATTER_SRV_TAG, "Initialization frame refused: already initialized");
        return;
    }
    srv->m_initialization_taken = true;
    Credentials::VLM::GetDeviceAttestationCredentialsProvider().SetCertificationDeclaration(init.cd.data,
                                                                                            init.cd.length);
    (void)VLM::GetDeviceInstanceInfoProvider().SetHardwareVersion(init.hardware_version_num, init.hardware_version_str);
    vetu_semaphore_release(srv->m_initialization_received);
}

/* Both codes are made even when the first fails; the frame goes out either
 * way, with `success` telling whether both were made. */
void matter_send_pairing_codes(MatterSrv *srv)
{
    MatterIntercomFrame &frame = srv->m_pairing_codes;
    memset(&frame, 0, sizeof(frame));
    frame.type = MatterIntercomFrameTypePairingCodes;
    PlatformMgr().LockChipStack();
    MutableCharSpan qr(frame.pairing_codes.qr_code, sizeof(frame.pairing_codes.qr_code));
    MutableCharSpan manual(frame.pairing_codes.manual_code, sizeof(frame.pairing_codes.manual_code));
    bool qr_ok = GetQRCode(qr, (RendezvousInformationFlags)RendezvousInformationFlag::kOnNetwork) == CHIP_NO_ERROR;
    bool manual_ok = GetManualPairingCode(manual, (RendezvousInformationFlags)RendezvousInformationFlag::kOnNetwork) ==
        CHIP_NO_ERROR;
    /* Whatever a failed generator left stays terminated in its field. */
    frame.pairing_codes.qr_code[sizeof(frame.pairing_codes.qr_code) - 1] = '\0';
    frame.pairing_codes.manual_code[sizeof(frame.pairing_codes.manual_code) - 1] = '\0';
    /* Only a generated code has a length the hyphenation takes. */
    if (manual_ok)
        matter_hyphenate_manual_code(frame.pairing_codes.manual_code, sizeof(frame.pairing_codes.manual_code));
    frame.pairing_codes.success = qr_ok && manual_ok;
    if (!frame.pairing_codes.success) VETU_LOG_E(MATTER_SRV_TAG, "Pairing codes not generated");
    matter_send_frame(srv, &frame);
    PlatformMgr().UnlockChipStack();
}

} // namespace

void matter_handle_frame(const void *data, size_t data_size, void *context)
{
    MatterSrv *srv = (MatterSrv *)context;
    MatterIntercomFrame &frame = srv->m_rx_frame;
    MatterDecodeResult result = matter_decode_frame(data, data_size, &frame);
    if (result == MatterDecodeWrongSize) {
        VETU_LOG_W(MATTER_SRV_TAG, "Frame dropped: %u bytes", (unsigned)data_size);
        return;
    }
    if (result == MatterDecodeBadType) {
        uint8_t type = ((const uint8_t *)data)[0];
        VETU_LOG_W(MATTER_SRV_TAG, "Frame dropped: type %u (%s) is not taken", (unsigned)type,
                   matter_frame_type_name(type));
        return;
    }
    if (result == MatterDecodeBadLength) {
        VETU_LOG_W(MATTER_SRV_TAG, "Initialization frame dropped: declaration longer than %u bytes",
                   (unsigned)MATTER_CD_MAX);
        return;
    }
    VETU_LOG_D(MATTER_SRV_TAG, "%s frame", matter_frame_type_name(frame.type));
    switch (frame.type) {
    case MatterIntercomFrameTypeInitialization: matter_handle_initialization(srv, frame.initialization); break;
    case MatterIntercomFrameTypeSwitchState:
        (void)PlatformMgr().ScheduleWork(matter_switch_state_work, frame.switch_state.state == MatterSwitchStateOn);
        break;
    case MatterIntercomFrameTypeSwitchStartupMode:
        (void)PlatformMgr().ScheduleWork(matter_startup_mode_work, frame.startup_mode.mode);
        break;
    case MatterIntercomFrameTypeReset: Server::GetInstance().ScheduleFactoryReset(); break;
    case MatterIntercomFrameTypeCommission:
        (void)PlatformMgr().ScheduleWork(matter_open_window_work, 0);
        matter_send_pairing_codes(srv);
        break;
    default: break;
    }
}
