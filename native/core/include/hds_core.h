/* The native streaming library "core": the entry points the program binds by
 * name at run time, and the structures that cross the boundary.
 * Strings are UTF-8 and NUL-terminated; flags cross as one byte (0 or 1). */
#ifndef HDS_CORE_H
#define HDS_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
/* There is no dllimport form: the program looks the functions up by name at run time, so it has no
   need to link against them. The surrounding extern "C" matters for the same reason, since a C++
   mangled name would not be found under the plain one. */
#define HDS_CORE_API __declspec(dllexport)
#else
/* Keeps the symbol in the dynamic symbol table even when the library is built with hidden
   visibility by default; without it a lookup by name would fail on such a build. */
#define HDS_CORE_API __attribute__((visibility("default")))
#endif

/* Status codes of the library (signed 32-bit). */
typedef enum ParsecStatus {
    /* The sign carries meaning: zero is success, values above zero are warnings or progress,
       values below zero are failures. A caller can therefore test for status < 0 before looking at
       the exact code. The numbers cross the boundary as plain integers, so renumbering a code
       changes what a separately built program understands. */
    PARSEC_OK = 0,
    /* The small positive codes of the HOST and CONNECT groups interleave: 5 is a HOST code, 6 a
       CONNECT code and 12 a HOST code again. Compare with the named values; a range test cannot
       tell the two groups apart. */
    HOST_WRN_CHANGEUSER = 3,
    HOST_WRN_SHUTDOWN = 4,
    HOST_WRN_KICKED = 5,
    HOST_WRN_KICKED_IDLE = 12,
    HOST_WRN_SYSTEM_REBOOT = 17,
    HOST_WRN_NETWORK_CHANGE = 18,
    HOST_WRN_INSUF_BALANCE = 19,
    CONNECT_WRN_APPROVAL = 6,
    CONNECT_WRN_DECLINED = 8,
    CONNECT_WRN_CANCELED = 9,
    CONNECT_WRN_NO_ROOM = 11,
    CONNECT_WRN_PEER_GONE = 99,
    CONNECT_WRN_UNCONFIRMED = 100,
    CONNECT_WRN_NO_PERMISSION = 112,
    /* Not the same code as DECODE_WRN_CONTINUE, which is 1000; a check for one does not match the
       other. */
    WRN_CONTINUE = 10,
    PARSEC_CONNECTING = 20,
    PARSEC_WRN_BROWSER = 30,
    ALINK_WRN_INVALID = 200,
    ALINK_WRN_INACTIVE = 201,
    ALINK_WRN_EXPIRED = 202,
    ALINK_WRN_NOT_STARTED = 203,
    ALINK_WRN_TEAM_INVALID = 204,
    /* Decoder codes lie on both sides of zero: the warnings start at 1000, while the errors run
       from -10 to -23. A test for "some decoder code" has to cover both ranges. */
    DECODE_WRN_CONTINUE = 1000,
    DECODE_WRN_ACCEPTED = 1001,
    DECODE_WRN_REINIT = 1003,
    NETWORK_WRN_TIMEOUT = 2000,
    AUDIO_WRN_NO_DATA = 6000,
    /* The general failure, for when no narrower code applies. From here down to SOCKET_ERR each
       value is negative. */
    ERR_DEFAULT = -1,
    PARSEC_NOT_RUNNING = -3,
    PARSEC_ALREADY_RUNNING = -4,
    PARSEC_NOT_IMPLEMENTED = -5,
    PARSEC_ERR_PRE_RENDER = -6,
    DECODE_ERR_INIT = -10,
    DECODE_ERR_LOAD = -11,
    DECODE_ERR_MAP = -13,
    DECODE_ERR_DECODE = -14,
    DECODE_ERR_CLEANUP = -15,
    DECODE_ERR_PARSE = -16,
    DECODE_ERR_NO_SUPPORT = -17,
    DECODE_ERR_PIXEL_FORMAT = -18,
    DECODE_ERR_BUFFER = -19,
    DECODE_ERR_RESOLUTION = -20,
    DECODE_ERR_OUT_OF_RANGE = -21,
    DECODE_ERR_DEPENDENCY = -22,
    DECODE_ERR_SYMBOL = -23,
    /* The WS codes come in two blocks, -3002 to -3010 and -6101 to -6106, and the second lies
       among the NAT codes: -6106 is WS_ERR_INVALID_MSG but -6111 is NAT_ERR_JSON_ACTION. The
       thousands digit alone does not name the group. */
    WS_ERR_READ = -3002,
    WS_ERR_WRITE = -3003,
    WS_ERR_AUTH = -3008,
    WS_ERR_GOING_AWAY = -3009,
    WS_ERR_TEAM_DEACTIVATED = -3010,
    WS_ERR_CONNECT = -6101,
    WS_ERR_CLOSE = -6105,
    WS_ERR_INVALID_MSG = -6106,
    NAT_ERR_PEER_PHASE = -6023,
    NAT_ERR_STUN_PHASE = -6024,
    NAT_ERR_INTEGRITY = -6025,
    NAT_ERR_NO_CANDIDATES = -6033,
    NAT_ERR_JSON_ACTION = -6111,
    NAT_ERR_NO_SOCKET = -6112,
    NAT_ERR_WEBRTC = -6200,
    OPENGL_ERR_CONTEXT = -7000,
    OPENGL_ERR_SHARE = -7001,
    OPENGL_ERR_PIXFORMAT = -7002,
    OPENGL_ERR_CURRENT = -7003,
    OPENGL_ERR_DC = -7004,
    OPENGL_ERR_SHADER = -7005,
    OPENGL_ERR_PROGRAM = -7006,
    OPENGL_ERR_VERSION = -7007,
    OPENGL_ERR_TEXTURE = -7008,
    JSON_ERR_PARSE = -8000,
    AUDIO_ERR_CAPTURE_INIT = -9000,
    AUDIO_ERR_CAPTURE = -9001,
    AUDIO_ERR_NETWORK = -9002,
    AUDIO_ERR_FREE = -9003,
    AUDIO_OPUS_ERR_INIT = -10000,
    AUDIO_OPUS_ERR_DECODE = -10001,
    AUDIO_OPUS_ERR_ENCODE = -10002,
    /* The network errors are negative, while NETWORK_WRN_TIMEOUT is +2000, so a network timeout
       warning passes a status < 0 test as no failure and NETWORK_ERR_BG_TIMEOUT does not. */
    NETWORK_ERR_BG_TIMEOUT = -12007,
    NETWORK_ERR_BAD_PACKET = -12008,
    NETWORK_ERR_BUFFER = -12011,
    NETWORK_ERR_SHUTDOWN = -12017,
    NETWORK_ERR_UNSUPPORTED = -12018,
    NETWORK_ERR_INTERRUPTED = -12019,
    SERVER_ERR_DISPLAY = -13000,
    SERVER_ERR_RESOLUTION = -13008,
    SERVER_ERR_MAX_RESOLUTION = -13009,
    SERVER_ERR_NO_USER = -13011,
    SERVER_ERR_VIDEO_DONE = -13013,
    SERVER_ERR_CLIENT_ABORT = -13014,
    SERVER_ERR_CLIENT_GONE = -13015,
    CAPTURE_ERR_INIT = -14003,
    CAPTURE_ERR_TEXTURE = -14004,
    CAPTURE_ERR_INVALID = -14005,
    ENCODE_ERR_INIT = -15000,
    ENCODE_ERR_ENCODE = -15002,
    ENCODE_ERR_BUFFER = -15006,
    ENCODE_ERR_PROPERTIES = -15100,
    ENCODE_ERR_LIBRARY = -15101,
    /* The encoder codes are listed out of numeric order: this one is -15007, while SESSION1 and
       SESSION2 are -15103 and -15104. Check the whole group for a free number before adding a
       code, because C and C++ both accept two enumerators with the same value silently. */
    ENCODE_ERR_SESSION = -15007,
    ENCODE_ERR_SESSION1 = -15103,
    ENCODE_ERR_SESSION2 = -15104,
    ENCODE_ERR_OUTPUT_INIT = -15105,
    ENCODE_ERR_TEXTURE = -15106,
    ENCODE_ERR_OUTPUT = -15107,
    ENCODE_ERR_UNSUPPORTED = -15108,
    ENCODE_ERR_HANDLE = -15109,
    ENCODE_ERR_CAPS = -15110,
    UPNP_ERR = -19000,
    D3D_ERR_TEXTURE = -22000,
    D3D_ERR_SHADER = -22001,
    D3D_ERR_BUFFER = -22002,
    D3D_ERR_LAYOUT = -22003,
    D3D_ERR_DEVICE = -22004,
    D3D_ERR_MT = -22005,
    D3D_ERR_ADAPTER = -22006,
    D3D_ERR_FACTORY = -22007,
    D3D_ERR_OUTPUT = -22008,
    D3D_ERR_CONTEXT = -22009,
    D3D_ERR_OUTPUT1 = -22010,
    D3D_ERR_SWAP_CHAIN = -22011,
    D3D_ERR_DRAW = -22012,
    D3D_ERR_OUTPUT5 = -22013,
    H26X_ERR_NOT_FOUND = -23000,
    AES_GCM_ERR_KEY_LEN = -28000,
    AES_GCM_ERR_BUFFER = -28004,
    SCTP_ERR_GLOBAL_INIT = -32000,
    SCTP_ERR_WRITE = -32001,
    SCTP_ERR_SOCKET = -32002,
    SCTP_ERR_BIND = -32003,
    SCTP_ERR_CONNECT = -32004,
    STUN_ERR_PACKET = -34000,
    STUN_ERR_PARSE_HEADER = -34001,
    STUN_ERR_PARSE_ADDRESS = -34002,
    SO_ERR_OPEN = -35000,
    SO_ERR_SYMBOL = -35001,
    PARSEC_ERR_VERSION = -36000,
    PARSEC_ERR_VER_DATA = -36001,
    RESAMPLE_ERR_INIT = -37000,
    RESAMPLE_ERR_RESAMPLE = -37001,
    UNITY_UNSUPPORTED_ENGINE = -38000,
    METAL_ERR_INIT = -39000,
    METAL_ERR_PIXEL_FORMAT = -39001,
    RPI_ERR_MEM_SPLIT = -40000,
    /* Far outside the 16-bit range, as the codes from -34000 down already are. A status must be
       kept in at least 32 signed bits: narrowed to 16 bits, -600000 would turn into an unrelated
       number. */
    OPENSSL_ERR = -600000,
    SOCKET_ERR = -700000,
} ParsecStatus;

/* Kinds of event returned by Sdk_PollEvents. */
typedef enum ParsecClientEventType {
    /* The kind decides which union member of ParsecClientEvent may be read. Only 3, 7 and 8 (user
       data, connection, candidate) have a body declared there; for the other kinds this header
       defines no fields. The value 6 has no name, so a switch over the kind needs a default
       branch. */
    CLIENT_EVENT_CURSOR = 1,
    CLIENT_EVENT_RUMBLE = 2,
    CLIENT_EVENT_USER_DATA = 3,
    CLIENT_EVENT_BLOCKED = 4,
    CLIENT_EVENT_UNBLOCKED = 5,
    CLIENT_EVENT_CONNECTION = 7,
    CLIENT_EVENT_CANDIDATE = 8,
} ParsecClientEventType;

/* States carried by a connection event. */
typedef enum ParsecClientConnectionState {
    /* A numbering of its own, not to be mixed with ParsecStatus, which travels beside it in the
       same event: 4 here is a completed connection but HOST_WRN_SHUTDOWN as a status, and 8 is a
       disconnect here but CONNECT_WRN_DECLINED there. */
    CLIENT_P2P_COMPLETE = 4,
    CLIENT_DISCONNECTED = 8,
} ParsecClientConnectionState;

/* ------------------------------------------------------------------------
 * Layout checks. Every structure below crosses the boundary by address, so
 * its size and every field offset are fixed; a compiler that lays one out
 * differently must fail the build rather than corrupt memory at run time.
 * ------------------------------------------------------------------------ */
#ifdef __cplusplus
#define HDS_CORE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
/* C11 spells the check as a keyword of its own, and static_assert is only a macro from <assert.h>
   there before C23. Using the keyword lets a C source include this header without that one. */
#define HDS_CORE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
/* The # operator turns the arguments into text, so HDS_CORE_CHECK_SIZE(ParsecStats, 68) fails with
   "ParsecStats must be 68 bytes". The check is made at compile time and adds nothing to the
   library. */
#define HDS_CORE_CHECK_SIZE(type, size) HDS_CORE_STATIC_ASSERT(sizeof(type) == (size), #type " must be " #size " bytes")
/* The size check alone misses two fields of equal size that change places, because the total stays
   the same; the offsets catch that. The field may also be a nested one, such as userData.key,
   which the checks on ParsecClientEvent use. */
#define HDS_CORE_CHECK_OFFSET(type, field, offset) \
    HDS_CORE_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " must be at offset " #offset)

#if defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__)
/* Multi-byte fields cross as raw memory with no byte swapping. GCC and Clang predefine these
   macros; on a compiler without them the check is left out, since the assertion would name
   undefined identifiers and not compile. */
HDS_CORE_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the boundary structures are little-endian");
#endif

/* Credentials of one attempt, written by Sdk_NewAttempt. Each text ends with
 * a NUL inside its field. */
typedef struct ParsecCredentials {
    /* The caller owns the structure and passes its address to Sdk_NewAttempt to be filled. As the
       NUL counts towards the field, 256 bytes hold at most 255 bytes of text. The other side's
       values of the same four kinds go to Sdk_ClientBeginP2P as separate strings. */
    char ufrag[256];       /* ICE user fragment */
    char pwd[256];         /* ICE password */
    char fingerprint[112]; /* certificate fingerprint */
    char aes256[256];      /* AES-256 key text */
} ParsecCredentials;
/* 256 + 256 + 112 + 256 = 880. With char arrays only, the alignment is 1 and the compiler has no
   reason to insert padding. Changing one length moves each field after it: aes256 sits at 256 +
   256 + 112 = 624. */
HDS_CORE_CHECK_SIZE(ParsecCredentials, 880);
HDS_CORE_CHECK_OFFSET(ParsecCredentials, ufrag, 0);
HDS_CORE_CHECK_OFFSET(ParsecCredentials, pwd, 256);
HDS_CORE_CHECK_OFFSET(ParsecCredentials, fingerprint, 512);
HDS_CORE_CHECK_OFFSET(ParsecCredentials, aes256, 624);

/* Relay server of one attempt; all zero when there is none. Texts are ASCII,
 * cut to the field size minus one and ended by a NUL. */
typedef struct ParsecTurnServer {
    /* A host name of up to 127 bytes fits; a longer one arrives cut, not rejected. The two texts
       below hold up to 95 bytes each. */
    char host[128];
    char username[96];
    char password[96];
    /* Lands at 128 + 96 + 96 = 320, an even offset, so no hidden byte comes before it. It is a
       plain number in the machine's own byte order, as the header asks of its structures. */
    uint16_t port;
    /* Spelled out so that the size is 320 + 2 + 6 = 328. The 2-byte alignment of port would
       otherwise end the structure at 322. */
    uint8_t reserved[6]; /* zero */
} ParsecTurnServer;
HDS_CORE_CHECK_SIZE(ParsecTurnServer, 328);
HDS_CORE_CHECK_OFFSET(ParsecTurnServer, host, 0);
HDS_CORE_CHECK_OFFSET(ParsecTurnServer, username, 128);
HDS_CORE_CHECK_OFFSET(ParsecTurnServer, password, 224);
HDS_CORE_CHECK_OFFSET(ParsecTurnServer, port, 320);
HDS_CORE_CHECK_OFFSET(ParsecTurnServer, reserved, 322);

/* Event bodies; each starts at offset 8 of ParsecClientEvent and fills the
 * 136 bytes that follow the kind. */
typedef struct ParsecClientUserDataEvent { /* CLIENT_EVENT_USER_DATA */
    uint32_t id;                           /* user-data message number */
    /* The event carries a key and not the data. The receiver passes the key to Sdk_GetBuffer,
       which returns the address and writes the size, and gives that address back through
       Sdk_FreeBuffer when done; it must not go to the program's own allocator. */
    int32_t key;                           /* buffer key for Sdk_GetBuffer */
    /* Fills the body up to the common size: 4 + 4 + 128 = 136. A new field has to be taken out of
       these bytes, or the event record would grow. */
    uint8_t reserved[128];
} ParsecClientUserDataEvent;
HDS_CORE_CHECK_SIZE(ParsecClientUserDataEvent, 136);
HDS_CORE_CHECK_OFFSET(ParsecClientUserDataEvent, id, 0);
HDS_CORE_CHECK_OFFSET(ParsecClientUserDataEvent, key, 4);
HDS_CORE_CHECK_OFFSET(ParsecClientUserDataEvent, reserved, 8);

/* Tells how an attempt went: the state says what happened and the status why. The fields take 4 +
   4 + 4 + 64 = 76 bytes, and the reserved tail of 60 brings the body to 136. */
typedef struct ParsecClientConnectionEvent { /* CLIENT_EVENT_CONNECTION */
    /* Declared as int32_t and not as the enum, because the width of an enum is left to the
       compiler while this field must be exactly four bytes. The same holds for status and for the
       event's type. */
    int32_t state;                           /* ParsecClientConnectionState */
    int32_t status;                          /* ParsecStatus */
    /* Unsigned 32-bit milliseconds reach about 49.7 days before they would wrap. */
    uint32_t duration;                       /* milliseconds the attempt took */
    /* Compare it with the id given to Sdk_NewAttempt to tell an event of the current attempt from
       one of an earlier attempt. Only 63 bytes of text fit, so a longer id could not come back
       whole. */
    char attemptID[64];                      /* the attempt's id, NUL-ended */
    uint8_t reserved[60];
} ParsecClientConnectionEvent;
HDS_CORE_CHECK_SIZE(ParsecClientConnectionEvent, 136);
HDS_CORE_CHECK_OFFSET(ParsecClientConnectionEvent, state, 0);
HDS_CORE_CHECK_OFFSET(ParsecClientConnectionEvent, status, 4);
HDS_CORE_CHECK_OFFSET(ParsecClientConnectionEvent, duration, 8);
HDS_CORE_CHECK_OFFSET(ParsecClientConnectionEvent, attemptID, 12);
HDS_CORE_CHECK_OFFSET(ParsecClientConnectionEvent, reserved, 76);

/* Apart from the attempt id, the fields are the parameters of Sdk_AddCandidate: address, port and
   the three flags. The body names no attempt, unlike the connection event, so the receiver has to
   know which attempt it is gathering candidates for. */
typedef struct ParsecCandidate { /* CLIENT_EVENT_CANDIDATE: a local candidate */
    uint16_t port;
    /* These bytes stand between the port and the address, so ip begins at 2 + 56 = 58 and not
       right after the port. Code that reads the record by raw offset must skip them. */
    uint8_t reserved[56];
    /* Room for 71 bytes of text, well above the 45 characters of the longest usual IPv6 form. The
       field ends at 58 + 72 = 130, where the flags begin. */
    char ip[72]; /* UTF-8, NUL-ended */
    uint8_t lan;
    uint8_t fromStun;
    uint8_t sync;
    /* The last flag ends at 133. The 2-byte alignment of port would round the size only to 134, so
       three explicit bytes are needed to reach the 136 of the other bodies. */
    uint8_t pad[3];
} ParsecCandidate;
HDS_CORE_CHECK_SIZE(ParsecCandidate, 136);
HDS_CORE_CHECK_OFFSET(ParsecCandidate, port, 0);
HDS_CORE_CHECK_OFFSET(ParsecCandidate, reserved, 2);
HDS_CORE_CHECK_OFFSET(ParsecCandidate, ip, 58);
HDS_CORE_CHECK_OFFSET(ParsecCandidate, lan, 130);
HDS_CORE_CHECK_OFFSET(ParsecCandidate, fromStun, 131);
HDS_CORE_CHECK_OFFSET(ParsecCandidate, sync, 132);
HDS_CORE_CHECK_OFFSET(ParsecCandidate, pad, 133);

/* One event of Sdk_PollEvents; the kind chooses the body. */
typedef struct ParsecClientEvent {
    /* Read this first: it is the only thing that says which union member holds valid data. */
    int32_t type; /* ParsecClientEventType */
    /* Needed for the layout. The strictest member of the union is aligned to 4 bytes, so without
       this field the bodies would start at offset 4 instead of 8. */
    uint8_t reserved[4];
    /* The members share the same 136 bytes, so reading the wrong one gives no error, only wrong
       values: a connection event with state 4 read as userData shows id 4. The union has no name,
       so its members are reached directly, as event.connection. */
    union {
        ParsecClientUserDataEvent userData;
        ParsecClientConnectionEvent connection;
        ParsecCandidate candidate;
    };
} ParsecClientEvent;
/* 4 for the kind + 4 reserved + 136 for the body = 144. Sdk_PollEvents gets only an address and no
   size, so a caller with a smaller record would have memory past its end overwritten. */
HDS_CORE_CHECK_SIZE(ParsecClientEvent, 144);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, type, 0);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, reserved, 4);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, userData, 8);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, connection, 8);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, candidate, 8);
/* The nested checks add the 8 bytes before the union to each offset inside a body: key is at 8 + 4
   = 12 and ip at 8 + 58 = 66. They guard the offsets seen by a reader that treats the event as one
   flat record. */
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, userData.id, 8);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, userData.key, 12);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, connection.state, 8);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, connection.status, 12);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, candidate.port, 8);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, candidate.reserved, 10);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, candidate.ip, 66);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, candidate.lan, 138);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, candidate.fromStun, 139);
HDS_CORE_CHECK_OFFSET(ParsecClientEvent, candidate.sync, 140);

/* Figures of the running stream, written by Sdk_GetStatus. */
typedef struct ParsecStats {
    /* The 32 bytes keep the numbers after it on a 4-byte boundary, and they hold at most 31 bytes
       of text. ParsecDecoder.name has only 16, so a copy between the two must use the size of the
       smaller field. */
    char decoderName[32]; /* UTF-8, NUL-ended */
    int32_t resolutionX;
    int32_t resolutionY;
    float fps;
    float encode;  /* milliseconds */
    float decode;  /* milliseconds */
    float network; /* milliseconds */
    float bitrate;
    float loss30s;
    /* Four one-byte flags, at 64 to 67, fill exactly one 4-byte slot, so no tail padding follows.
       Swapping two of them leaves the size at 68, and only the offset checks would notice. */
    uint8_t h265;
    uint8_t color444;
    uint8_t color10Bit;
    uint8_t hardwareFrame;
} ParsecStats;
/* 32 for the name, two integers and six floats at 4 bytes each = 32, and 4 flags: 68. As with the
   event, Sdk_GetStatus is given the address alone and relies on this size. */
HDS_CORE_CHECK_SIZE(ParsecStats, 68);
HDS_CORE_CHECK_OFFSET(ParsecStats, decoderName, 0);
HDS_CORE_CHECK_OFFSET(ParsecStats, resolutionX, 32);
HDS_CORE_CHECK_OFFSET(ParsecStats, resolutionY, 36);
HDS_CORE_CHECK_OFFSET(ParsecStats, fps, 40);
HDS_CORE_CHECK_OFFSET(ParsecStats, encode, 44);
HDS_CORE_CHECK_OFFSET(ParsecStats, decode, 48);
HDS_CORE_CHECK_OFFSET(ParsecStats, network, 52);
HDS_CORE_CHECK_OFFSET(ParsecStats, bitrate, 56);
HDS_CORE_CHECK_OFFSET(ParsecStats, loss30s, 60);
HDS_CORE_CHECK_OFFSET(ParsecStats, h265, 64);
HDS_CORE_CHECK_OFFSET(ParsecStats, color444, 65);
HDS_CORE_CHECK_OFFSET(ParsecStats, color10Bit, 66);
HDS_CORE_CHECK_OFFSET(ParsecStats, hardwareFrame, 67);

/* One video decoder of the library, written by Sdk_EnumDecoders. */
typedef struct ParsecDecoder {
    /* Sdk_EnumDecoders takes an index and fills one record in each call, so a list is built by
       calling it with successive indexes, not by passing an array. */
    int32_t index;
    int32_t maxWidth;
    int32_t maxHeight;
    /* H.265 has limits of its own; checking a resolution against maxWidth and maxHeight does not
       cover a stream in that codec. */
    int32_t maxWidthH265;
    int32_t maxHeightH265;
    /* 15 bytes of text and the NUL. Starting at 5 * 4 = 20, the field ends at 36, where the flags
       follow without a gap. */
    char name[16]; /* UTF-8, NUL-ended */
    uint8_t h265;
    uint8_t color444;
    uint8_t color10Bit;
    uint8_t hardware;
    /* Begins at 40, already a multiple of 4, and makes the size 44. It is part of the agreed
       record, so removing it would shorten the record to 40 bytes and break the size check. */
    uint32_t pad; /* zero */
} ParsecDecoder;
HDS_CORE_CHECK_SIZE(ParsecDecoder, 44);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, index, 0);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, maxWidth, 4);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, maxHeight, 8);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, maxWidthH265, 12);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, maxHeightH265, 16);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, name, 20);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, h265, 36);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, color444, 37);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, color10Bit, 38);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, hardware, 39);
HDS_CORE_CHECK_OFFSET(ParsecDecoder, pad, 40);

/* One connected game controller, written by Gamepad_GetActive. */
typedef struct NativeGamepadInfo {
    int32_t id;
    /* The two 16-bit ids share the slot at 4 to 7, which puts type at 8 without padding. Widening
       one of them would move type and name. */
    uint16_t vid;  /* USB vendor id */
    uint16_t pid;  /* USB product id */
    int32_t type;  /* controller type, ParsecGamepadDevice */
    char name[64]; /* UTF-8, NUL-ended */
} NativeGamepadInfo;
/* 4 + 2 + 2 + 4 + 64 = 76, a multiple of the 4-byte alignment. Gamepad_GetActive fills an array of
   these, so record i starts at 76 * i: the third one is at 152. */
HDS_CORE_CHECK_SIZE(NativeGamepadInfo, 76);
HDS_CORE_CHECK_OFFSET(NativeGamepadInfo, id, 0);
HDS_CORE_CHECK_OFFSET(NativeGamepadInfo, vid, 4);
HDS_CORE_CHECK_OFFSET(NativeGamepadInfo, pid, 6);
HDS_CORE_CHECK_OFFSET(NativeGamepadInfo, type, 8);
HDS_CORE_CHECK_OFFSET(NativeGamepadInfo, name, 12);

/* Controller types of NativeGamepadInfo.type and of the test callback. */
typedef enum ParsecGamepadDevice {
    /* The field and the callback parameter that carry these values are int32_t, so a number
       outside 0 to 7 can be represented and a reader should have a fallback for it. */
    GAMEPAD_DEVICE_DEFAULT = 0,
    GAMEPAD_DEVICE_XINPUT = 1,
    GAMEPAD_DEVICE_SWITCH = 2,
    GAMEPAD_DEVICE_PS4 = 3,
    GAMEPAD_DEVICE_PS5 = 4,
    GAMEPAD_DEVICE_STADIA = 5,
    GAMEPAD_DEVICE_XBOX = 6,  /* Xbox controller over Bluetooth */
    GAMEPAD_DEVICE_XBOXW = 7, /* wired Xbox controller */
} ParsecGamepadDevice;

/* Fixed buffer sizes of the device and controller lists. */
enum {
    /* Audio_GetDevices receives a count but no byte size, so it cannot see how large the buffer
       really is. This size and the count below belong together: 2560 / 10 leaves 256 bytes for
       each name, and raising the count alone would take that room away. */
    HDS_AUDIO_DEVICES_BUFFER_SIZE = 2560, /* bytes given to Audio_GetDevices */
    HDS_AUDIO_DEVICES_MAX = 10,           /* names asked of Audio_GetDevices */
    /* Pass it as maxCount with an array of at least as many NativeGamepadInfo records; a larger
       count than the array holds would let the call write past its end. */
    HDS_GAMEPADS_MAX = 8,                 /* records given to Gamepad_GetActive */
};
/* 76 * 8 = 608. It ties the record size to the record count, so changing either one stops the
   build until the program's own buffer is considered too. */
HDS_CORE_STATIC_ASSERT(sizeof(NativeGamepadInfo) * HDS_GAMEPADS_MAX == 608, "the controller list is 608 bytes");

/* Hot-key callback of View_Create: a Windows virtual-key code (57005 for the
 * release-input gesture). May arrive on any thread. */
typedef void (*HdsHotKeyCallback)(int32_t keyCode);
/* Clipboard-change callback of View_Create. May arrive on any thread. */
typedef void (*HdsClipboardCallback)(void);
/* Gamepad test callback: one report of a controller's live state. Arrives on
 * the library's thread. */
typedef void (*HdsGamepadTestCallback)(int32_t id, int32_t type, uint16_t buttons, int16_t thumbLX, int16_t thumbLY,
                                       int16_t thumbRX, int16_t thumbRY, uint8_t leftTrigger, uint8_t rightTrigger);

/* A native window or view handle (pointer-sized; null for none). */
typedef void* HdsNativeHandle;

/* Every entry point once: return type, name, parameter list. Flags are one
 * byte (0 or 1); texts are UTF-8, NUL-terminated, not kept after the call. */
#define HDS_CORE_ENTRY_POINTS(X)                                                                                    \
    /* session */                                                                                                   \
    X(int32_t, Sdk_Init, (void))                                                                                    \
    X(void, Sdk_Uninit, (void))                                                                                     \
    X(int32_t, Sdk_NewAttempt,                                                                                      \
      (const char* attemptId, ParsecCredentials* creds, const ParsecTurnServer* turn, int32_t decoderIndex,         \
       uint8_t h265, uint8_t color444, uint8_t hardwareFrame, uint8_t upnp, uint8_t ipv6))                          \
    X(void, Sdk_AddCandidate,                                                                                       \
      (const char* attemptId, const char* ip, uint16_t port, uint8_t lan, uint8_t fromStun, uint8_t sync))          \
    X(void, Sdk_ClientBeginP2P,                                                                                     \
      (const char* attemptId, const char* ufrag, const char* pwd, const char* fingerprint, const char* aes256))     \
    X(int32_t, Sdk_GetStatus, (ParsecStats * stats))                                                                \
    X(uint8_t, Sdk_PollEvents, (ParsecClientEvent * event))                                                         \
    X(void, Sdk_Disconnect, (void))                                                                                 \
    /* services */                                                                                                  \
    X(uint8_t, Sdk_EnumDecoders, (int32_t index, ParsecDecoder * decoder))                                          \
    X(int32_t, Sdk_SetVideo, (int32_t decoderIndex, uint8_t h265, uint8_t color444, uint8_t hardwareFrame))         \
    X(void, Sdk_SendMessageText, (uint32_t id, const char* text, int32_t length))                                   \
    X(void, Sdk_SendWakeup, (void))                                                                                 \
    X(void, Sdk_SendRelease, (void))                                                                                \
    X(void*, Sdk_GetBuffer, (int32_t key, int32_t * size))                                                          \
    X(void, Sdk_FreeBuffer, (void* buffer))                                                                         \
    /* video view */                                                                                                \
    X(HdsNativeHandle, View_Create,                                                                                 \
      (HdsNativeHandle parent, HdsHotKeyCallback hotKey, HdsClipboardCallback clipboardChanged))                    \
    X(void, View_Destroy, (void))                                                                                   \
    X(int32_t, View_StartSession, (void))                                                                           \
    X(int32_t, View_StopSession, (void))                                                                            \
    X(void, View_SetConfig, (uint8_t mouseLock, uint8_t keyboardGrab))                                              \
    X(void, View_SetCtrlCmdSwap, (uint8_t swap))                                                                    \
    X(void, View_DetachInput, (void))                                                                               \
    X(void, Renderer_SetConfig, (uint8_t vsync, uint8_t force10Bit, int32_t scale, int32_t colorSpace))             \
    /* audio */                                                                                                     \
    X(void, Audio_Init, (void))                                                                                     \
    X(void, Audio_Uninit, (void))                                                                                   \
    X(int32_t, Audio_GetDevices, (char* names, int32_t maxCount, uint8_t capture))                                  \
    X(void, Audio_SetConfig, (const char* output, const char* input, uint8_t muteOutput, uint8_t muteInput))        \
    X(void, Audio_TestInput, (uint8_t test))                                                                        \
    X(void, Audio_Capture, (uint8_t start))                                                                         \
    X(void, Audio_PlayNotification, (const uint8_t* data, int32_t size))                                            \
    /* gamepads */                                                                                                  \
    X(void, Gamepad_Init, (void))                                                                                   \
    X(void, Gamepad_Uninit, (void))                                                                                 \
    X(void, Gamepad_SetConfig, (uint8_t enabled, uint8_t swapABXY, uint8_t rumbleAllowed))                          \
    X(void, Gamepad_Rumble, (int32_t id, uint8_t low, uint8_t high))                                                \
    X(void, Gamepad_SetTestCallback, (HdsGamepadTestCallback callback))                                             \
    X(int32_t, Gamepad_GetActive, (NativeGamepadInfo * pads, int32_t maxCount))                                     \
    /* clipboard */                                                                                                 \
    X(void, Clipboard_SetConfig, (uint8_t text, uint8_t image, uint8_t highQualityImage))                           \
    /* window and dialogs */                                                                                        \
    X(void, Window_Setup,                                                                                           \
      (HdsNativeHandle window, int32_t width, int32_t height, const int32_t* fullscreen, int32_t value))           \
    X(void, Window_Close, (void))                                                                                   \
    X(void, Window_StyleMac, (HdsNativeHandle window))                                                              \
    X(int32_t, Window_ToggleMaximize, (HdsNativeHandle window))                                                     \
    X(int32_t, Window_IsMaximized, (HdsNativeHandle window))                                                        \
    X(void, Window_ResetInputMac, (HdsNativeHandle window))                                                         \
    X(void, Core_ShowMessageBox, (int32_t flags, const char* title, const char* text))                              \
    X(int32_t, Core_ConfirmMessageBox,                                                                              \
      (int32_t flags, const char* title, const char* text, const char* firstButton, const char* secondButton))

/* Turns one row of the list into a prototype: X(int32_t, Sdk_Init, (void)) becomes an exported
   int32_t Sdk_Init(void). The parameter list keeps its own parentheses in the row, which makes its
   commas part of a single macro argument. */
#define HDS_CORE_DECLARE(ret, name, params) HDS_CORE_API ret name params;
/* Declares the whole list in one go, so a new row is enough to declare a new function. Another
   macro with the same three parameters can be passed to the list to build something else from it,
   such as a table of names or pointer types, without a second copy that could drift from this one. */
HDS_CORE_ENTRY_POINTS(HDS_CORE_DECLARE)
#undef HDS_CORE_DECLARE

#ifdef __cplusplus
}
#endif

#endif
