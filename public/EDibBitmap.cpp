/*
 * Owns a bitmap with direct access to its pixels, and deletes its device context along with it.
 * Resize makes a new bitmap when the size changes, so pixel pointers taken earlier must be fetched
 * again. Free resets every field, after which Resize can start afresh.
 */
#include "include/EDibBitmap.h"

EDibBitmap::~EDibBitmap() { Free(); }

void EDibBitmap::Free()
{
    if (m_hDC)
        DeleteDC(m_hDC);
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
    m_hDC = nullptr;
    m_hBitmap = nullptr;
    m_pBits = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBytesPerRow = 0;
    m_nStride = 0;
    m_uImageSize = 0;
}

bool EDibBitmap::Resize(HDC /*hdc*/, int nWidth, int nHeight)
{
    if (nWidth < 1)
        nWidth = 1;
    if (nHeight < 1)
        nHeight = 1;
    if (m_hBitmap && nWidth == m_nWidth && nHeight == m_nHeight)
        return true;
    if (m_hBitmap) {
        DeleteObject(m_hBitmap);
        m_hBitmap = nullptr;
        m_pBits = nullptr;
    }
    unsigned char* pBits = nullptr;
    int nStride = 0;
    HBITMAP hBitmap = CreateDibSection(nWidth, nHeight, &pBits, &nStride);
    // The old bitmap is already gone here; the null handle makes the next call try again even at
    // the old size.
    if (!hBitmap)
        return false;
    m_hBitmap = hBitmap;
    m_pBits = pBits;
    m_nStride = nStride;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    // Rows of 24-bit pixels are rounded up to 4 bytes: width 5 needs 15 bytes and gets 16.
    m_nBytesPerRow = ((nWidth * 24 + 31) / 32) * 4;
    m_uImageSize = static_cast<UINT>(nHeight) * static_cast<UINT>(m_nBytesPerRow);
    if (m_hDC)
        SelectObject(m_hDC, m_hBitmap);
    return true;
}
