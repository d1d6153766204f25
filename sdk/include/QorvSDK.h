/*
 * QorvSDK.h - the board's firmware (hardware monitor, fans, digital I/O,
 * watchdog, beeper) and the remote machine's power, for C and C++ programs.
 *
 * Link with QorvSDK.lib (MSVC) or libQorvSDK.dll.a (MinGW) and ship
 * QorvSDK.dll beside the program.
 *
 * Calling order: WmiInit first, then any of the calls, WmiExit last. After a
 * result of QORVSDK_CONNECTION_LOST, or after WmiExit, call WmiInit again.
 * The library holds one connection per process and takes no lock: a program
 * that calls it from several threads serialises the calls itself. The
 * connection's interfaces belong to the multithreaded apartment; call from
 * threads of that apartment (or from threads that never initialised COM).
 *
 * Every result is a QORVSDK_* code below unless said otherwise. Records are
 * owned by the caller and must stay valid during the call.
 */
#ifndef QORVSDK_H
#define QORVSDK_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(QORVSDK_BUILDING) || !defined(_WIN32)
#define QORVSDK_API
#else
#define QORVSDK_API __declspec(dllimport)
#endif
#ifdef _WIN32
#define QORVSDK_CALL __cdecl
#else
#define QORVSDK_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records (little-endian; their byte layouts are fixed) -------------- */

#define QORVSDK_MAX_OBJECTS 10
#define QORVSDK_NAME_UNITS 260   /* UTF-16 units per name, at most 254 characters and a terminator */
#define QORVSDK_INFO_ELEMENTS 7

/* Object kinds for GetObjectIDWMI. */
#define QORVSDK_KIND_TEMPERATURE 0
#define QORVSDK_KIND_FAN 1
#define QORVSDK_KIND_SMART_FAN 5

/* Filled by GetObjectIDWMI, 5244 bytes. Bytes 1 to 3 are never written; only
 * the first count identifiers and names are written. */
typedef struct ObjectIdList {
    uint8_t count;
    int32_t id[QORVSDK_MAX_OBJECTS];
    wchar_t name[QORVSDK_MAX_OBJECTS][QORVSDK_NAME_UNITS];
} ObjectIdList;

/* Filled by GetObjectIDInfoWMI, 32 bytes: info[1] is the upper limit,
 * info[2] the lower limit, info[3] the limit-check word (0 = never abnormal). */
typedef struct ObjectInfo {
    int32_t info[QORVSDK_INFO_ELEMENTS];
    int32_t Status;
} ObjectInfo;

/* Exchanged with GetValueWMI, SetValueWMI, SetWTDWMI and SetDIOWMI, 16 bytes. */
typedef struct ValuePack {
    int32_t ID;
    int32_t Value1;
    int32_t Value2;
    int32_t status;
} ValuePack;

#if defined(__cplusplus)
#define QORVSDK_CHECK(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QORVSDK_CHECK(cond, name) _Static_assert(cond, #name)
#else
#define QORVSDK_CHECK(cond, name) typedef char qorvsdk_check_##name[(cond) ? 1 : -1]
#endif

/* The layouts are those of Windows, where a name unit is UTF-16. A build for
 * another system (the records' rules compiled natively) keeps the counts,
 * with its own wchar_t. */
#ifdef _WIN32
QORVSDK_CHECK(sizeof(wchar_t) == 2, wchar_t_is_utf16);
QORVSDK_CHECK(sizeof(ObjectIdList) == 5244, ObjectIdList_is_5244_bytes);
#endif
QORVSDK_CHECK(offsetof(ObjectIdList, count) == 0, ObjectIdList_count_at_0);
QORVSDK_CHECK(offsetof(ObjectIdList, id) == 4, ObjectIdList_id_at_4);
QORVSDK_CHECK(offsetof(ObjectIdList, name) == 44, ObjectIdList_name_at_44);
QORVSDK_CHECK(sizeof(ObjectInfo) == 32, ObjectInfo_is_32_bytes);
QORVSDK_CHECK(offsetof(ObjectInfo, Status) == 28, ObjectInfo_Status_at_28);
QORVSDK_CHECK(offsetof(ValuePack, Value1) == 4, ValuePack_Value1_at_4);
QORVSDK_CHECK(offsetof(ValuePack, Value2) == 8, ValuePack_Value2_at_8);
QORVSDK_CHECK(offsetof(ValuePack, status) == 12, ValuePack_status_at_12);
QORVSDK_CHECK(sizeof(ValuePack) == 16, ValuePack_is_16_bytes);

/* ---- Result codes ------------------------------------------------------- */

enum QorvSdkResult {
    QORVSDK_OK = 0,
    QORVSDK_QUERY_FAILED = 1,            /* a WQL query or its first result failed */
    QORVSDK_NO_CLIENT_SECURITY = 2,      /* the query's IClientSecurity could not be obtained */
    QORVSDK_NO_METHOD_DEFINITION = 3,    /* the firmware method's in-parameters could not be read */
    QORVSDK_CREATE_FAILED = 4,           /* an in-parameter object or package could not be created */
    QORVSDK_NO_INSTANCE_PATH = 5,        /* the found instance's __PATH could not be read */
    QORVSDK_METHOD_FAILED = 6,           /* the method failed or returned no out-parameters */
    QORVSDK_QUERY_SECURITY_FAILED = 7,   /* the query's security settings could not be set */
    QORVSDK_NOT_CONNECTED = 8,           /* no connection (or no remote root\cimv2); nothing was sent */
    QORVSDK_NO_PACKAGE_CLASS = 9,        /* the SetValuePackage class could not be read */
    QORVSDK_COM_INIT_FAILED = 10,        /* COM could not be initialised on the calling thread */
    QORVSDK_NO_LOCATOR = 12,             /* the WMI locator could not be created */
    QORVSDK_CONNECT_FAILED = 13,         /* connecting to root\wmi failed for another reason */
    QORVSDK_SECURITY_FAILED = 14,        /* the security of root\wmi could not be set */
    QORVSDK_NO_FIRMWARE_CLASS = 15,      /* the board's firmware class does not exist */
    QORVSDK_BAD_ADDRESS = 16,            /* remote: the server text is not a dotted IPv4 address */
    QORVSDK_CONNECTION_LOST = 17,        /* the server is unavailable or the call failed */
    QORVSDK_ACCESS_DENIED = 18,          /* connecting to root\wmi was refused; also: credentials too long */
    QORVSDK_FIRMWARE_CLASS_FAILED = 19,  /* the firmware class could not be read */
    QORVSDK_SYSTEM_CONNECT_FAILED = 20,  /* remote: connecting to root\cimv2 failed */
    QORVSDK_SYSTEM_UNAVAILABLE = 21,     /* remote: root\cimv2 unavailable (connect or power call) */
    QORVSDK_SYSTEM_ACCESS_DENIED = 22,   /* remote: connecting to root\cimv2 was refused */
    QORVSDK_SYSTEM_SECURITY_FAILED = 23, /* remote: the security of root\cimv2 could not be set */
    QORVSDK_POWER_METHOD_FAILED = 24     /* the shut-down or restart method failed */
};

/* Modes of Remote_PowerOff_RestartWMI. */
#define QORVSDK_POWER_OFF 0
#define QORVSDK_RESTART 1

/* ---- Connection and firmware calls -------------------------------------- */

/* Opens the connection: remote != 0 connects to the dotted IPv4 address in
 * server with user and password, remote == 0 to this machine (server may be
 * NULL or empty). The library keeps its own copies of user and password (at
 * most 513 and 256 characters, else 18) and wipes them when they are replaced
 * and at WmiExit. There is no reconnect with earlier credentials: an empty
 * server text in remote mode fails to connect. Initialises COM on the calling
 * thread for the multithreaded apartment (a thread already in a
 * single-threaded apartment is accepted as it is); COM stays initialised
 * except after 12.
 * Called again, it releases the held connection and opens a new one; until
 * one succeeds the calls answer 8. Returns 0, 10 or a connection code 1..23. */
QORVSDK_API int QORVSDK_CALL WmiInit(const wchar_t* server, const wchar_t* user, const wchar_t* password, int remote);

/* Releases the connection and wipes the kept credentials; COM stays initialised. */
QORVSDK_API void QORVSDK_CALL WmiExit(void);

/* Lists the firmware's objects of a kind (QORVSDK_KIND_*): count, identifiers, names. */
QORVSDK_API int QORVSDK_CALL GetObjectIDWMI(int kind, ObjectIdList* list);

/* Reads an object's limits and limit-check word into info. */
QORVSDK_API int QORVSDK_CALL GetObjectIDInfoWMI(int id, ObjectInfo* info);

/* Reads an object's value into pack->Value1, Value2 and status. */
QORVSDK_API int QORVSDK_CALL GetValueWMI(int id, ValuePack* pack);

/* Sets object pack->ID to pack->Value1 and Value2; fills pack->status. */
QORVSDK_API int QORVSDK_CALL SetValueWMI(ValuePack* pack);

/* Watchdog: pack->ID 0 arm/disarm, 1 reload, 2 read the maximum; Value1 count, Value2 unit; fills status. */
QORVSDK_API int QORVSDK_CALL SetWTDWMI(ValuePack* pack);

/* Digital I/O: inData 0 only reads; bit 24 set also drives the outputs from bit 0 up.
 * Fills pack->Value1 (inputs), Value2 (outputs) and status (-1: no digital I/O). */
QORVSDK_API int QORVSDK_CALL SetDIOWMI(int inData, ValuePack* pack);

/* Sounds the board's beeper: 0, 6, 8 or 17; never marks the connection lost. */
QORVSDK_API int QORVSDK_CALL BeepWMI(void);

/* ---- Power and wake ----------------------------------------------------- */

/* Checks that the remote machine answers: 0, 1, 8 (not connected, or no
 * remote connection held) or 17; never marks the connection lost. */
QORVSDK_API int QORVSDK_CALL Remote_heart_package_SrvCimv2WMI(void);

/* Shuts the remote machine down (mode 0) or restarts it (mode 1): 0, 21 or 24
 * (another mode gives 24). It does not look at whether a call answered 17 and
 * still tries; 8 only when no remote connection is held (before WmiInit, after
 * WmiExit or a failed WmiInit, after a local WmiInit). */
QORVSDK_API int QORVSDK_CALL Remote_PowerOff_RestartWMI(int mode);

/* Broadcasts a Wake-on-LAN packet (UDP, 255.255.255.255 port 40000) for the
 * MAC text: 12 UTF-16 hexadecimal digits, two per byte, first byte first
 * (e.g. L"001A2B3C4D5E"). Needs no connection. At most these 12 units are
 * read, and none after a terminator; NULL reads as an empty text. A malformed entry is taken as far as it
 * goes: its leading hexadecimal digits (0, 1 or 2 of them) give the byte, and
 * an entry with none (or beyond the end of a shorter text) gives 0x00; the
 * packet is sent all the same. Returns the Windows Sockets start-up error if
 * that fails, else the result of stopping Windows Sockets (0 on success); a
 * failed send is not reported. */
QORVSDK_API int QORVSDK_CALL Remote_PowerOn(const wchar_t* mac);

#ifdef __cplusplus
}
#endif

#endif /* QORVSDK_H */
