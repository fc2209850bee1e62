// The quote service's frames as both ends lay them out: a 10-byte header and a body of at most
// 8192 bytes, optionally LZW-compressed; and the 128-byte server information of a login answer.
#pragma once

#include "platform/core/PlatTypes.h"

#include <cstring>

#pragma pack(push, 1)
struct FrameHeader {
    BYTE m_byMagic; // '@'
    BYTE m_byType; // request or answer type
    WORD m_wCount; // parts of the answer, at least 1
    WORD m_wIndex; // 0-based part, below the count
    WORD m_wLength; // body bytes
    BYTE m_bCompressed; // nonzero: "WMC15" LZW body
    BYTE m_byReserved;
};
#pragma pack(pop)
static_assert(sizeof(FrameHeader) == 10);

enum : int {
    FRAME_HEADER_LEN = 10,
    FRAME_MAX_BODY = 8192,
    FRAME_RECV_BUF = FRAME_HEADER_LEN + FRAME_MAX_BODY,
    FRAME_SEND_BUF = 2048,
    FRAME_MAX_REQUEST = 1024, // a request frame, header included
    FRAME_UNPACK_ROOM = 16384,
};

enum : BYTE {
    FRAME_MAGIC = '@',
    FRAME_MAGIC_SLOW = '#', // the live feed's slow-network marker
};

// Answer types with a fixed meaning of their own.
enum : BYTE {
    ANSWER_HEARTBEAT = 1,
    ANSWER_ERROR = 2, // 2 bytes, a code byte, a NUL-terminated GBK reason
    ANSWER_LOGIN = 3, // accepted; the body is the server information
    ANSWER_PASSWORD_CHANGED = 30,
    ANSWER_VERSION = 202,
    ANSWER_CONFIG_FILE = 206,
    ANSWER_DATA_LOGIN = 207,
};

inline bool IsFrameHeaderValid(const FrameHeader& head)
{
    return head.m_wLength <= FRAME_MAX_BODY && head.m_byMagic == FRAME_MAGIC && head.m_wIndex < head.m_wCount;
}

inline FrameHeader MakeFrameHeader(BYTE byType, WORD wLength, WORD wCount = 1, WORD wIndex = 0, BYTE bCompressed = 0)
{
    return FrameHeader { FRAME_MAGIC, byType, wCount, wIndex, wLength, bCompressed, 0 };
}

// Server information (the body of a balancer's login answer, cached as "..\cfg\dsinfo.dat").
enum : int {
    SERVERINFO_SIZE = 128,
    SI_DATE = 0, // u16: day bits 0-4, month 5-8, year 9-15
    SI_MARKET_RIGHTS = 2, // 96 bytes
    SI_FEATURE_RIGHTS = 98, // 16 bytes
    SI_DATA_SERVER = 114, // IPv4, the dotted parts in text order
    SI_OPAQUE_A = 118, // u32
    SI_OPAQUE_B = 122, // u16
    SI_OPAQUE_C = 124, // u32
    MARKET_RIGHTS_SIZE = 96,
    FEATURE_RIGHTS_SIZE = 16,
};

// Little-endian fields of wire bodies, at any alignment.
inline DWORD GetWireU32(const void* p)
{
    DWORD u;
    memcpy(&u, p, 4);
    return u;
}
inline WORD GetWireU16(const void* p)
{
    WORD w;
    memcpy(&w, p, 2);
    return w;
}
inline void PutWireU32(void* p, DWORD u) { memcpy(p, &u, 4); }
inline void PutWireU16(void* p, WORD w) { memcpy(p, &w, 2); }
