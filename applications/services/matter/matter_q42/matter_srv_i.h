#pragma once
/*
 * The Matter service's object and the operations its parts share. The
 * service thread is the Matter event loop's thread; the channel's receive
 * callback runs on the link's receive thread.
 */
#include <stddef.h>

#include "app/clusters/identify-server/identify-server.h"
#include "app/server/Server.h"
#include "core/semaphore.h"
#include "credentials/FabricTable.h"
#include "intercom.h"
#include "matter_common.h"
#include "platform/CHIPDeviceEvent.h"
#include "status_lights.h"

#define MATTER_SRV_TAG "MatterSrv"
/* How long the service waits for the other side's Initialization. */
#define MATTER_INITIALIZATION_WAIT_MS 5000
/* The commissioning window a Commission frame opens, in seconds. */
#define MATTER_COMMISSIONING_WINDOW_S 900
/* A send waits for the link in slices of this many ms, looking at the
 * link's status between them. */
#define MATTER_SEND_SLICE_MS 1000

/* Tells the other side how many fabrics remain once one is removed. */
class VlmFabricTableDelegate : public chip::FabricTable::Delegate {
public:
    void OnFabricRemoved(const chip::FabricTable &fabricTable, chip::FabricIndex fabricIndex) override;
};

class MatterSrv {
public:
    MatterSrv();
    bool init();
    void run();
    void deinit();

    Intercom *m_intercom = nullptr;
    IntercomChannel *m_intercom_ch = nullptr;
    StatusLights *m_status_lights;
    VetuSemaphore *m_initialization_received;
    chip::CommonCaseDeviceServerInitParams m_server_init_params;
    VlmFabricTableDelegate m_fabric_delegate;
    Identify m_identify;
    /* Set by the receive thread once an Initialization frame was taken:
     * the declaration and hardware version are taken once per start. */
    bool m_initialization_taken = false;
    /* Set once a send found the link failed (for the rest of the boot). */
    bool m_link_lost = false;
    /* The receive thread's frames, here rather than on its small stack:
     * the frame taken over and the pairing codes it answers with. */
    MatterIntercomFrame m_rx_frame;
    MatterIntercomFrame m_pairing_codes;

private:
    void init_internal();
};

extern MatterSrv *matter_global_srv;

void matter_send_frame(MatterSrv *srv, const MatterIntercomFrame *frame);
void matter_send_state_update(MatterSrv *srv, bool on);
void matter_send_current_state(MatterSrv *srv);
void matter_send_fabric_count_update(MatterSrv *srv);
void matter_send_commission_status(MatterSrv *srv, MatterCommissioningStatus status);
void matter_restart_dnssd();

/* The channel's receive callback; `context` is the MatterSrv. */
void matter_handle_frame(const void *data, size_t data_size, void *context);
/* The application's event handler; `arg` is the MatterSrv. */
void matter_device_event(const chip::DeviceLayer::ChipDeviceEvent *event, intptr_t arg);

void matter_start_blinking(Identify *identify);
void matter_stop_blinking(Identify *identify);
