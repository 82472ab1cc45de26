/*
 * Serves the "crypto" console command, which manages keys in the network processor's flash. The
 * entry point at the end takes the first word as the subcommand and hands on the rest; the readers
 * then consume that string word by word, so what is left shows where reading stopped. Most
 * subcommands work through the HAL's storage calls, while the dump and the lookup of a refused
 * slot's header read flash directly. Key objects the HAL hands out belong to the subcommand, which
 * frees them. Subcommands report their outcome to the peer as "RET: 0" or "RET: 1".
 */
#include "crypto.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "args.h"
#include "cli_command.h"
#include "core/record.h"
#include "sl_si91x_common_flash.h"
#include "strint.h"
#include "vetu_hal_crypto.h"
#include "vetu_hal_crypto_storage.h"

/* Opened for the command's whole run: it exists once the Wi-Fi service has
 * started the network processor, which holds the store. */
#define CRYPTO_COMMAND_RECORD_WIFI "wifi"

// The dump reads whole blocks, so this has to divide the storage size evenly or the last read
// would run past the end. It is also a multiple of the row size: 1024 / 32 gives 32 full rows,
// each with its own line break.
#define CRYPTO_COMMAND_DUMP_BLOCK 1024u
#define CRYPTO_COMMAND_ROW_BYTES 32u
// Raise this together with the name table. A count without its name would leave a null pointer in
// the table, and crypto_command_show_type would pass it to printf.
#define CRYPTO_COMMAND_TYPE_COUNT 16u

#define CRYPTO_COMMAND_DEFAULT_SUBJECT "CN=Default Subject, O=Default Org, C=Default Country"

// Shown by read, gen, gen_csr and list when the partition word is the one refused, and by wipe for
// its whole argument.
static const char *const crypto_command_usage_partition = "<partition> 0-partition_main, 1-partition_user\r\n";
static const char *const crypto_command_usage_read = "<partition> <type> <id: in HEX> Read key from NWP flash.\r\n";
static const char *const crypto_command_usage_write =
    "<partition> <type> <id: in HEX> <wrap: 0 or 1> <size> <data: in byte>\r\n";
static const char *const crypto_command_usage_gen_flags =
    "<partition> <type> <id: in HEX> <flags: in HEX> Generate key from NWP flash.\r\n";
static const char *const crypto_command_usage_gen =
    "<partition> <type> <id: in HEX> <wrap: 0 or 1> Generate key from NWP flash.\r\n";
static const char *const crypto_command_usage_gen_csr =
    "<partition> <id: in HEX> <reserved: in HEX> <subject_name> Generate CSR from NWP flash.\r\n";
static const char *const crypto_command_usage_list = "<partition> List keys from NWP flash.\r\n";
static const char *const crypto_command_usage_protect = "<readonly: 0 or 1>\r\n";

// Indexed by the numeric key type, so the order must follow the values of VetuHalCryptoKeyType:
// type 8 prints as EcdsaPriv256, type 10 as EcdsaPub256.
static const char *const crypto_command_type_names[CRYPTO_COMMAND_TYPE_COUNT] = {
    "Aes128",           "Aes192",         "Aes256",         "HmacSha1",          "HmacSha256",
    "HmacSha384",       "HmacSha512",     "EcdsaPriv224",   "EcdsaPriv256",      "EcdsaPub224",
    "EcdsaPub256",      "CsrDerEcdsa256", "CrtDerEcdsa256", "MatterAttestation", "MatterSetup",
    "MatterDeviceInfo",
};

// Help for a missing or unknown subcommand. Unlike crypto_command_usage it prints no RET line.
static void crypto_command_print_usage(void)
{
    printf("Usage:\r\n");
    printf("crypto <cmd> <args>\r\n");
    printf("Cmd list:\r\n");
    printf("\tcrypto protect <readonly: 0 or 1> Set or clear crypto storage read-only mode.\r\n");
    printf("\tcrypto wipe <partition> Clear crypto storage.\r\n");
    printf("\tcrypto dump Dump crypto storage.\r\n");
    printf("\tcrypto read <partition> <type> <id: in HEX> Read key from NWP flash.\r\n");
    printf("\tcrypto write <partition> <type> <id: in HEX> <wrap: 0 or 1> <size> <data: in Byte> Write key to NWP "
           "flash\r\n");
    printf("\tcrypto gen <partition> <type> <id: in HEX> <wrap: 0 or 1> Generate key from NWP flash\r\n");
    printf("\tcrypto gen_csr <partition> <id: in HEX> <reserved: in HEX> <subject_name> Generate CSR from NWP "
           "flash\r\n");
    printf("\tcrypto list <partition> List keys from NWP flash\r\n");
    printf("\t\t<partition> 0-partition_main, 1-partition_user.\r\n");
}

// Ends the line that the caller has begun. Statuses without a case, such as Unavailable and
// InvalidParameter, read as "Unknown error", so callers that expect those test for them first.
static void crypto_command_print_status(VetuHalCryptoStatus status)
{
    const char *text;
    switch (status) {
    case VetuHalCryptoStatusOk: text = "Success"; break;
    case VetuHalCryptoStatusFail: text = "Fail"; break;
    case VetuHalCryptoStatusFailWrite: text = "Write error"; break;
    case VetuHalCryptoStatusStorageFull: text = "Storage full"; break;
    case VetuHalCryptoStatusDuplicate: text = "Duplicate key"; break;
    case VetuHalCryptoStatusNotFound: text = "Key not found"; break;
    case VetuHalCryptoStatusErrorCrc: text = "CRC error"; break;
    case VetuHalCryptoStatusErrorAccess: text = "Access denied"; break;
    default: text = "Unknown error"; break;
    }
    printf("%s\r\n", text);
}

static void crypto_command_show_type(uint32_t type)
{
    // The number may come straight from a slot header in flash, so it is checked before it indexes
    // the table; 16 is the first value refused.
    if (type >= CRYPTO_COMMAND_TYPE_COUNT) {
        printf("Unknown type");
    } else {
        printf("VetuHalCryptoKeyType%s", crypto_command_type_names[type]);
    }
}

static const char *crypto_command_partition_name(VetuHalCryptoPartition partition)
{
    // Everything other than Main is called the user partition, so the caller must have
    // range-checked the value.
    return partition == VetuHalCryptoPartitionMain ? "partition_main" : "partition_user";
}

/* The item result line; the last line of an item operation. */
static bool crypto_command_show_status(VetuHalCryptoStatus status, uint32_t partition, uint32_t type, uint32_t id,
                                       const char *operation)
{
    // Writing type 8 with id 1f to partition 0 gives "Key 0:8:1F write SUCCESS" and then "RET: 0".
    // The RET line is included, so a caller must not add crypto_command_ret after it; the returned
    // bool tells it whether to go on.
    if (status == VetuHalCryptoStatusOk) {
        printf("Key %d:%d:%lX %s SUCCESS\r\nRET: 0\r\n", (int)partition, (int)type, (unsigned long)id, operation);
        return true;
    }
    printf("Key %d:%d:%lX %s ERROR: ", (int)partition, (int)type, (unsigned long)id, operation);
    crypto_command_print_status(status);
    printf("RET: 1\r\n");
    return false;
}

// For outcomes that have no key result line. The digit follows the exit-code sense, so true prints
// 0.
static void crypto_command_ret(bool ok) { printf(ok ? "RET: 0\r\n" : "RET: 1\r\n"); }

/* A refused invocation: the subcommand's usage, with the argument text left
 * where reading stopped as the offending option, then the failed result. */
static void crypto_command_usage(const char *subcommand, const char *usage, const VetuString *rest)
{
    // The longest name in use, "crypto gen_csr", takes 15 bytes with its terminator. A longer one
    // would be cut by snprintf, not written past the array.
    char command[24];
    snprintf(command, sizeof(command), "crypto %s", subcommand);
    // A refused word stays in the string, so for "read 0 8 zz" the partition and type are gone and
    // "zz" is shown as the culprit. With nothing left, the option is NULL.
    cli_print_usage(command, usage, (rest && !vetu_string_empty(rest)) ? vetu_string_get_cstr(rest) : NULL);
    crypto_command_ret(false);
}

/* ---- reading the arguments ---- */

/* The first word as a whole number in `base`, at most `max` (a word with
 * anything after its digits is refused); on success it is dropped and the
 * rest trimmed, else nothing changes. */
static bool crypto_command_read_number(VetuString *args, uint32_t *value, uint8_t base, uint32_t max)
{
    size_t length = args_get_first_word_length(args);
    if (length == 0) return false;
    const char *text = vetu_string_get_cstr(args);
    /* The converter skips a "0x" even in base 10 and reads the digits after
     * it as decimal: "0x12" would be a silent 12. */
    if (base == 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return false;
    char *end = NULL;
    uint32_t parsed = 0;
    // The converter sees the whole remaining text, so its stopping point is compared with the end
    // of the first word. In base 10, "12ab" stops after two of four characters and is refused,
    // while "12 ab" yields 12.
    if (strint_to_uint32(text, &end, &parsed, base) != StrintParseNoError || end != text + length) return false;
    // Checked before the result is stored, so a value out of range leaves both the caller's
    // variable and the text untouched.
    if (parsed > max) return false;
    *value = parsed;
    // The next reader expects its word at the very start: after the type is taken from "8 1F", the
    // string must be "1F".
    vetu_string_right(args, length);
    vetu_string_trim(args, " \n\r\t");
    return true;
}

static bool crypto_command_read_uint32(VetuString *args, uint32_t *value, uint8_t base)
{
    return crypto_command_read_number(args, value, base, UINT32_MAX);
}

static bool crypto_command_read_partition(VetuString *args, VetuHalCryptoPartition *partition)
{
    uint32_t value = 0;
    // The limit comes from the enumeration, so the cast below yields one of its partitions and
    // callers need no check of their own.
    if (!crypto_command_read_number(args, &value, 10, VetuHalCryptoPartitionMax - 1)) return false;
    *partition = (VetuHalCryptoPartition)value;
    return true;
}

/* ---- output of stored bytes ---- */

/* Rows of 32 bytes, "%08lx: " and "%02x " each; a full row ends in CRLF.
 * Each row is one write. */
static void crypto_command_print_rows(const uint8_t *data, size_t length, uint32_t address)
{
    // Sized for a full row: 10 characters of address, 32 x 3 of data, then CR, LF and the
    // terminator, 109 bytes in all. Changing a format string means changing this sum.
    char row[10 + CRYPTO_COMMAND_ROW_BYTES * 3 + 3];
    for (size_t at = 0; at < length; at += CRYPTO_COMMAND_ROW_BYTES) {
        // The last row takes what remains. A length of zero never enters the loop and prints
        // nothing.
        size_t count = length - at < CRYPTO_COMMAND_ROW_BYTES ? length - at : CRYPTO_COMMAND_ROW_BYTES;
        int used = snprintf(row, sizeof(row), "%08lx: ", (unsigned long)(address + at));
        for (size_t i = 0; i < count; i++)
            used += snprintf(row + used, sizeof(row) - (size_t)used, "%02x ", data[at + i]);
        // A short last row is left open: 40 bytes give a row of 32 with a line break and a row of
        // 8 without one, which crypto_command_read then closes itself.
        if (count == CRYPTO_COMMAND_ROW_BYTES) used += snprintf(row + used, sizeof(row) - (size_t)used, "\r\n");
        printf("%s", row);
    }
}

/* ---- subcommands ---- */

static void crypto_command_protect(VetuString *args)
{
    // Without an argument the command is a query: it skips the change and goes straight to the
    // report below.
    if (!vetu_string_empty(args)) {
        uint32_t readonly = 0;
        if (!crypto_command_read_number(args, &readonly, 10, 1)) {
            crypto_command_usage("protect", crypto_command_usage_protect, args);
            return;
        }
        /* Mapped, not cast: ReadOnly is the enumeration's 0. */
        VetuHalCryptoStorageAccessMode mode =
            readonly ? VetuHalCryptoStorageAccessModeReadOnly : VetuHalCryptoStorageAccessModeReadWrite;
        VetuHalCryptoStatus status = vetu_hal_crypto_storage_set_access_mode(mode);
        if (status != VetuHalCryptoStatusOk) {
            printf("Cannot set write protect flag: ");
            crypto_command_print_status(status);
            crypto_command_ret(false);
            return;
        }
    }
    // Asked from the storage again, not echoed from the argument, so the line shows the mode in
    // force whether or not it was just changed.
    bool readonly = vetu_hal_crypto_storage_get_access_mode() == VetuHalCryptoStorageAccessModeReadOnly;
    printf("Storage access mode is: %s\r\n", readonly ? "read-only" : "read-write");
    crypto_command_ret(true);
}

static void crypto_command_wipe(VetuString *args)
{
    /* One decimal number; what follows it is ignored. */
    uint16_t value = 0;
    // The order matters: the value is compared only once the conversion has succeeded. The text is
    // not consumed here, so the usage shows it whole.
    if (vetu_string_empty(args) ||
        strint_to_uint16(vetu_string_get_cstr(args), NULL, &value, 10) != StrintParseNoError ||
        value >= VetuHalCryptoPartitionMax) {
        crypto_command_usage("wipe", crypto_command_usage_partition, args);
        return;
    }
    VetuHalCryptoPartition partition = (VetuHalCryptoPartition)value;
    VetuHalCryptoStatus status = vetu_hal_crypto_storage_wipe(partition);
    if (status != VetuHalCryptoStatusOk) {
        printf("Error: Failed to wipe NWP flash %s: ", crypto_command_partition_name(partition));
        crypto_command_print_status(status);
        crypto_command_ret(false);
        return;
    }
    printf("Wipe NWP flash %s\r\n", crypto_command_partition_name(partition));
    crypto_command_ret(true);
}

static void crypto_command_dump(PipeSide *pipe)
{
    uint8_t *block = (uint8_t *)malloc(CRYPTO_COMMAND_DUMP_BLOCK);
    bool ok = true;
    // Walks raw flash, not key slots, at 0, 0x400, 0x800 and so on, so the output also covers
    // areas that hold no valid key.
    for (uint32_t address = 0; address < VETU_HAL_CRYPTO_STORAGE_SIZE; address += CRYPTO_COMMAND_DUMP_BLOCK) {
        /* 60 KB of text: a peer that left or pressed Ctrl-C stops it. */
        if (cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
            printf("Interrupted\r\n");
            ok = false;
            break;
        }
        // This is an SDK call with an sl_status_t result, which crypto_command_print_status cannot
        // name, so a failure is printed in hex. The loop is left by break so that the block is
        // still freed.
        sl_status_t status = sl_si91x_command_to_read_common_flash(address, CRYPTO_COMMAND_DUMP_BLOCK, block);
        if (status != SL_STATUS_OK) {
            printf("Error: Failed to read from NWP flash:: 0x%08lx\r\n", (unsigned long)status);
            ok = false;
            break;
        }
        printf("Read data from NWP flash address:: 0x%08lx\r\n", (unsigned long)address);
        crypto_command_print_rows(block, CRYPTO_COMMAND_DUMP_BLOCK, address);
    }
    /* The heap wipes what is freed; the store's bytes do not linger. */
    free(block);
    crypto_command_ret(ok);
}

// Looks a key up by partition, type and id, then prints its slot header and its data. The type is
// not compared with the name table first; an unlisted number goes to the store, whose status
// decides.
static void crypto_command_read(VetuString *args)
{
    if (vetu_string_empty(args)) {
        crypto_command_usage("read", crypto_command_usage_read, NULL);
        return;
    }
    VetuHalCryptoPartition partition;
    if (!crypto_command_read_partition(args, &partition)) {
        crypto_command_usage("read", crypto_command_usage_partition, args);
        return;
    }
    uint32_t type = 0;
    uint32_t id = 0;
    // Each call removes its word, so the order here is the order on the command line, and || stops
    // at the first bad word. The type is decimal and the id hexadecimal: "8 10" means type 8, id
    // 0x10.
    if (!crypto_command_read_uint32(args, &type, 10) || !crypto_command_read_uint32(args, &id, 16)) {
        crypto_command_usage("read", crypto_command_usage_read, args);
        return;
    }

    VetuHalCryptoKey *key = NULL;
    VetuHalCryptoKeySlot slot;
    memset(&slot, 0, sizeof(slot));
    VetuHalCryptoStatus status =
        vetu_hal_crypto_storage_read_ex(&key, &slot, partition, (VetuHalCryptoKeyType)type, id);
    if (status != VetuHalCryptoStatusOk) {
        crypto_command_show_status(status, partition, type, id, "read");
        return;
    }
    const VetuHalCryptoKeySlotHeader *h = &slot.header;
    printf("partition: %d\r\n", (int)slot.address.partition);
    printf("magic_number: 0x%08lx\r\n", (unsigned long)h->magic_number);
    printf("key_reserved: 0x%04X\r\n", (unsigned)h->reserved);
    // The size is taken from the key object, whereas the lines around it come from the slot
    // header.
    printf("key_size: %d\r\n", (int)key->length);
    printf("key_type: %lu\r\n", (unsigned long)h->type);
    printf("key_type_name: ");
    crypto_command_show_type(h->type);
    printf("\r\n");
    printf("key_flags: 0x%08lX\r\n", (unsigned long)h->flags);
    printf("key_id: 0x%08lX\r\n", (unsigned long)h->id);
    printf("key_reserved1: 0x%08lX\r\n", (unsigned long)h->reserved1);
    printf("key_crc32: 0x%08lX\r\n", (unsigned long)h->crc32);
    printf("key_data:\r\n");
    // Addresses start at 0, so the row labels are offsets within the key and not places in flash.
    crypto_command_print_rows(key->data, key->length, 0);
    printf("\r\n");
    // The key is released only after its data has been printed; the result line below needs just
    // the numbers from the command line.
    vetu_hal_crypto_key_free(key);
    crypto_command_show_status(status, partition, type, id, "read");
}

/* A write refused before the store: its reason line, then the usage. */
static void crypto_command_write_refused(const char *reason)
{
    // NULL means there is no reason beyond the usage itself.
    if (reason) printf("%s\r\n", reason);
    crypto_command_usage("write", crypto_command_usage_write, NULL);
}

static void crypto_command_write(VetuString *args)
{
    VetuHalCryptoPartition partition;
    if (vetu_string_empty(args) || !crypto_command_read_partition(args, &partition)) {
        crypto_command_write_refused(NULL);
        return;
    }
    uint32_t type = 0, id = 0, wrap = 0, size = 0;
    // The wrap word is read as hexadecimal and tested for non-zero, so values other than 1 also
    // ask for wrapping. The size has a first limit of 65535: 70000 fails here with the plain
    // usage, while 0 gets through to the length check below and its own message.
    if (!crypto_command_read_uint32(args, &type, 10) || !crypto_command_read_uint32(args, &id, 16) ||
        !crypto_command_read_uint32(args, &wrap, 16) || !crypto_command_read_number(args, &size, 10, UINT16_MAX)) {
        crypto_command_write_refused(NULL);
        return;
    }
    /* The front end knows lengths only for its sixteen types, and stops on
     * any other. */
    if (type >= CRYPTO_COMMAND_TYPE_COUNT) {
        crypto_command_write_refused("Invalid key type");
        return;
    }
    // Has to come before the allocation, which takes its size from the command line. This is the
    // general limit; whether the length suits the type is decided when the key is built.
    if (size < 1 || size > VETU_HAL_CRYPTO_KEY_DATA_SIZE) {
        crypto_command_write_refused("Invalid data length");
        return;
    }
    /* Exactly 2 x size digits: the buffer is never written past `size`. */
    uint8_t *data = (uint8_t *)malloc(size);
    if (!args_read_hex_bytes(args, data, size)) {
        memset(data, 0, size);
        free(data);
        crypto_command_write_refused(NULL);
        return;
    }
    VetuHalCryptoKey *key = NULL;
    // The raw buffer is released right after this call, while the key lives on until the store has
    // it, so the key must not point into the buffer.
    VetuHalCryptoStatus status = vetu_hal_crypto_key_init_raw(&key, (VetuHalCryptoKeyType)type, data, size);
    memset(data, 0, size);
    free(data);
    if (status != VetuHalCryptoStatusOk) {
        crypto_command_write_refused("Invalid data length for selected key type");
        return;
    }
    if (wrap) {
        printf("Wrapping the key\r\n");
        VetuHalCryptoKey *wrapped = NULL;
        status = vetu_hal_crypto_wrap_key(key, &wrapped);
        // The plain key is done with whether wrapping worked or not, so freeing it before the
        // status checks covers the failure returns as well.
        vetu_hal_crypto_key_free(key);
        if (status == VetuHalCryptoStatusUnavailable) {
            crypto_command_write_refused("Key wrapping is unavailable on this device");
            return;
        }
        if (status != VetuHalCryptoStatusOk) {
            printf("Wrapping failed: %d\r\n", (int)status);
            crypto_command_write_refused(NULL);
            return;
        }
        // From here the same variable holds either form, so the write and the free below serve
        // both cases.
        key = wrapped;
    }
    status = vetu_hal_crypto_storage_write_ex(key, partition, id, NULL);
    // The write does not take the key over; it is freed here on success and on failure.
    vetu_hal_crypto_key_free(key);
    if (!crypto_command_show_status(status, partition, type, id, "write")) crypto_command_write_refused(NULL);
}

static void crypto_command_gen(VetuString *args)
{
    // With no words at all there is no offending option to show, so the usage is printed with
    // NULL.
    if (vetu_string_empty(args)) {
        crypto_command_usage("gen", crypto_command_usage_gen_flags, NULL);
        return;
    }
    VetuHalCryptoPartition partition;
    if (!crypto_command_read_partition(args, &partition)) {
        crypto_command_usage("gen", crypto_command_usage_partition, args);
        return;
    }
    uint32_t type = 0, id = 0, wrap = 0;
    if (!crypto_command_read_uint32(args, &type, 10) || !crypto_command_read_uint32(args, &id, 16) ||
        !crypto_command_read_uint32(args, &wrap, 16)) {
        crypto_command_usage("gen", crypto_command_usage_gen, args);
        return;
    }

    VetuHalCryptoKey *key = NULL;
    VetuHalCryptoStatus status = vetu_hal_crypto_gen_random_key(&key, (VetuHalCryptoKeyType)type);
    // The type has not been checked before this point. The generator is what recognises an
    // unsupported one, and it gets a message of its own with the number typed.
    if (status == VetuHalCryptoStatusInvalidParameter) {
        printf("Error: Unsupported key type: %lu\r\n", (unsigned long)type);
        crypto_command_ret(false);
        return;
    }
    if (status != VetuHalCryptoStatusOk) {
        printf("Error: Failed to generate random buffer:: %d\r\n", (int)status);
        crypto_command_ret(false);
        return;
    }

    // Only the ECDSA private types have a public half to store. It is derived before the wrap
    // step, which frees the plain key.
    if (type == VetuHalCryptoKeyTypeEcdsaPriv224 || type == VetuHalCryptoKeyTypeEcdsaPriv256) {
        VetuHalCryptoKey *pub = NULL;
        if (vetu_hal_crypto_gen_asymmetric_pub_key(key, &pub) != VetuHalCryptoStatusOk) {
            printf("Error: Failed to generate public key\r\n");
        } else {
            // Both halves go under the same id and differ by type: for id 5 and type 8, the public
            // key is stored as type 10.
            status = vetu_hal_crypto_storage_write_ex(pub, partition, id, NULL);
            if (status == VetuHalCryptoStatusOk) {
                printf("Generated public key successfully\r\n");
            } else {
                printf("Error: Failed to write public key\r\n");
                // Uses the public key's own type, since the type from the command line names the
                // private one.
                crypto_command_show_status(status, partition, pub->type, id, "write");
            }
            vetu_hal_crypto_key_free(pub);
        }
    }

    if (wrap) {
        VetuHalCryptoKey *wrapped = NULL;
        // Wrapping was asked for explicitly here, so a processor that cannot wrap is an error and
        // the private key is not stored. In gen_csr the same status lets the clear key through.
        status = vetu_hal_crypto_wrap_key(key, &wrapped);
        vetu_hal_crypto_key_free(key);
        if (status != VetuHalCryptoStatusOk) {
            printf(status == VetuHalCryptoStatusUnavailable ? "Error: Key wrapping is unsupported\r\n"
                                                            : "Error: Key wrapping failed\r\n");
            crypto_command_ret(false);
            return;
        }
        key = wrapped;
    }

    status = vetu_hal_crypto_storage_write_ex(key, partition, id, NULL);
    printf(status == VetuHalCryptoStatusOk ? "Generated private key successfully\r\n"
                                           : "Error: Failed to write private key\r\n");
    // Prints the RET line for the private key on both outcomes, so no crypto_command_ret follows.
    crypto_command_show_status(status, partition, type, id, "write");
    // Frees whichever form is held, since a successful wrap has already replaced and freed the
    // plain key.
    vetu_hal_crypto_key_free(key);
}

static void crypto_command_gen_csr(VetuString *args)
{
    if (vetu_string_empty(args)) {
        crypto_command_usage("gen_csr", crypto_command_usage_gen_csr, NULL);
        return;
    }
    VetuHalCryptoPartition partition;
    if (!crypto_command_read_partition(args, &partition)) {
        crypto_command_usage("gen_csr", crypto_command_usage_partition, args);
        return;
    }
    uint32_t id = 0, reserved = 0;
    if (!crypto_command_read_uint32(args, &id, 16) || !crypto_command_read_uint32(args, &reserved, 16)) {
        crypto_command_usage("gen_csr", crypto_command_usage_gen_csr, args);
        return;
    }
    // The subject is everything left after the two numbers, so it may contain spaces. The pointer
    // refers to the argument string itself, which must stay unchanged until the CSR has been
    // generated.
    const char *subject = vetu_string_get_cstr(args);
    if (vetu_string_empty(args)) {
        printf("Warning: Subject name is required for CSR generation\r\n");
        subject = CRYPTO_COMMAND_DEFAULT_SUBJECT;
        printf("Using default subject name: %s\r\n", subject);
    }

    VetuHalCryptoKey *priv = NULL;
    // A fresh key pair is made on each run: the id says where the results go, not which stored key
    // to use. The type is fixed because the request built below is an ECDSA P-256 one.
    VetuHalCryptoStatus status = vetu_hal_crypto_gen_random_key(&priv, VetuHalCryptoKeyTypeEcdsaPriv256);
    if (status != VetuHalCryptoStatusOk) {
        printf("Error: Failed to generate random key: %d\r\n", (int)status);
        crypto_command_ret(false);
        return;
    }
    // Both start as NULL so that the cleanup after the loop can tell which of them were made.
    VetuHalCryptoKey *pub = NULL;
    VetuHalCryptoKey *csr = NULL;
    // Runs once; break serves as the jump to the shared cleanup. The order is public key, CSR,
    // private key, and a step that fails ends the run with the earlier records kept.
    do {
        if (vetu_hal_crypto_gen_asymmetric_pub_key(priv, &pub) != VetuHalCryptoStatusOk) {
            printf("Error: Failed to generate public key\r\n");
            crypto_command_ret(false);
            break;
        }
        status = vetu_hal_crypto_storage_write_ex(pub, partition, id, NULL);
        // Each stored item prints a result line with its own RET, so a complete run gives three
        // and a peer must not stop reading at the first. The three records share the id and differ
        // by type.
        if (!crypto_command_show_status(status, partition, VetuHalCryptoKeyTypeEcdsaPub256, id, "write pub key")) {
            printf("Error: Failed to save public key\r\n");
            break;
        }
        printf("Generated public key successfully\r\n");

        // Signs with the plain private key, so it has to come before the wrap step below replaces
        // that key.
        if (vetu_hal_crypto_gen_csr_der_ecdsa256(priv, &csr, subject) != VetuHalCryptoStatusOk) {
            printf("Error: Failed to generate CSR\r\n");
            crypto_command_ret(false);
            break;
        }
        status = vetu_hal_crypto_storage_write_ex(csr, partition, id, NULL);
        if (!crypto_command_show_status(status, partition, VetuHalCryptoKeyTypeCsrDerEcdsa256, id, "write CSR")) break;
        printf("Generated CSR successfully\r\n");

        /* A processor that cannot wrap keeps its keys in the clear; one that
         * can but failed must not end up with a clear key it was meant to
         * protect, so nothing is stored then. */
        VetuHalCryptoKey *wrapped = NULL;
        status = vetu_hal_crypto_wrap_key(priv, &wrapped);
        if (status == VetuHalCryptoStatusOk) {
            // The plain key is dropped and the wrapped one takes its place, so the write and the
            // final free deal with a single pointer.
            vetu_hal_crypto_key_free(priv);
            priv = wrapped;
        } else if (status == VetuHalCryptoStatusUnavailable) {
            printf("Key wrapping is unsupported\r\n");
        } else {
            printf("Error wrapping key: %d\r\n", (int)status);
            crypto_command_show_status(status, partition, VetuHalCryptoKeyTypeEcdsaPriv256, id, "write private key");
            break;
        }
        // Stores the wrapped key, or the clear one when wrapping is unavailable; the other wrap
        // failures have already left the loop.
        status = vetu_hal_crypto_storage_write_ex(priv, partition, id, NULL);
        if (status == VetuHalCryptoStatusOk) printf("Generated private key successfully\r\n");
        crypto_command_show_status(status, partition, VetuHalCryptoKeyTypeEcdsaPriv256, id, "write private key");
    } while (false);
    // Reached from every break as well as from the normal end. The private key needs no test,
    // because the function has already returned if it could not be generated.
    if (csr) vetu_hal_crypto_key_free(csr);
    if (pub) vetu_hal_crypto_key_free(pub);
    vetu_hal_crypto_key_free(priv);
}

// Fills the header from flash, or with zeros if that fails, so the caller can print its fields
// without checking a status.
static void crypto_command_read_slot_header(const VetuHalCryptoKeyIter *iter, VetuHalCryptoKeySlotHeader *header)
{
    uint32_t start = iter->address.partition == VetuHalCryptoPartitionMain ? 0x0000u : 0x4000u;
    // The iterator's offset counts from the start of its partition, while the flash call wants an
    // address in the whole store: offset 0x200 in the user partition becomes 0x4200.
    uint32_t address = start + iter->address.offset;
    // The end of the header is tested, not just its start, so a header that would cross the end of
    // the store is not read.
    if (address + sizeof(*header) > VETU_HAL_CRYPTO_STORAGE_SIZE ||
        sl_si91x_command_to_read_common_flash(address, sizeof(*header), (uint8_t *)header) != SL_STATUS_OK) {
        memset(header, 0, sizeof(*header));
    }
}

static void crypto_command_list(VetuString *args)
{
    if (vetu_string_empty(args)) {
        crypto_command_usage("list", crypto_command_usage_list, NULL);
        return;
    }
    VetuHalCryptoPartition partition;
    if (!crypto_command_read_partition(args, &partition)) {
        crypto_command_usage("list", crypto_command_usage_partition, args);
        return;
    }
    printf("\t<part>\t<type>\t<id>\r\n");
    // The iterator carries the position from one pass to the next, so it is set up once, outside
    // the loop.
    VetuHalCryptoKeyIter iter = vetu_hal_crypto_key_iter_init(partition);
    for (;;) {
        VetuHalCryptoKey *key = NULL;
        VetuHalCryptoKeySlot slot;
        memset(&slot, 0, sizeof(slot));
        VetuHalCryptoStatus status = vetu_hal_crypto_key_iter_get_and_advance(&iter, &key, &slot);
        // The listing needs only the slot header, so the key is freed before the status is looked
        // at and no exit below can leak it.
        if (key) vetu_hal_crypto_key_free(key);
        // Both statuses mean there are no more slots to visit, so they end the list as a success.
        // An empty partition prints just the heading and "RET: 0".
        if (status == VetuHalCryptoStatusNotFound || status == VetuHalCryptoStatusStorageFull) {
            crypto_command_ret(true);
            return;
        }
        if (status != VetuHalCryptoStatusOk) {
            /* The store does not hand out a slot it refused; its header as
             * it stands in flash names it (zeros when even that fails). */
            crypto_command_read_slot_header(&iter, &slot.header);
            // A slot that cannot be read ends the listing. This prints "RET: 1" itself, so the
            // function returns directly.
            crypto_command_show_status(status, partition, slot.header.type, slot.header.id, "read");
            return;
        }
        printf("key:\t%d\t%d\t0x%08lX\r\n", (int)partition, (int)slot.header.type, (unsigned long)slot.header.id);
    }
}

extern "C" void crypto_command(PipeSide *pipe, VetuString *args, void *context)
{
    (void)context;
    vetu_record_open(CRYPTO_COMMAND_RECORD_WIFI);

    VetuString *cmd = vetu_string_alloc();
    // Takes the subcommand off the string, so the handlers find their own first argument at the
    // start.
    if (!args_read_string_and_trim(args, cmd)) {
        crypto_command_print_usage();
    } else if (vetu_string_equal_str(cmd, "dump")) {
        // The dump alone gets the pipe, which it polls between blocks so that a long output can be
        // stopped.
        crypto_command_dump(pipe);
    } else if (vetu_string_equal_str(cmd, "wipe")) {
        crypto_command_wipe(args);
    } else if (vetu_string_equal_str(cmd, "write")) {
        crypto_command_write(args);
    } else if (vetu_string_equal_str(cmd, "read")) {
        crypto_command_read(args);
    } else if (vetu_string_equal_str(cmd, "gen")) {
        crypto_command_gen(args);
    } else if (vetu_string_equal_str(cmd, "gen_csr")) {
        crypto_command_gen_csr(args);
    } else if (vetu_string_equal_str(cmd, "list")) {
        crypto_command_list(args);
    } else if (vetu_string_equal_str(cmd, "protect")) {
        crypto_command_protect(args);
    } else {
        crypto_command_print_usage();
    }
    // Subcommands come back here after a refusal or a failure too. One that ended the thread
    // instead would leave the string allocated and the record open.
    vetu_string_free(cmd);
    // Pushes out text still held by stdio, such as a last line without a line break, before the
    // command ends.
    fflush(stdout);

    vetu_record_close(CRYPTO_COMMAND_RECORD_WIFI);
}
