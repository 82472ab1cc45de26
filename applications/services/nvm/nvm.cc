/*
 * The NVM service over the NVM3 default instance. The store brackets each
 * of its operations with nvm3_lockBegin/nvm3_lockEnd, which take the
 * service's mutex, so the calls here take no lock of their own.
 */
#include "nvm.h"

#include "core/check.h"
#include "core/log.h"
#include "core/mutex.h"
#include "core/record.h"
#include "nvm3.h"

#define TAG "Nvm"

struct Nvm {
    VetuMutex *lock;
};

static Nvm nvm;

extern "C" void nvm_on_system_start(void)
{
    /* The network processor must be up before the store is touched. */
    vetu_record_open("wifi");

    vetu_check(nvm.lock == NULL);
    nvm.lock = vetu_mutex_alloc(VetuMutexTypeNormal);

    vetu_check(nvm3_initDefault() == ECODE_NVM3_OK);

    vetu_record_create(RECORD_NVM, &nvm);
    VETU_LOG_I(TAG, "Init OK");
}

extern "C" void nvm3_lockBegin(void) { vetu_check(vetu_mutex_acquire(nvm.lock, VetuWaitForever) == VetuStatusOk); }

extern "C" void nvm3_lockEnd(void) { vetu_check(vetu_mutex_release(nvm.lock) == VetuStatusOk); }

extern "C" bool nvm_exists(Nvm *instance, uint32_t key, size_t *len)
{
    vetu_check(instance);
    uint32_t type = 0;
    size_t size = 0;
    bool ok = nvm3_getObjectInfo(nvm3_defaultHandle, key, &type, &size) == ECODE_NVM3_OK;
    if (ok && len) *len = size;
    return ok;
}

extern "C" bool nvm_read(Nvm *instance, uint32_t key, void *data, size_t len)
{
    vetu_check(instance);
    vetu_check(data);
    return nvm3_readData(nvm3_defaultHandle, key, data, len) == ECODE_NVM3_OK;
}

extern "C" bool nvm_read_partial(Nvm *instance, uint32_t key, void *data, size_t offset, size_t len)
{
    vetu_check(instance);
    vetu_check(data);
    return nvm3_readPartialData(nvm3_defaultHandle, key, data, offset, len) == ECODE_NVM3_OK;
}

extern "C" bool nvm_write(Nvm *instance, uint32_t key, const void *data, size_t len)
{
    vetu_check(instance);
    vetu_check(data);
    return nvm3_writeData(nvm3_defaultHandle, key, data, len) == ECODE_NVM3_OK;
}

extern "C" bool nvm_read_counter(Nvm *instance, uint32_t key, uint32_t *value)
{
    vetu_check(instance);
    vetu_check(value);
    return nvm3_readCounter(nvm3_defaultHandle, key, value) == ECODE_NVM3_OK;
}

extern "C" bool nvm_write_counter(Nvm *instance, uint32_t key, uint32_t value)
{
    vetu_check(instance);
    return nvm3_writeCounter(nvm3_defaultHandle, key, value) == ECODE_NVM3_OK;
}

extern "C" bool nvm_delete(Nvm *instance, uint32_t key)
{
    vetu_check(instance);
    return nvm3_deleteObject(nvm3_defaultHandle, key) == ECODE_NVM3_OK;
}
