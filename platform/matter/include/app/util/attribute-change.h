#pragma once
/*
 * The application's hook after every change of an attribute held in the
 * data model's storage, on the Matter thread under the stack lock. The
 * application defines it. A write of the value already stored is no
 * change and is not reported.
 */
#include <stdint.h>

#include "app/ConcreteAttributePath.h"

void MatterPostAttributeChangeCallback(const chip::app::ConcreteAttributePath &attributePath, uint8_t type,
                                       uint16_t size, uint8_t *value);
