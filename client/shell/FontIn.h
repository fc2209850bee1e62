// A drawing object selected into a drawing context for one scope, then put back and deleted.
#pragma once

#include "platform/gdi/Gdi.h"

class CObjectIn {
public:
    CObjectIn(HDC hdc, HGDIOBJ hObject)
        : m_hdc(hdc)
        , m_hObject(hObject)
        , m_hOld(SelectObject(hdc, hObject))
    {
    }
    ~CObjectIn()
    {
        SelectObject(m_hdc, m_hOld);
        DeleteObject(m_hObject);
    }
    CObjectIn(const CObjectIn&) = delete;
    CObjectIn& operator=(const CObjectIn&) = delete;

private:
    HDC m_hdc;
    HGDIOBJ m_hObject;
    HGDIOBJ m_hOld;
};

// A font of a face, height and weight for one scope.
class CFontIn : public CObjectIn {
public:
    CFontIn(HDC hdc, const char* szFace, int iHeight, int iWeight, bool bItalic = false)
        : CObjectIn(hdc, CreateFont(iHeight, 0, 0, 0, iWeight, bItalic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, szFace))
    {
    }
};
