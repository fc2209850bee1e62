// The Qt side of the form library's controls (used inside platform/ only): the widget that
// shows a control turns Qt's events into the control's messages, runs Qt's own handling when
// the window procedure passes a message on, and paints into the control's back buffer.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/StringList.h"

#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <string>
#include <string_view>
#include <utility>

// A colour of the form library as Qt draws it.
inline QColor QColorOf(TColor Color)
{
    return ColorFromRef(ColorToRGB(Color));
}

// A hint as a tool tip that shows it as it is: a text Qt would take for markup is escaped.
QString ToolTipText(std::string_view sHintGbk);

class QKeyEvent;
class QTextDocument;
class QMouseEvent;
class QPaintEvent;
class QWheelEvent;

class CControlLink : public CWindowBuffer {
public:
    CControlLink(TControl* pControl, QWidget* pWidget);
    virtual ~CControlLink();
    CControlLink(const CControlLink&) = delete;
    CControlLink& operator=(const CControlLink&) = delete;

    QWidget* Widget() const { return m_pWidget; }
    TControl* Control() const { return m_pControl; }
    void Detach(); // the control is going; the widget stays inert until deleted
    // Events of the widget are being handled (the control must not delete it now).
    bool Busy() const { return m_iDepth > 0; }
    // The widget or one inside it is busy: deleting it would free a handler's own link.
    static bool BusyWithin(const QWidget* pWidget);

    // CWindowBuffer: the control's back buffer for BeginPaint, GetDC and InvalidateRect.
    CSurface* Surface() override { return &m_Surface; }
    void Invalidate(const QRect& rc, bool bErase) override;
    void Update() override;
    QRegion Validate(bool* pbErase) override;
    void Present(const QRegion& rgn) override;
    void ResizeSurface(int cx, int cy);

    // Qt's handling of a message: the Qt event the message came from when it is the one
    // being dispatched, else an event made from the message.
    void Stock(TMessage& Message);
    // The stock painting of the widget into the back buffer, over the background colour.
    void StockPaint();
    // The widget's own context menu for the WM_CONTEXTMENU being dispatched; false when it
    // has none (the request then goes to the parent).
    bool StockContextMenu();
    // Fills a part of the back buffer with what lies behind the control: its colour, or for
    // a transparent one the parent's picture.
    void PaintBackground(QPainter& p, const QRect& rc, bool bTransparent);

protected:
    // The widget's event and viewport-event overrides call this first; true means the event
    // was taken here and the widget's own handling must not run.
    bool Route(QEvent* e, bool bViewport);
    virtual bool StockEvent(QEvent* e) = 0;
    virtual bool StockViewportEvent(QEvent* e) { return StockEvent(e); }
    virtual bool IsScrollArea() const { return false; }

    QImage* m_pRedirect = nullptr; // where the widget's own painting goes now

private:
    // The Qt event behind the message being dispatched.
    struct STASH {
        UINT uMsg = 0;
        QEvent* pEvent = nullptr;
        bool bViewport = false;
    };
    // A key press in progress: its key message reached DefaultHandler, and the characters
    // that did.
    struct KEYPRESS {
        bool bActive = false;
        bool bDownPassed = false;
        std::string sPassed;
    };

    bool Input(UINT uMsg, WPARAM wParam, LPARAM lParam, QEvent* e, bool bViewport, std::string_view sTyped = {});
    LRESULT Send(UINT uMsg, WPARAM wParam, LPARAM lParam, QEvent* e, bool bViewport);
    void Mouse(QMouseEvent* e, bool bViewport);
    void Wheel(QWheelEvent* e, bool bViewport);
    void KeyPress(QKeyEvent* e);
    void KeyRelease(QKeyEvent* e);
    void Paint(QPaintEvent* e);
    void SendPaint(QPaintEvent* e);
    bool Deliver(QEvent* e, bool bViewport);
    void DeliverKey(QKeyEvent* e, UINT uVk);
    void Synthesize(TMessage& Message);

    TControl* m_pControl;
    QWidget* m_pWidget;
    CSurface m_Surface;
    QRegion m_rgnInvalid;
    bool m_bErase = false;
    QRegion m_rgnPresent; // drawn outside a paint, to be shown
    QPaintEvent* m_pPaintEvent = nullptr;
    bool m_bInPaint = false;
    STASH m_Stash;
    KEYPRESS m_Key;
    char m_cLeadByte = 0; // first byte of a double-byte character sent as WM_CHAR
    int m_iDepth = 0;
};

// The widget of a control, over the stock Qt widget QBase.
template <class QBase>
class TControlWidget : public QBase, public CControlLink {
public:
    template <class... A>
    explicit TControlWidget(TControl* pControl, A&&... args)
        : QBase(std::forward<A>(args)...)
        , CControlLink(pControl, this)
    {
    }

protected:
    // The event and the stock handling after it are events of the control (CEventScope).
    bool event(QEvent* e) override
    {
        CEventScope scope(Control());
        return Route(e, false) || QBase::event(e);
    }
    bool StockEvent(QEvent* e) override { return QBase::event(e); }
    QPaintDevice* redirected(QPoint* pOffset) const override
    {
        if (!m_pRedirect)
            return QBase::redirected(pOffset);
        if (pOffset)
            *pOffset = QPoint();
        return m_pRedirect;
    }
    QPainter* sharedPainter() const override { return m_pRedirect ? nullptr : QBase::sharedPainter(); }
};

// The widget of a control over a scroll area: input arrives on the viewport (the client area).
template <class QBase>
class TScrollControlWidget : public TControlWidget<QBase> {
public:
    using TControlWidget<QBase>::TControlWidget;

protected:
    bool viewportEvent(QEvent* e) override
    {
        CEventScope scope(this->Control());
        return this->Route(e, true) || QBase::viewportEvent(e);
    }
    bool StockViewportEvent(QEvent* e) override { return QBase::viewportEvent(e); }
    bool IsScrollArea() const override { return true; }
};

// The lines of a text document (memos, rich edits): its blocks; an empty document has none.
class TDocumentStrings : public TStrings {
public:
    explicit TDocumentStrings(QTextDocument* pDoc)
        : m_pDoc(pDoc)
    {
    }
    int Count() const override;
    std::string Get(int Index) const override;
    void Put(int Index, std::string_view S) override;
    void Insert(int Index, std::string_view S) override;
    void Delete(int Index) override;
    void Clear() override;

private:
    QTextDocument* m_pDoc;
};
