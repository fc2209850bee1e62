/*
 * Gives cursor handles over Qt cursors and shows them on the widget under the pointer.
 * SendSetCursor records that widget and sends WM_SETCURSOR to the window; a SetCursor call made
 * while that message is handled then acts on the recorded widget. The widget's original cursor is
 * kept as a property on the widget itself, so the class cursor handle can bring it back. The
 * current handle and the widget are globals shared by these calls.
 */
#include "platform/win/Cursor.h"

#include "platform/msg/MsgCore.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

struct HCURSOR__ {
    QCursor cursor;
    bool bClass = false; // the widget's own
};

namespace {

const char* const kClassCursorProperty = "telvaroClassCursor";

// Becomes null by itself when the widget is destroyed, so SetCursor then only records the handle.
QPointer<QWidget> g_pUnder; // where SetCursor shows
HCURSOR g_hCurrent = nullptr;

// Widgets keep what they showed before the first cursor was set on them, to go back to.
void KeepClassCursor(QWidget* pWidget)
{
    if (pWidget->property(kClassCursorProperty).isValid())
        return;
    // False stands for "had no cursor of its own". It is still a valid QVariant, so the check
    // above keeps a later call from storing a program cursor as the original.
    pWidget->setProperty(kClassCursorProperty, pWidget->testAttribute(Qt::WA_SetCursor)
                                                   ? QVariant::fromValue(pWidget->cursor())
                                                   : QVariant(false));
}

void RestoreClassCursor(QWidget* pWidget)
{
    const QVariant v = pWidget->property(kClassCursorProperty);
    if (!v.isValid())
        return; // never changed
    if (v.userType() == QMetaType::QCursor)
        pWidget->setCursor(v.value<QCursor>());
    else if (pWidget->testAttribute(Qt::WA_SetCursor))
        pWidget->unsetCursor();
}

void Show(QWidget* pWidget, const QCursor& cursor)
{
    KeepClassCursor(pWidget);
    // Setting is skipped when the shape is already shown, except for pictures: they all have the
    // shape BitmapCursor, so two different ones would compare equal.
    if (!pWidget->testAttribute(Qt::WA_SetCursor) || pWidget->cursor().shape() != cursor.shape() ||
        cursor.shape() == Qt::BitmapCursor)
        pWidget->setCursor(cursor);
}

} // namespace

HCURSOR CursorOfShape(Qt::CursorShape eShape)
{
    // One handle per shape, so repeated calls give the same pointer; the map is never destroyed
    // and stays usable during exit.
    static std::map<int, HCURSOR>& s_map = *new std::map<int, HCURSOR>;
    HCURSOR& hCursor = s_map[eShape];
    if (!hCursor)
        hCursor = new HCURSOR__{QCursor(eShape), false};
    return hCursor;
}

HCURSOR CreatePictureCursor(const char* const* ppRows, int nRows, int nHotX, int nHotY)
{
    if (!ppRows || nRows < 1 || !ppRows[0])
        return nullptr;
    // The first row fixes the width: with rows "#o" and "#" the image is 2 by 2 and pixel (1, 1)
    // stays transparent. Longer rows are cut.
    const int nWidth = static_cast<int>(std::strlen(ppRows[0]));
    if (nWidth < 1)
        return nullptr;
    QImage image(nWidth, nRows, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < nRows; y++) {
        const char* pRow = ppRows[y];
        for (int x = 0; x < nWidth && pRow && pRow[x]; x++) {
            if (pRow[x] == '#')
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (pRow[x] == 'o')
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    return new HCURSOR__{QCursor(QPixmap::fromImage(image), nHotX, nHotY), false};
}

HCURSOR ClassCursor()
{
    static HCURSOR s_hCursor = new HCURSOR__{QCursor(), true};
    return s_hCursor;
}

HCURSOR LoadCursor(void* hInstance, const char* szCursorName)
{
    // The name carries a number in the pointer itself, as 32513 for the I-beam; values above
    // 0xFFFF are taken as real strings and give null.
    const uintptr_t uId = reinterpret_cast<uintptr_t>(szCursorName);
    if (hInstance || uId > 0xFFFF)
        return nullptr;
    static const std::pair<uintptr_t, Qt::CursorShape> kSystem[] = {
        {32512, Qt::ArrowCursor},   {32513, Qt::IBeamCursor},   {32514, Qt::WaitCursor},
        {32642, Qt::SizeFDiagCursor}, {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor},
        {32645, Qt::SizeVerCursor}, {32646, Qt::SizeAllCursor}, {32648, Qt::ForbiddenCursor},
        {32650, Qt::BusyCursor},
    };
    for (const auto& [uSystem, eShape] : kSystem)
        if (uSystem == uId)
            return CursorOfShape(eShape);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR hCursor)
{
    // Recorded even with no widget to show it on, so GetCursor and the next return value stay
    // right.
    const HCURSOR hOld = std::exchange(g_hCurrent, hCursor);
    QWidget* pWidget = g_pUnder;
    if (!pWidget)
        return hOld;
    if (!hCursor)
        Show(pWidget, QCursor(Qt::BlankCursor));
    else if (hCursor->bClass)
        RestoreClassCursor(pWidget);
    else
        Show(pWidget, hCursor->cursor);
    return hOld;
}

HCURSOR GetCursor()
{
    return g_hCurrent;
}

void PointerOver(QWidget* pUnder)
{
    g_pUnder = pUnder;
}

QWidget* CursorWidget()
{
    return g_pUnder;
}

LRESULT SendSetCursor(HWND hWnd, QWidget* pUnder, UINT uMouseMsg)
{
    PointerOver(pUnder);
    return SendMessage(hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hWnd), MAKELPARAM(HTCLIENT, uMouseMsg));
}
