// The back buffer of a chart: a 24-bit bottom-up DIB section that the painters also write
// straight into memory, with the memory device context it is selected into while drawing.
#pragma once

#include "platform/gdi/Gdi.h"

#include <cstddef>

class EDibBitmap {
public:
    EDibBitmap() = default;
    // Deletes the memory context (when one is left) and the bitmap.
    ~EDibBitmap();
    EDibBitmap(const EDibBitmap&) = delete;
    EDibBitmap& operator=(const EDibBitmap&) = delete;

    // A bottom-up 24-bit bitmap of the size (a width or height below 1 counts as 1); nothing
    // when the size is unchanged. When creation fails the old bitmap is gone, the handle
    // stays null and the recorded size stays the old one: false. The memory context, when
    // one is kept, gets the new bitmap selected.
    bool Resize(HDC hdc, int nWidth, int nHeight);
    // Deletes the memory context and the bitmap; the buffer is then empty (size 0).
    void Free();

    // The blue byte of pixel (x, y) (green and red follow), or null when the buffer has no
    // pixels or (x, y) lies outside it. Rows are stored bottom-up: row y lies at
    // m_pBits + (m_nHeight - y - 1) * m_nStride.
    unsigned char* PixelBits(int x, int y) const
    {
        if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
            return nullptr;
        return m_pBits + static_cast<ptrdiff_t>(m_nHeight - y - 1) * m_nStride + 3 * static_cast<ptrdiff_t>(x);
    }

    HBITMAP m_hBitmap = nullptr;
    unsigned char* m_pBits = nullptr; // the bottom row; null when there is no bitmap
    HDC m_hDC = nullptr;              // the memory context while drawing, else null
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nBytesPerRow = 0; // ((width * 24 + 31) / 32) * 4
    int m_nStride = 0;      // from one bottom-up row to the next (minus the bytes per row here)
    UINT m_uImageSize = 0;  // height * bytes per row
};
