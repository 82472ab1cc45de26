#pragma once
/*
 * The IP stack's options for this board: IPv6 only (the other side runs
 * IPv4 itself; frames of every other type pass this chip untouched), in
 * its own thread "LwipWorker" with the core lock, on the port of
 * lwip_glue.cc. Everything not set here keeps the stack's default.
 */

/* ---- operating system ---- */
#define NO_SYS 0
#define SYS_LIGHTWEIGHT_PROT 1
#define LWIP_TCPIP_CORE_LOCKING 1
/* Received frames are queued to the stack's thread through its mailbox,
 * never processed in the receiving thread. */
#define LWIP_TCPIP_CORE_LOCKING_INPUT 0
#define TCPIP_MBOX_SIZE 6
#define TCPIP_THREAD_NAME "LwipWorker"
#define TCPIP_THREAD_STACKSIZE 2048
/* Not used by the port: the stack's thread runs at Normal. */
#define TCPIP_THREAD_PRIO 2
#define DEFAULT_THREAD_STACKSIZE 2048
#define DEFAULT_RAW_RECVMBOX_SIZE 6
#define DEFAULT_UDP_RECVMBOX_SIZE 6
#define DEFAULT_TCP_RECVMBOX_SIZE 6
#define DEFAULT_ACCEPTMBOX_SIZE 6

/* ---- memory: the stack's own pools and heap, never the core heap, so
 * that running out is a dropped packet, not a crash ---- */
#define MEM_LIBC_MALLOC 0
#define MEMP_MEM_MALLOC 0
#define MEM_ALIGNMENT 4
#define MEM_SIZE (16 * 1024)
#define PBUF_POOL_SIZE 16
#define MEMP_NUM_PBUF 16
#define MEMP_NUM_UDP_PCB 8
#define MEMP_NUM_TCP_PCB 4
#define MEMP_NUM_TCP_PCB_LISTEN 4
#define MEMP_NUM_RAW_PCB 2
#define MEMP_NUM_NETCONN 8
#define MEMP_NUM_MLD6_GROUP 8
#define MEMP_NUM_ND6_QUEUE 8

/* ---- protocols ---- */
#define LWIP_IPV4 0
#define LWIP_ARP 0
/* Its default follows LWIP_ARP; received frames reach the stack as
 * Ethernet frames. */
#define LWIP_ETHERNET 1
#define LWIP_DHCP 0
#define LWIP_AUTOIP 0
#define LWIP_IGMP 0
#define LWIP_DNS 0

#define LWIP_IPV6 1
#define LWIP_IPV6_AUTOCONFIG 1
#define LWIP_IPV6_DUP_DETECT_ATTEMPTS 1
#define LWIP_IPV6_SEND_ROUTER_SOLICIT 1
#define LWIP_IPV6_MLD 1
#define LWIP_ND6_QUEUEING 1
#define LWIP_IPV6_REASS 1
#define LWIP_IPV6_FRAG 1
#define LWIP_IPV6_DHCP6 0
/* Index 0 is the link-local address. */
#define LWIP_IPV6_NUM_ADDRESSES 3

#define LWIP_RAW 1
#define LWIP_UDP 1
#define LWIP_TCP 1
/* Listening sockets count their pending accepts (netstat shows them). */
#define TCP_LISTEN_BACKLOG 1

/* ---- interfaces ---- */
#define LWIP_NETIF_STATUS_CALLBACK 1
#define LWIP_HAVE_LOOPIF 0
#define LWIP_NETIF_LOOPBACK 0

/* ---- application interfaces: the raw API and the sequential one (its
 * netconn and netbuf pools exist), no sockets ---- */
#define LWIP_NETCONN 1
#define LWIP_SOCKET 0
#define LWIP_NETIF_API 0
#define LWIP_NETCONN_SEM_PER_THREAD 0

/* ---- statistics, for the shell's netstat, which lists every pool by
 * its description (kept in the pools only with the display functions) ---- */
#define LWIP_STATS 1
#define LWIP_STATS_DISPLAY 1
#define MEMP_STATS 1
#define SYS_STATS 1
#define MEM_STATS 1
