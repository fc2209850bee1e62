// A font made and selected into a drawing context for one scope, then put back and deleted.
#pragma once

#include "platform/gdi/Gdi.h"

class CFontIn {
public:
    CFontIn(HDC hdc, const char* szFace, int iHeight, int iWeight, bool bItalic = false)
        : m_hdc(hdc)
        , m_hFont(CreateFont(iHeight, 0, 0, 0, iWeight, bItalic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, szFace))
        , m_hOld(SelectObject(hdc, m_hFont))
    {
    }
    ~CFontIn()
    {
        SelectObject(m_hdc, m_hOld);
        DeleteObject(m_hFont);
    }
    CFontIn(const CFontIn&) = delete;
    CFontIn& operator=(const CFontIn&) = delete;

private:
    HDC m_hdc;
    HFONT m_hFont;
    HGDIOBJ m_hOld;
};
