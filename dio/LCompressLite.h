// The LZW variant of the quote service's compressed frame bodies: "WMC15", then codes packed
// most significant bit first. Codes 0-255 are bytes, 256 ends, 257 widens the codes by one
// bit, 258 empties the dictionary, 259 and above are dictionary strings.
#pragma once

#include "platform/core/PlatTypes.h"

enum : int {
    LZW_OK = 0,
    LZW_NO_ROOM = 201,
    LZW_NO_MARK = 203,
    LZW_BAD_CODE = 206,
};

enum : int {
    LZW_FIRST_CODE = 259,
    LZW_MAX_CODE = 35023,   // codes from here on are out of range
    LZW_MAX_PREFIX = 32767, // a dictionary entry never continues a longer code
    LZW_MAX_WIDTH = 16,
};

// Made once per client: the work areas live inside the object, so a call allocates nothing.
class LCompressLite {
public:
    // Expands nInLen bytes into pOut (nRoom bytes): LZW_OK with *pnOut set, or an error code.
    // On an error pOut holds a partial result. Never reads or writes outside the buffers.
    int Decompress(const BYTE* pIn, int nInLen, BYTE* pOut, int nRoom, int* pnOut);

private:
    struct ENTRY {
        DWORD m_uPrefix;
        DWORD m_uChar; // sign-extended byte
    };

    BYTE m_abStack[35024];
    ENTRY m_aDict[35072];
};
