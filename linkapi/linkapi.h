/*
 * linkapi: access to HPNA adapters and to the stations behind them.
 *
 * This is the whole interface the tools use. Every operation blocks and
 * returns a status; 0 is success. The library is bound at load time
 * (liblinkapi.so / linkapi.dll), so any library that implements exactly
 * these functions with these records can stand in for the simulator that
 * ships with the tools.
 */
#ifndef LINKAPI_LINKAPI_H
#define LINKAPI_LINKAPI_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(LINKAPI_BUILDING)
#define LINKAPI_EXPORT __declspec(dllexport)
#else
#define LINKAPI_EXPORT __declspec(dllimport)
#endif
#else
#define LINKAPI_EXPORT __attribute__((visibility("default")))
#endif

/* The calling convention of every function. On 32-bit Windows a device
 * library uses either __cdecl (the default here) or __stdcall (WINAPI; its
 * export names then carry the size of the arguments, as in CM_connect@12).
 * Define LINKAPI_STDCALL, as the build option LINKAPI_CALLING_CONVENTION=stdcall
 * does, to build for a __stdcall library. 64-bit Windows and other systems
 * have one convention only, and the macro is empty there, but for 32-bit x86
 * Linux with LINKAPI_STDCALL. */
#if defined(_WIN32) && !defined(_WIN64)
#if defined(LINKAPI_STDCALL)
#define LINKAPI_CALL __stdcall
#else
#define LINKAPI_CALL __cdecl
#endif
#elif defined(__i386__) && defined(LINKAPI_STDCALL)
/* 32-bit x86 elsewhere knows the convention too: a test build that runs the
 * tools and the simulator with it (the names are not decorated there). */
#define LINKAPI_CALL __attribute__((stdcall))
#else
#define LINKAPI_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t linkapi_status;
typedef uint32_t linkapi_handle; /* 0: no connection */

/* Statuses with a meaning the callers rely on. Every other nonzero value is
 * a failure whose meaning belongs to the library. */
#define LINKAPI_OK 0u
#define LINKAPI_SIZE_ANSWER 53u /* size query answered / ETH_rx: a frame was pending */

/* Capacities the callers pass in. */
#define LINKAPI_ADAPTER_CAPACITY 10
#define LINKAPI_DEVICE_CAPACITY 64
#define LINKAPI_NOISE_BUFFER_WORDS 6144
#define LINKAPI_TIMEOUT 10000u

/* One network adapter of the PC (272 bytes). */
typedef struct linkapi_adapter {
    uint8_t reserved0[8];
    uint8_t ip[4]; /* IPv4 address, network byte order */
    uint8_t reserved1[260];
} linkapi_adapter;

/* One HPNA device address as found by discovery (6 bytes, packed). */
typedef struct linkapi_device_address {
    uint8_t mac[6];
} linkapi_device_address;

/* One record of a device's station table (36 bytes). */
typedef struct linkapi_station {
    uint8_t reserved0[16];
    uint8_t mac[6];
    uint8_t second_mac[6];
    uint8_t reserved1[2];
    uint8_t role; /* 1: MASTER; any other value: endpoint */
    uint8_t reserved2[5];
} linkapi_station;

/* Firmware version and chip of a station (4 bytes). */
typedef struct linkapi_version {
    uint8_t major;
    uint8_t minor;
    uint8_t build;
    uint8_t chip_id;
} linkapi_version;

/* One entry of an IGMP snooping table (7 bytes, no padding). */
typedef struct linkapi_igmp_entry {
    uint8_t mac[6];
    uint8_t age; /* 0: automatic, 255: ageless, 1..254: an age */
} linkapi_igmp_entry;

/* Adapters of the PC. count: in, the capacity of list (entries); out, the
 * number of entries filled. */
LINKAPI_EXPORT linkapi_status LINKAPI_CALL NIC_get_adapters(linkapi_adapter* list, int32_t* count);

/* Opens a connection through the adapter with address ip (network byte
 * order, as a 32-bit value in memory order) to the device mac (6 bytes), or
 * a broadcast connection when mac is NULL. */
LINKAPI_EXPORT linkapi_status LINKAPI_CALL CM_connect(uint32_t ip, const uint8_t* mac,
                                                      linkapi_handle* handle);
LINKAPI_EXPORT linkapi_status LINKAPI_CALL CM_disconnect(linkapi_handle handle);

/* Local devices that answer on a broadcast connection. count: in, the
 * capacity of list; out, the number of devices found. */
LINKAPI_EXPORT linkapi_status LINKAPI_CALL
MGMT_query_device_address_ex(linkapi_handle handle, linkapi_device_address* list, int32_t* count);

/* Station table. With table NULL: answers LINKAPI_SIZE_ANSWER and the
 * number of stations in count. With a table: count in is its capacity
 * (records), count out the number of records written. */
LINKAPI_EXPORT linkapi_status LINKAPI_CALL MGMT_get_stations(linkapi_handle handle,
                                                             linkapi_station* table,
                                                             int32_t* count);

LINKAPI_EXPORT linkapi_status LINKAPI_CALL MGMT_get_version_info(linkapi_handle handle,
                                                                 linkapi_version* version);

/* Reads length bytes of device memory at address. */
LINKAPI_EXPORT linkapi_status LINKAPI_CALL IO_read_mem(linkapi_handle handle, uint32_t address,
                                                       void* buffer, uint32_t length);

/* Receives one pending frame; with buffer NULL the frame is dropped.
 * Answers LINKAPI_SIZE_ANSWER while a frame was pending. */
LINKAPI_EXPORT linkapi_status LINKAPI_CALL ETH_rx(linkapi_handle handle, void* buffer,
                                                  uint32_t* length, uint32_t timeout);

LINKAPI_EXPORT linkapi_status LINKAPI_CALL CERT_enable_noise_measure(linkapi_handle handle,
                                                                     uint32_t timeout);
LINKAPI_EXPORT linkapi_status LINKAPI_CALL CERT_start_noise_sampling(linkapi_handle handle,
                                                                     uint32_t timeout);
/* Fills buffer with raw 16-bit little-endian A/D words. size: in, the
 * capacity of buffer in bytes (never exceeded); out, the bytes written. */
LINKAPI_EXPORT linkapi_status LINKAPI_CALL CERT_get_noise_sampling(linkapi_handle handle,
                                                                   void* buffer, uint32_t* size);
LINKAPI_EXPORT linkapi_status LINKAPI_CALL CERT_disable_cert(linkapi_handle handle,
                                                             uint32_t timeout);

/* IGMP snooping table, same size-query convention as MGMT_get_stations. */
LINKAPI_EXPORT linkapi_status LINKAPI_CALL MCAST_get_igmp(linkapi_handle handle,
                                                          linkapi_igmp_entry* table,
                                                          int32_t* count);
LINKAPI_EXPORT linkapi_status LINKAPI_CALL MCAST_insert_item(linkapi_handle handle,
                                                             const uint8_t* mac, uint8_t age);
LINKAPI_EXPORT linkapi_status LINKAPI_CALL MCAST_delete_item(linkapi_handle handle,
                                                             const uint8_t* mac);

/* The simulator that ships with the tools names itself through one more
 * function, which no device library has: a tool looks it up at run time by
 * this name (dlsym, GetProcAddress), never binds to it, and takes a library
 * without it for a real one. It sets *name to the simulator's name and
 * *description to the network description it simulates ("built-in", or the
 * description file's name); both texts stay valid while the library is
 * loaded. Always the C calling convention, whatever LINKAPI_CALL is, so that
 * its name is the same on every system. */
#define LINKAPI_SIMULATOR_IDENTITY "linkapi_simulator_identity"
typedef void (*linkapi_simulator_identity_function)(const char** name, const char** description);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The byte layouts are part of the interface. */
#ifdef __cplusplus
#define LINKAPI_STATIC_ASSERT static_assert
#else
#define LINKAPI_STATIC_ASSERT _Static_assert
#endif
LINKAPI_STATIC_ASSERT(sizeof(linkapi_adapter) == 272, "adapter entry is 272 bytes");
LINKAPI_STATIC_ASSERT(offsetof(linkapi_adapter, ip) == 8, "adapter address at offset 8");
LINKAPI_STATIC_ASSERT(sizeof(linkapi_device_address) == 6, "device address is 6 bytes");
LINKAPI_STATIC_ASSERT(sizeof(linkapi_station) == 36, "station record is 36 bytes");
LINKAPI_STATIC_ASSERT(offsetof(linkapi_station, mac) == 16, "station MAC at offset 16");
LINKAPI_STATIC_ASSERT(offsetof(linkapi_station, second_mac) == 22, "second MAC at offset 22");
LINKAPI_STATIC_ASSERT(offsetof(linkapi_station, role) == 30, "role byte at offset 30");
LINKAPI_STATIC_ASSERT(sizeof(linkapi_version) == 4, "version record is 4 bytes");
LINKAPI_STATIC_ASSERT(offsetof(linkapi_version, chip_id) == 3, "chip id is byte 3");
LINKAPI_STATIC_ASSERT(sizeof(linkapi_igmp_entry) == 7, "IGMP entry is 7 bytes");
LINKAPI_STATIC_ASSERT(offsetof(linkapi_igmp_entry, age) == 6, "IGMP age at offset 6");
#undef LINKAPI_STATIC_ASSERT

#endif /* LINKAPI_LINKAPI_H */
