/*
 * Packs bytes into LZW codes: the longest string already in the dictionary is extended byte by
 * byte, and at the first miss its code goes out and the string plus that byte becomes a new entry.
 * Entries are found through a hash table kept between calls, and codes are written highest bit
 * first. The end code closes the stream, even for empty input.
 */
#include "tools/quoteserver/LzwEncoder.h"

#include <cstring>

namespace {

constexpr uint32_t TABLE_SIZE = 1 << 16; // open addressing, at most half full
constexpr uint32_t FIRST_CODE = 259;
constexpr uint32_t LAST_ENTRY = 32767;

class CBitWriter {
public:
    explicit CBitWriter(std::string* pOut) : m_pOut(pOut) {}

    void Write(uint32_t uCode, int iWidth)
    {
        for (int i = iWidth - 1; i >= 0; i--) {
            m_uByte = uint8_t(m_uByte << 1 | ((uCode >> i) & 1));
            if (++m_nBits == 8)
                Flush();
        }
    }
    void Finish()
    {
        if (m_nBits > 0) {
            // Moves the last bits to the top of the byte, with zeros below them.
            m_uByte = uint8_t(m_uByte << (8 - m_nBits));
            Flush();
        }
    }

private:
    void Flush()
    {
        m_pOut->push_back(char(m_uByte));
        m_uByte = 0;
        m_nBits = 0;
    }

    std::string* m_pOut;
    uint8_t m_uByte = 0;
    int m_nBits = 0;
};

} // namespace

struct CLzwEncoder::SLOT {
    uint32_t m_uGeneration;
    uint32_t m_uKey; // prefix code << 8 | byte
    uint32_t m_uCode;
};

CLzwEncoder::CLzwEncoder() : m_pSlots(new SLOT[TABLE_SIZE]())
{
}

CLzwEncoder::~CLzwEncoder() = default;

// The slot of the key, or of the empty place where it would go.
int CLzwEncoder::Find(uint32_t uKey) const
{
    uint32_t i = (uKey * 2654435761u) >> 16;
    // The search ends because a generation holds at most 32509 entries (codes 259 to 32767) in
    // 65536 slots.
    while (m_pSlots[i].m_uGeneration == m_uGeneration && m_pSlots[i].m_uKey != uKey)
        i = (i + 1) & (TABLE_SIZE - 1);
    return int(i);
}

std::string CLzwEncoder::Compress(const void* pData, size_t nLen)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    std::string out("WMC15");
    CBitWriter bits(&out);
    int iWidth = 9;
    uint32_t uNext = FIRST_CODE;
    // Empties the table without clearing it, as slots of an older generation count as free.
    m_uGeneration++;

    auto emit = [&](uint32_t uCode) {
        // Code 511 still fits 9 bits; before 512, a 257 goes out in 9 bits and 512 follows in 10.
        while (uCode >= (1u << iWidth)) {
            bits.Write(257, iWidth);
            iWidth++;
        }
        bits.Write(uCode, iWidth);
    };

    if (nLen > 0) {
        uint32_t w = p[0];
        for (size_t i = 1; i < nLen; i++) {
            uint32_t uKey = w << 8 | p[i];
            int iSlot = Find(uKey);
            if (m_pSlots[iSlot].m_uGeneration == m_uGeneration) {
                w = m_pSlots[iSlot].m_uCode;
                continue;
            }
            emit(w);
            if (uNext <= LAST_ENTRY) {
                m_pSlots[iSlot] = SLOT { m_uGeneration, uKey, uNext++ };
            } else {
                // The dictionary is full: start a new one; its first code is a byte.
                emit(258);
                iWidth = 9;
                uNext = FIRST_CODE;
                m_uGeneration++;
            }
            w = p[i];
        }
        emit(w);
    }
    emit(256);
    bits.Finish();
    return out;
}
