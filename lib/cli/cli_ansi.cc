#include "cli_ansi.h"

#include <stdlib.h>

#include "core/check.h"

static constexpr char cli_ansi_esc = 0x1B;

static CliAnsiParserResult cli_ansi_done(CliModKey modifiers, CliKey key)
{
    return CliAnsiParserResult{.is_done = true, .result = {.modifiers = modifiers, .key = key}};
}

static constexpr CliAnsiParserResult cli_ansi_pending = {.is_done = false, .result = {CliModKeyNo, CliKeyUnrecognized}};

CliAnsiParser *cli_ansi_parser_alloc(void)
{
    auto *parser = static_cast<CliAnsiParser *>(calloc(1, sizeof(CliAnsiParser)));
    vetu_check(parser);
    return parser;
}

void cli_ansi_parser_free(CliAnsiParser *parser)
{
    vetu_check(parser);
    free(parser);
}

CliKey cli_ansi_key_from_mnemonic(char c)
{
    switch(c) {
    case 'A': return CliKeyUp;
    case 'B': return CliKeyDown;
    case 'C': return CliKeyRight;
    case 'D': return CliKeyLeft;
    case 'F': return CliKeyEnd;
    case 'H': return CliKeyHome;
    default: return CliKeyUnrecognized;
    }
}

CliAnsiParserResult cli_ansi_parser_feed(CliAnsiParser *parser, char c)
{
    vetu_check(parser);
    switch(parser->state) {
    case CliAnsiParserStateInitial:
        if(c == cli_ansi_esc) {
            parser->state = CliAnsiParserStateEscape;
            return cli_ansi_pending;
        }
        return cli_ansi_done(CliModKeyNo, static_cast<CliKey>(static_cast<uint8_t>(c)));

    case CliAnsiParserStateEscape:
        if(c == cli_ansi_esc) {
            parser->state = CliAnsiParserStateInitial;
            return cli_ansi_done(CliModKeyNo, CliKeyEsc);
        }
        if(c == '[') {
            parser->state = CliAnsiParserStateEscapeBrace;
            return cli_ansi_pending;
        }
        parser->state = CliAnsiParserStateInitial;
        return cli_ansi_done(CliModKeyAlt, static_cast<CliKey>(static_cast<uint8_t>(c)));

    case CliAnsiParserStateEscapeBrace:
        if(c == '1') {
            parser->state = CliAnsiParserStateEscapeBraceOne;
            return cli_ansi_pending;
        }
        parser->state = CliAnsiParserStateInitial;
        return cli_ansi_done(CliModKeyNo, cli_ansi_key_from_mnemonic(c));

    case CliAnsiParserStateEscapeBraceOne:
        if(c == ';') {
            parser->state = CliAnsiParserStateEscapeBraceOneSemicolon;
            return cli_ansi_pending;
        }
        parser->state = CliAnsiParserStateInitial;
        return cli_ansi_done(CliModKeyNo, CliKeyUnrecognized);

    case CliAnsiParserStateEscapeBraceOneSemicolon:
        /* The terminal sends 1 + the modifier bits. */
        parser->modifiers = static_cast<CliModKey>(static_cast<uint8_t>(c - 0x30) & ~1u);
        parser->state = CliAnsiParserStateEscapeBraceOneSemicolonModifiers;
        return cli_ansi_pending;

    case CliAnsiParserStateEscapeBraceOneSemicolonModifiers:
        parser->state = CliAnsiParserStateInitial;
        return cli_ansi_done(parser->modifiers, cli_ansi_key_from_mnemonic(c));
    }
    vetu_crash("CliAnsiParser: bad state");
}

CliAnsiParserResult cli_ansi_parser_feed_timeout(CliAnsiParser *parser)
{
    vetu_check(parser);
    CliAnsiParserResult result = cli_ansi_pending;
    if(parser->state == CliAnsiParserStateEscape) result = cli_ansi_done(CliModKeyNo, CliKeyEsc);
    parser->state = CliAnsiParserStateInitial;
    return result;
}
