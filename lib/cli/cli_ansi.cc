#include "cli_ansi.h"

#include <stdlib.h>

#include "core/check.h"

constexpr char kEsc = 0x1B;

static CliAnsiParserResult cli_ansi_done(CliModKey modifiers, CliKey key)
{
    return CliAnsiParserResult {.is_done = true, .result = {.modifiers = modifiers, .key = key}};
}

constexpr CliAnsiParserResult kPending = {.is_done = false, .result = {CliModKeyNo, CliKeyUnrecognized}};

extern "C" CliAnsiParser *cli_ansi_parser_alloc(void) { return (CliAnsiParser *)malloc(sizeof(CliAnsiParser)); }

extern "C" void cli_ansi_parser_free(CliAnsiParser *parser)
{
    vetu_check(parser);
    free(parser);
}

extern "C" CliKey cli_ansi_key_from_mnemonic(char c)
{
    switch (c) {
    case 'A': return CliKeyUp;
    case 'B': return CliKeyDown;
    case 'C': return CliKeyRight;
    case 'D': return CliKeyLeft;
    case 'F': return CliKeyEnd;
    case 'H': return CliKeyHome;
    default: return CliKeyUnrecognized;
    }
}

extern "C" CliAnsiParserResult cli_ansi_parser_feed(CliAnsiParser *parser, char c)
{
    vetu_check(parser);
    switch (parser->state) {
    case CliAnsiParserStateInitial:
        if (c == kEsc) {
            parser->state = CliAnsiParserStateEscape;
            return kPending;
        }
        return cli_ansi_done(CliModKeyNo, (CliKey)(uint8_t)c);

    case CliAnsiParserStateEscape:
        if (c == kEsc) {
            parser->state = CliAnsiParserStateInitial;
            return cli_ansi_done(CliModKeyNo, CliKeyEsc);
        }
        if (c == '[') {
            parser->state = CliAnsiParserStateEscapeBrace;
            return kPending;
        }
        parser->state = CliAnsiParserStateInitial;
        return cli_ansi_done(CliModKeyAlt, (CliKey)(uint8_t)c);

    case CliAnsiParserStateEscapeBrace:
        if (c == '1') {
            parser->state = CliAnsiParserStateEscapeBraceOne;
            return kPending;
        }
        parser->state = CliAnsiParserStateInitial;
        return cli_ansi_done(CliModKeyNo, cli_ansi_key_from_mnemonic(c));

    case CliAnsiParserStateEscapeBraceOne:
        if (c == ';') {
            parser->state = CliAnsiParserStateEscapeBraceOneSemicolon;
            return kPending;
        }
        parser->state = CliAnsiParserStateInitial;
        return cli_ansi_done(CliModKeyNo, CliKeyUnrecognized);

    case CliAnsiParserStateEscapeBraceOneSemicolon:
        /* The terminal sends 1 + the modifier bits. */
        parser->modifiers = (CliModKey)((uint8_t)(c - 0x30) & ~1u);
        parser->state = CliAnsiParserStateEscapeBraceOneSemicolonModifiers;
        return kPending;

    case CliAnsiParserStateEscapeBraceOneSemicolonModifiers:
        parser->state = CliAnsiParserStateInitial;
        return cli_ansi_done(parser->modifiers, cli_ansi_key_from_mnemonic(c));
    }
    vetu_crash("CliAnsiParser: bad state");
}

extern "C" CliAnsiParserResult cli_ansi_parser_feed_timeout(CliAnsiParser *parser)
{
    vetu_check(parser);
    CliAnsiParserResult result = kPending;
    if (parser->state == CliAnsiParserStateEscape) result = cli_ansi_done(CliModKeyNo, CliKeyEsc);
    parser->state = CliAnsiParserStateInitial;
    return result;
}
