/*
 * The Matter service's life: the thread entry, the stack's start-up, the
 * wait for the other side's Initialization, the server's start and the
 * frames this side sends.
 *
 * The service thread is the Matter event loop's thread. It holds the stack
 * lock through the server's start and the start-up frames, but not while
 * it waits for the Initialization frame, which the receive thread takes
 * over without the lock.
 */
#include "matter_srv.h"

#include <new>
#include <stdlib.h>
#include <string.h>

#include "DeviceInfoProviderImpl.h"
#include "VLMCommissionableDataProvider.h"
#include "VLMDeviceAttestationCredsProvider.h"
#include "VLMDeviceInstanceInfoProvider.h"
#include "app/clusters/on-off-server/on-off-server.h"
#include "core/check.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/memmgr.h"
#include "core/record.h"
#include "core/thread.h"
#include "lib/support/CHIPMem.h"
#include "matter_srv_i.h"
#include "platform/PlatformManager.h"

using namespace chip;
using namespace chip::DeviceLayer;

MatterSrv *matter_global_srv = nullptr;

namespace {
constexpr EndpointId kLightEndpoint = 1;
}

MatterSrv::MatterSrv()
    : m_identify(kLightEndpoint, matter_start_blinking, matter_stop_blinking,
                 app::Clusters::Identify::IdentifyTypeEnum::kVisibleIndicator, nullptr,
                 app::Clusters::Identify::EffectIdentifierEnum::kBlink,
                 app::Clusters::Identify::EffectVariantEnum::kDefault)
{
    m_status_lights = (StatusLights *)vetu_record_open(RECORD_STATUS_LIGHTS);
    m_initialization_received = vetu_semaphore_alloc(1, 0);
}

bool MatterSrv::init()
{
    CHIP_ERROR err = Platform::MemoryInit(nullptr, 0);
    if (err == CHIP_NO_ERROR) err = PlatformMgr().InitChipStack();
    if (err != CHIP_NO_ERROR) {
        VETU_LOG_E(MATTER_SRV_TAG, "Early initialization failed: 0x%" CHIP_ERROR_FORMAT, err.Format());
        return false;
    }
    return true;
}

void MatterSrv::init_internal()
{
    m_intercom = (Intercom *)vetu_record_open(INTERCOM_RECORD);
    m_intercom_ch = intercom_channel_open(m_intercom, IntercomChannelIdMatter, matter_handle_frame, this);

    /* The wait for the other side is made without the stack lock: the
     * Wi-Fi service's state changes and the key-value store's cleanup take
     * it, and so does a Commission frame on the link's receive thread. */
    CHIP_ERROR err = CHIP_NO_ERROR;
    if (vetu_semaphore_acquire(m_initialization_received, vetu_ms_to_ticks(MATTER_INITIALIZATION_WAIT_MS)) !=
        VetuStatusOk)
        err = CHIP_ERROR_TIMEOUT;
    PlatformMgr().LockChipStack();
    if (err == CHIP_NO_ERROR) {
        SetDeviceInfoProvider(&VLM::GetDeviceInfoProvider());
        SetDeviceInstanceInfoProvider(&VLM::GetDeviceInstanceInfoProvider());
        SetCommissionableDataProvider(VLM::GetCommissionableDataProvider());
        Credentials::SetDeviceAttestationCredentialsProvider(
            &Credentials::VLM::GetDeviceAttestationCredentialsProvider());
        err = m_server_init_params.InitializeStaticResourcesBeforeServerInit();
    }
    if (err == CHIP_NO_ERROR) err = Server::GetInstance().Init(m_server_init_params);
    if (err != CHIP_NO_ERROR) {
        PlatformMgr().UnlockChipStack();
        VETU_LOG_E(MATTER_SRV_TAG, "Initialization failed: 0x%" CHIP_ERROR_FORMAT, err.Format());
        return;
    }
    VLM::GetDeviceInfoProvider().SetStorageDelegate(&Server::GetInstance().GetPersistentStorage());
    PlatformMgr().AddEventHandler(matter_device_event, (intptr_t)this);
    Server::GetInstance().GetFabricTable().AddFabricDelegate(&m_fabric_delegate);

    matter_send_current_state(this);
    matter_send_fabric_count_update(this);
    MatterIntercomFrame ready;
    memset(&ready, 0, sizeof(ready));
    ready.type = MatterIntercomFrameTypeBackendReady;
    matter_send_frame(this, &ready);
    PlatformMgr().UnlockChipStack();
}

void MatterSrv::run()
{
    init_internal();
    /* With or without a server: the channel stays open and its work runs
     * here. */
    PlatformMgr().RunEventLoop();
}

void MatterSrv::deinit()
{
    PlatformMgr().Shutdown();
    for (;;) vetu_thread_suspend(vetu_thread_get_current_id());
}

/* ---- what this side sends ---- */

/*
 * Every send is made with the stack lock held. It waits for the link as
 * long as the link works; once the link has failed (for good, in this
 * boot) the frame is dropped: a sender waiting for ever would keep the
 * stack lock for ever, and every other user of the Matter stack with it.
 * The frame fits one link frame, so it goes whole or not at all.
 */
void matter_send_frame(MatterSrv *srv, const MatterIntercomFrame *frame)
{
    vetu_check(srv && srv->m_intercom_ch);
    while (!srv->m_link_lost) {
        size_t sent = intercom_tx(srv->m_intercom_ch, frame, sizeof(*frame), MATTER_SEND_SLICE_MS);
        if (sent == sizeof(*frame)) return;
        vetu_check(sent == 0);
        IntercomStatus status = IntercomStatusUnknown;
        vetu_state_get(intercom_get_state(srv->m_intercom), &status);
        if (status != IntercomStatusOk && status != IntercomStatusUnknown) {
            srv->m_link_lost = true;
            VETU_LOG_E(MATTER_SRV_TAG, "The link is down: frames to the other side are dropped");
        }
    }
}

void matter_send_state_update(MatterSrv *srv, bool on)
{
    MatterIntercomFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.type = MatterIntercomFrameTypeSwitchState;
    frame.switch_state.state = on ? MatterSwitchStateOn : MatterSwitchStateOff;
    matter_send_frame(srv, &frame);
}

void matter_send_current_state(MatterSrv *srv)
{
    bool on = false;
    if (OnOffServer::Instance().getOnOffValue(kLightEndpoint, &on) == Protocols::InteractionModel::Status::Success)
        matter_send_state_update(srv, on);
}

void matter_send_fabric_count_update(MatterSrv *srv)
{
    MatterIntercomFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.type = MatterIntercomFrameTypeFabricCountUpdate;
    frame.fabric_count_update.fabric_count = Server::GetInstance().GetFabricTable().FabricCount();
    matter_send_frame(srv, &frame);
}

void matter_send_commission_status(MatterSrv *srv, MatterCommissioningStatus status)
{
    MatterIntercomFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.type = MatterIntercomFrameTypeCommissionStatus;
    frame.commission_status.status = status;
    matter_send_frame(srv, &frame);
}

extern "C" int32_t matter_srv(void *arg)
{
    (void)arg;
    void *memory = malloc(sizeof(MatterSrv));
    vetu_check(memory);
    MatterSrv *srv = new (memory) MatterSrv();
    matter_global_srv = srv;
    if (srv->init()) srv->run();
    srv->deinit();
    return 0;
}
