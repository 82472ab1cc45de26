#pragma once
/*
 * The shell over the host link: channel Cli carries one message per frame,
 * a status byte (type in bits 7..6, payload length 0 to 63 in bits 5..0)
 * and the payload. The other side asks for a session (Spawn), both sides
 * exchange terminal bytes (Data) and either ends the session (Disconnect).
 * One session at a time; the service "CliIntercomSrv" bridges it to a
 * shell session through a pipe.
 *
 * The shell has no login: any Spawn from the other side, which is the
 * device's own main processor, opens it.
 */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CLI_INTERCOM_RECORD "cli_intercom"
#define CLI_INTERCOM_PAYLOAD_MAX 63
/* Received terminal bytes that wait for the session. */
#define CLI_INTERCOM_RX_STREAM_SIZE 4096

typedef enum : uint8_t {
    CliIntercomMessageTypeSpawn = 0,
    CliIntercomMessageTypeDisconnect = 1,
    CliIntercomMessageTypeData = 2,
    CliIntercomMessageTypeMAX = 3,
} CliIntercomMessageType;

typedef struct {
    uint8_t status;
    uint8_t payload[CLI_INTERCOM_PAYLOAD_MAX];
} CliIntercomMessage;

static_assert(sizeof(CliIntercomMessage) == 64, "CliIntercomMessage size");
static_assert(offsetof(CliIntercomMessage, payload) == 1, "CliIntercomMessage payload offset");

/* Disconnect or Data, length at most 63 (anything else stops the system:
 * this side never sends Spawn). */
uint8_t cli_intercom_construct_status(CliIntercomMessageType msg_type, uint8_t length);
void cli_intercom_parse_status(uint8_t status, CliIntercomMessageType *msg_type, uint8_t *length);

/* What a received message is; anything but the first three is dropped. */
typedef enum : uint8_t {
    CliIntercomRxSpawn = 0,
    CliIntercomRxDisconnect = 1,
    CliIntercomRxData = 2,
    CliIntercomRxEmpty = 3,
    CliIntercomRxBadSize = 4,
    CliIntercomRxControlWithPayload = 5,
    CliIntercomRxBadType = 6,
} CliIntercomRxKind;

/* Checks one received message of `size` bytes. */
CliIntercomRxKind cli_intercom_classify(const uint8_t *data, size_t size);

/* The service thread's entry. */
int32_t cli_intercom_srv(void *context);

#ifdef __cplusplus
}
#endif
