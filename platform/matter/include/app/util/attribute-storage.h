#pragma once
/*
 * The attribute storage: the values of the data model's attributes without
 * EXT, kept in RAM per endpoint (singletons once for all endpoints),
 * initialised from the tables' defaults, the non-volatile ones loaded from
 * and saved to the server's persistent storage under "g/a/<endpoint>/
 * <cluster>/<attribute>" (hexadecimal). Every call is made on the Matter
 * thread or with the stack lock held.
 *
 * A write that changes the stored bytes bumps the cluster's data version,
 * saves a non-volatile value, then calls the cluster's attribute-changed
 * function and MatterPostAttributeChangeCallback. A write of the value
 * already stored changes nothing and calls neither: the hook hears of
 * changes only.
 */
#include <stdint.h>

#include "app/ConcreteAttributePath.h"
#include "app/util/af-types.h"
#include "lib/core/CHIPPersistentStorageDelegate.h"
#include "protocols/interaction_model/StatusCode.h"

/* Configures the endpoints of the generated tables: storage from the
 * defaults, then the stored non-volatile values from `storage` (may be null:
 * defaults only), fresh random data versions (zero when the random source
 * fails), then for every cluster emberAfClusterInitCallback and the
 * cluster's init function. Called by Server::Init; a second call starts
 * over. */
void emberAfEndpointConfigure(chip::PersistentStorageDelegate *storage);
/* Calls every cluster's shutdown function; the storage stays readable. */
void emberAfEndpointShutdown();

/* Called by the attribute storage for every cluster when the endpoints are
 * configured; defined by the generated configuration. */
void emberAfClusterInitCallback(chip::EndpointId endpoint, chip::ClusterId clusterId);

const EmberAfDefinedEndpoint *emberAfFindEndpoint(chip::EndpointId endpoint);
const EmberAfCluster *emberAfFindServerCluster(chip::EndpointId endpoint, chip::ClusterId clusterId);
/* The server cluster on `endpoint` lists `commandId` among its accepted
 * commands. */
bool emberAfServerAcceptsCommand(chip::EndpointId endpoint, chip::ClusterId clusterId, chip::CommandId commandId);
const EmberAfAttributeMetadata *emberAfLocateAttributeMetadata(chip::EndpointId endpoint, chip::ClusterId clusterId,
                                                               chip::AttributeId attributeId);
/* The cluster's data version, or null. */
chip::DataVersion *emberAfDataVersionStorage(const chip::app::ConcreteClusterPath &path);

/* Reads a stored attribute into `dataPtr` (raw storage form: integers
 * little-endian, strings with their length prefix). UnsupportedEndpoint,
 * UnsupportedCluster, UnsupportedAttribute; UnsupportedRead for an EXT
 * attribute; ResourceExhausted when `readLength` is too small. */
chip::Protocols::InteractionModel::Status emberAfReadAttribute(chip::EndpointId endpoint, chip::ClusterId cluster,
                                                               chip::AttributeId attributeId, uint8_t *dataPtr,
                                                               uint16_t readLength);
/* Writes a stored attribute from the server's own code (the writable flag
 * is not looked at; a client's write goes through the interaction model).
 * `dataType` must be the attribute's type (InvalidDataType otherwise); an
 * integer outside the attribute's range, or a null for an attribute that
 * is not nullable, is a ConstraintError. */
chip::Protocols::InteractionModel::Status emberAfWriteAttribute(chip::EndpointId endpoint, chip::ClusterId cluster,
                                                                chip::AttributeId attributeId, const uint8_t *dataPtr,
                                                                EmberAfAttributeType dataType);

/* Bytes an integer type takes (0 for others), and whether a type is a
 * string or a long string. */
uint16_t emberAfAttributeIntegerSize(EmberAfAttributeType type);
bool emberAfIsStringAttributeType(EmberAfAttributeType type);
bool emberAfIsLongStringAttributeType(EmberAfAttributeType type);
