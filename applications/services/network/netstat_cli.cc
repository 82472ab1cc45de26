#include "netstat_cli.h"

#include <stdio.h>
#include <string.h>

#include "args.h"
#include "cli_command.h"
#include "core/kernel.h"
#include "lwip/ip6_addr.h"
#include "lwip/memp.h"
#include "lwip/priv/memp_priv.h"
#include "lwip/priv/tcp_priv.h"
#include "lwip/stats.h"
#include "lwip/sys.h"
#include "lwip/tcp.h"
#include "lwip/tcpip.h"
#include "lwip/udp.h"

#define NETSTAT_CLI_REFRESH_MS 1000
#define NETSTAT_CLI_ADDRESS_SIZE 46

typedef struct {
    bool continuous;
    bool help;
    bool stats;
} NetstatCliArguments;

static const char *const netstat_cli_connection_state_string_map[] = {
    "CLOSED",     "LISTEN",     "SYN-SENT", "SYN-RECEIVED", "ESTABLISHED", "FIN-WAIT-1",
    "FIN-WAIT-2", "CLOSE-WAIT", "CLOSING",  "LAST-ACK",     "TIME-WAIT",
};

static void netstat_cli_parse_arguments(VetuString *args, NetstatCliArguments *arguments)
{
    VetuString *word = vetu_string_alloc();
    while (args_read_string_and_trim(args, word)) {
        if (vetu_string_equal_str(word, "-c") || vetu_string_equal_str(word, "--continuous")) {
            arguments->continuous = true;
        } else if (vetu_string_equal_str(word, "-s") || vetu_string_equal_str(word, "--stats")) {
            arguments->stats = true;
        } else if (vetu_string_equal_str(word, "-h") || vetu_string_equal_str(word, "--help")) {
            arguments->help = true;
        } else {
            printf("Unknown argument: %s\r\n", vetu_string_get_cstr(word));
            arguments->help = true;
            break;
        }
    }
    vetu_string_free(word);
}

static void netstat_cli_print_command_usage(void)
{
    printf("Usage: netstat [options]\r\n");
    printf("Print network stack state.\r\n");
    printf("Options:\r\n");
    printf("  -c, --continuous    Continuous output mode (refresh every 1s)\r\n");
    printf("  -s, --stats         Show lwIP buffer statistics\r\n");
    printf("  -h, --help          Show this help message\r\n");
}

static void netstat_cli_format_ip_port(const ip_addr_t *ip, u16_t port, char *buffer, size_t size)
{
    char address[NETSTAT_CLI_ADDRESS_SIZE] = "*";
    if (ip && !ip6_addr_isany(ip_2_ip6(ip))) ip6addr_ntoa_r(ip_2_ip6(ip), address, sizeof(address));
    if (port == 0) {
        snprintf(buffer, size, "%s:*", address);
    } else {
        snprintf(buffer, size, "%s:%hu", address, port);
    }
}

static unsigned long netstat_cli_get_tcp_seg_bytes_count(const struct tcp_seg *seg)
{
    unsigned long bytes = 0;
    for (; seg; seg = seg->next) {
        bytes += seg->len;
        if (TCPH_FLAGS(seg->tcphdr) & (TCP_SYN | TCP_FIN)) bytes++;
    }
    return bytes;
}

static void netstat_cli_print_tcp_pcb_entry(const struct tcp_pcb *pcb, VetuString *buffer)
{
    char local[64];
    char foreign[64];
    unsigned long recv_q = 0;
    unsigned long send_q = 0;
    netstat_cli_format_ip_port(&pcb->local_ip, pcb->local_port, local, sizeof(local));
    if (pcb->state == CLOSED || pcb->state == LISTEN) {
        netstat_cli_format_ip_port(nullptr, 0, foreign, sizeof(foreign));
        /* A listening block is the smaller tcp_pcb_listen. */
        if (pcb->state == LISTEN) recv_q = ((const struct tcp_pcb_listen *)pcb)->accepts_pending;
    } else {
        netstat_cli_format_ip_port(&pcb->remote_ip, pcb->remote_port, foreign, sizeof(foreign));
        recv_q = pcb->refused_data ? pcb->refused_data->tot_len : 0;
        send_q = netstat_cli_get_tcp_seg_bytes_count(pcb->unsent) + netstat_cli_get_tcp_seg_bytes_count(pcb->unacked);
    }
    const char *state =
        (unsigned)pcb->state <= TIME_WAIT ? netstat_cli_connection_state_string_map[pcb->state] : "UNKNOWN";
    vetu_string_cat_printf(buffer, "TCP    %-6lu %-6lu %-22s %-22s %s\033[0K\r\n", recv_q, send_q, local, foreign,
                           state);
}

static void netstat_cli_print_udp_pcb_entry(const struct udp_pcb *pcb, VetuString *buffer)
{
    char local[64];
    char foreign[64];
    netstat_cli_format_ip_port(&pcb->local_ip, pcb->local_port, local, sizeof(local));
    netstat_cli_format_ip_port(&pcb->remote_ip, pcb->remote_port, foreign, sizeof(foreign));
    vetu_string_cat_printf(buffer, "UDP    %-6lu %-6lu %-22s %-22s\033[0K\r\n", 0ul, 0ul, local, foreign);
}

static bool netstat_cli_print_pcb_table(void)
{
    printf("%-6s %-6s %-6s %-22s %-22s %s\033[0K\r\n", "Proto", "Recv-Q", "Send-Q", "Local Address", "Foreign Address",
           "State");
    VetuString *text = vetu_string_alloc();
    sys_mutex_lock(&lock_tcpip_core);
    for (size_t i = 0; i < sizeof(tcp_pcb_lists) / sizeof(tcp_pcb_lists[0]); i++) {
        for (const struct tcp_pcb *pcb = *tcp_pcb_lists[i]; pcb; pcb = pcb->next) {
            netstat_cli_print_tcp_pcb_entry(pcb, text);
        }
    }
    for (const struct udp_pcb *pcb = udp_pcbs; pcb; pcb = pcb->next) netstat_cli_print_udp_pcb_entry(pcb, text);
    sys_mutex_unlock(&lock_tcpip_core);
    printf("%s", vetu_string_get_cstr(text));
    vetu_string_free(text);
    return true;
}

static bool netstat_cli_print_memp_stats(void)
{
    printf("%-20s %6s %6s %9s %6s %6s\033[0K\r\n", "Pool", "Used", "Total", "Watermark", "Errors", "%Util");
    VetuString *text = vetu_string_alloc();
    sys_mutex_lock(&lock_tcpip_core);
    for (size_t i = 0; i < MEMP_MAX; i++) {
        const struct stats_mem *s = lwip_stats.memp[i];
        unsigned long util = s->avail ? (unsigned long)s->used * 100 / s->avail : 0;
        vetu_string_cat_printf(text, "%-20s %6u %6u %9u %6hu %6lu\033[0K\r\n", memp_pools[i]->desc, (unsigned)s->used,
                               (unsigned)s->avail, (unsigned)s->max, (unsigned short)s->err, util);
    }
    sys_mutex_unlock(&lock_tcpip_core);
    printf("%s", vetu_string_get_cstr(text));
    vetu_string_free(text);
    return true;
}

extern "C" void netstat_cli_command_entry(PipeSide *pipe, VetuString *args, void *context)
{
    NetstatCliArguments arguments = {};
    netstat_cli_parse_arguments(args, &arguments);
    if (arguments.help) {
        netstat_cli_print_command_usage();
        return;
    }
    bool (*printer)(void) = arguments.stats ? netstat_cli_print_memp_stats : netstat_cli_print_pcb_table;
    if (!arguments.continuous) {
        printer();
        return;
    }
    while (!cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
        printf("\033[1;1H");
        bool ok = printer();
        printf("\033[0J");
        fflush(stdout);
        if (!ok) return;
        vetu_delay_ms(NETSTAT_CLI_REFRESH_MS);
    }
}
