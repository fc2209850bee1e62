// The server side of the frame bodies' LZW variant: what LCompressLite expands. Codes start
// 9 bits wide; a widen code (257) goes out before a code needs one more bit, and a clear code
// (258) before a dictionary entry would reach 32768, so no code or prefix exceeds 32767.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Bodies the client expands into its 16384-byte room must stay at or below this size: the
// decoder wants 5 bytes of room left before it reads each code, the end code included.
constexpr size_t LZW_MAX_EXPANDED = 16379;

class CLzwEncoder {
public:
    CLzwEncoder();
    ~CLzwEncoder();
    CLzwEncoder(const CLzwEncoder&) = delete;
    CLzwEncoder& operator=(const CLzwEncoder&) = delete;

    // "WMC15", the codes of the data, the end code.
    std::string Compress(const void* pData, size_t nLen);

private:
    struct SLOT;
    int Find(uint32_t uKey) const;

    std::unique_ptr<SLOT[]> m_pSlots;
    uint32_t m_uGeneration = 0;
};
