#pragma once
/*
 * Terminal input parser: turns the bytes of a VT100-style terminal into key
 * combinations, one byte at a time. A lone Escape is told apart from the
 * start of a sequence by a time-out: the session calls
 * cli_ansi_parser_feed_timeout once 10 ms passed without a byte.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint8_t {
    CliKeyUnrecognized = 0,
    CliKeySOH = 0x01,
    CliKeyETX = 0x03,
    CliKeyEOT = 0x04,
    CliKeyBell = 0x07,
    CliKeyBackspace = 0x08,
    CliKeyTab = 0x09,
    CliKeyLF = 0x0A,
    CliKeyFF = 0x0C,
    CliKeyCR = 0x0D,
    CliKeyETB = 0x17,
    CliKeyEsc = 0x1B,
    CliKeyUS = 0x1F,
    CliKeySpace = 0x20,
    CliKeyDEL = 0x7F,
    CliKeySpecial = 0x80,
    CliKeyLeft = 0x81,
    CliKeyRight = 0x82,
    CliKeyUp = 0x83,
    CliKeyDown = 0x84,
    CliKeyHome = 0x85,
    CliKeyEnd = 0x86,
} CliKey;

typedef enum : uint8_t {
    CliModKeyNo = 0,
    CliModKeyAlt = 2,
    CliModKeyCtrl = 4,
    CliModKeyMeta = 8,
} CliModKey;

typedef struct {
    CliModKey modifiers;
    CliKey key;
} CliKeyCombo;

typedef struct {
    bool is_done;
    CliKeyCombo result; /* only when is_done */
} CliAnsiParserResult;

typedef enum : uint8_t {
    CliAnsiParserStateInitial = 0,
    CliAnsiParserStateEscape = 1,
    CliAnsiParserStateEscapeBrace = 2,
    CliAnsiParserStateEscapeBraceOne = 3,
    CliAnsiParserStateEscapeBraceOneSemicolon = 4,
    CliAnsiParserStateEscapeBraceOneSemicolonModifiers = 5,
} CliAnsiParserState;

typedef struct {
    CliAnsiParserState state;
    CliModKey modifiers;
} CliAnsiParser;

CliAnsiParser *cli_ansi_parser_alloc(void);
void cli_ansi_parser_free(CliAnsiParser *parser);

CliAnsiParserResult cli_ansi_parser_feed(CliAnsiParser *parser, char c);
/* 10 ms passed without a byte: a pending ESC is the Esc key; any sequence
 * in progress is dropped. */
CliAnsiParserResult cli_ansi_parser_feed_timeout(CliAnsiParser *parser);

/* The final byte of a cursor-key sequence ("A" Up ... "H" Home). */
CliKey cli_ansi_key_from_mnemonic(char c);

#ifdef __cplusplus
}
#endif
