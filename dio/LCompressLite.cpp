/*
 * Expands a marked LZW stream into the caller's buffer. The bit reader supplies codes of the
 * current width; each is followed back through its prefixes onto a stack, then popped into the
 * output in forward order. Every string after a run's first byte also defines the next dictionary
 * entry until the table is full. Stack and dictionary belong to the object, so one object can
 * serve only one call at a time.
 */
#include "dio/LCompressLite.h"

#include <cstring>

namespace {

// Reads codes most significant bit first through a 64-bit window; a code whose bits do not
// all lie in the input ends the input.
class CBitReader {
public:
    CBitReader(const BYTE* pData, int nLen) : m_p(pData), m_pEnd(pData + nLen) {}

    bool Read(int iWidth, DWORD* puCode)
    {
        if (m_nBits < iWidth) {
            // Up to 56 unread bits leave room for another byte in the 64-bit window.
            while (m_nBits <= 56 && m_p < m_pEnd) {
                m_uWindow = m_uWindow << 8 | *m_p++;
                m_nBits += 8;
            }
            if (m_nBits < iWidth)
                return false;
        }
        m_nBits -= iWidth;
        *puCode = DWORD(m_uWindow >> m_nBits) & ((1u << iWidth) - 1);
        return true;
    }

private:
    const BYTE* m_p;
    const BYTE* m_pEnd;
    // Only the low m_nBits bits are unread; used bits above them are masked off in Read.
    uint64_t m_uWindow = 0;
    int m_nBits = 0;
};

} // namespace

int LCompressLite::Decompress(const BYTE* pIn, int nInLen, BYTE* pOut, int nRoom, int* pnOut)
{
    *pnOut = 0;
    if (nInLen < 5 || memcmp(pIn, "WMC15", 5) != 0)
        return LZW_NO_MARK;
    CBitReader reader(pIn + 5, nInLen - 5);
    int nOut = 0;
    int iResult = LZW_OK;
    DWORD uCode;

    // One dictionary run per pass: from the start or a clear code to the next clear.
    for (;;) {
        int iWidth = 9;
        DWORD uNext = LZW_FIRST_CODE;
        // Input that runs out ends the data just as code 256 does, with LZW_OK.
        if (!reader.Read(iWidth, &uCode) || uCode == 256)
            break;
        // The dictionary is empty here, so a run can only start with a plain byte.
        if (uCode > 255) {
            iResult = LZW_BAD_CODE;
            break;
        }
        if (nOut >= nRoom) {
            iResult = LZW_NO_ROOM;
            break;
        }
        pOut[nOut++] = BYTE(uCode);
        DWORD uPrev = uCode;
        BYTE byFirst = BYTE(uCode);
        bool bClear = false;

        while (!bClear) {
            // Five free bytes are demanded before each further code, even an end code: with nRoom
            // 100, nOut 96 already stops.
            if (nOut > nRoom - 5) {
                iResult = LZW_NO_ROOM;
                break;
            }
            if (!reader.Read(iWidth, &uCode) || uCode == 256)
                break;
            if (uCode == 258) {
                bClear = true;
                break;
            }
            if (uCode == 257) {
                if (++iWidth > LZW_MAX_WIDTH) {
                    iResult = LZW_BAD_CODE;
                    break;
                }
                continue;
            }
            // Only a defined code or the one being defined is legal.
            if (uCode > uNext || uCode >= LZW_MAX_CODE) {
                iResult = LZW_BAD_CODE;
                break;
            }
            int nStack = 0;
            DWORD uWalk = uCode;
            // The code being defined is the previous string plus its own first byte. After 'A',
            // code 259 pushes 'A', walks 65 and yields "AA".
            if (uCode == uNext) {
                m_abStack[nStack++] = byFirst;
                uWalk = uPrev;
            }
            while (uWalk > 255) {
                if (uWalk < LZW_FIRST_CODE || uWalk >= LZW_MAX_CODE || nStack >= LZW_MAX_CODE) {
                    iResult = LZW_BAD_CODE;
                    break;
                }
                const ENTRY& entry = m_aDict[uWalk];
                m_abStack[nStack++] = BYTE(entry.m_uChar);
                if (entry.m_uPrefix > LZW_MAX_PREFIX) {
                    iResult = LZW_BAD_CODE;
                    break;
                }
                uWalk = entry.m_uPrefix;
            }
            if (iResult != LZW_OK)
                break;
            m_abStack[nStack++] = BYTE(uWalk);
            // Checked before copying, so a string that does not fit is not written in part.
            if (nStack > nRoom - nOut) {
                iResult = LZW_NO_ROOM;
                break;
            }
            byFirst = BYTE(uWalk);
            while (nStack > 0)
                pOut[nOut++] = m_abStack[--nStack];
            // Once full, the dictionary stays as it is and decoding goes on with the existing
            // entries.
            if (uNext < LZW_MAX_CODE) {
                m_aDict[uNext].m_uPrefix = uPrev;
                m_aDict[uNext].m_uChar = DWORD(int32_t(int8_t(byFirst)));
                uNext++;
            }
            uPrev = uCode;
        }
        if (!bClear)
            break;
    }
    *pnOut = nOut;
    return iResult;
}
