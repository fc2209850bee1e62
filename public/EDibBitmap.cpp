#include "include/EDibBitmap.h"

EDibBitmap::~EDibBitmap()
{
    if (m_hDC)
        DeleteDC(m_hDC);
    if (m_hBitmap)
        DeleteObject(m_hBitmap);
}
