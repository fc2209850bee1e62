// The form library's component and control model over Qt widgets.
//
// A control is a C++ object (TButton, TPanel, a form...) shown by one Qt widget. It owns a
// window handle of the message core, so posted and sent messages reach it, and every message
// goes through its virtual WndProc. A subclass overrides WndProc, handles what it wants and
// passes the rest to the inherited WndProc; the chain ends in DefaultHandler, which runs Qt's
// own handling of the message (the stock behaviour of the wrapped widget). Input from Qt enters
// as messages through DispatchInputMessage, so the application filter sees it first.
//
// Every control paints into a back buffer of its own: WM_PAINT either runs the stock painting
// into the buffer (DefaultHandler) or is handled with BeginPaint/EndPaint on the buffer's
// device context; WM_NCPAINT follows, then the buffer is shown. Controls that paint themselves
// (TCustomControl, TGraphicControl) draw in Paint() on their Canvas.
//
// Controls of the scroll-area kind (list boxes, memos, rich edits, tree views) buffer their
// frame; their items are painted by Qt in the viewport (owner-drawn list items go through
// CN_DRAWITEM with a context of their own).
//
// Life: a component is deleted by its owner, a control with its parent. A windowed control
// gets CreateParams and WM_CREATE when it is first shown (made on a showing owner, when the
// messages posted so far have been handled); no WM_DESTROY is sent (the derived part of the
// object is gone by then). A form is released, not deleted, from its own handlers: the
// release waits until no event of the form's controls or components is on the stack.
//
// Text is GBK. Events are closures; an unassigned event is never called. Setters change state
// and invalidate; they never paint. GUI thread only.
#pragma once

#include "platform/forms/Classes.h"
#include "platform/forms/Graphics.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/PlainEdit.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
class QImage;
class CControlLink;
class TWinControl;
class TPopupMenu;

// Messages of the form library and of the stock controls.
enum : UINT {
    WM_CONTEXTMENU = 0x007B, // wParam the window, lParam the screen position
    EM_SETSEL = 0x00B1,      // wParam first, lParam one past the last character; (0, -1) all
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,
    BM_GETSTATE = 0x00F2,
    BM_SETSTYLE = 0x00F4,
    CM_BASE = 0xB000,
    CM_DIALOGKEY = CM_BASE + 5, // to a form: a Return or Escape its controls left (wParam the key)
    CM_ENABLEDCHANGED = CM_BASE + 12,
    CM_RELEASE = CM_BASE + 33,
    CM_TABSTOPCHANGED = CM_BASE + 40,
    CM_CHANGED = CM_BASE + 55,
    // to a button from its form: click when the key (wParam, Return or Escape) is yours; lParam
    // 1 when the button has the focus. Answers 1 when it clicked.
    CM_BUTTONKEY = CM_BASE + 100,
    // to a form from one of its buttons: set ModalResult to wParam
    CM_MODALRESULT = CM_BASE + 101,
    CN_BASE = 0xBC00,
    CN_DRAWITEM = CN_BASE + WM_DRAWITEM,
};

// BM_GETSTATE bits.
enum : UINT {
    BST_UNCHECKED = 0,
    BST_CHECKED = 1,
    BST_PUSHED = 4,
    BST_FOCUS = 8,
};

// Modal results (TForm::ModalResult, TButton::ModalResult).
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// A message as a window procedure of the form library sees it; Result is the answer.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};

// The styles of a control's window (the flat frame of the control library changes them).
// WS_BORDER, WS_EX_CLIENTEDGE and WS_EX_STATICEDGE decide whether the stock widget keeps a frame.
struct TCreateParams {
    DWORD Style;
    DWORD ExStyle;
};
enum : DWORD {
    WS_EX_DLGMODALFRAME = 0x00000001,
    WS_EX_WINDOWEDGE = 0x00000100,
    WS_EX_CLIENTEDGE = 0x00000200,
    WS_EX_STATICEDGE = 0x00020000,
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
// Frames of forms; controls use the first two.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
typedef TFormBorderStyle TBorderStyle;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
typedef unsigned TShiftState;
enum : TShiftState {
    ssShift = 0x01,
    ssAlt = 0x02,
    ssCtrl = 0x04,
    ssLeft = 0x08,
    ssRight = 0x10,
    ssMiddle = 0x20,
    ssDouble = 0x40,
};
enum TCursor { crDefault, crArrow, crCross, crIBeam, crSizeWE, crSizeNS, crHSplit, crVSplit, crHandPoint, crHourGlass,
               crSizeAll };

typedef std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)> TMouseEvent;
typedef std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)> TMouseMoveEvent;
typedef std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)> TKeyEvent;
typedef std::function<void(TObject* Sender, char& Key)> TKeyPressEvent;
typedef std::function<void(TObject* Sender, POINT MousePos, bool& Handled)> TContextPopupEvent;

// A visible component: a Qt widget, a window handle and the message procedure.
class TControl : public TComponent {
public:
    // A control whose owner is a windowed control starts with it as parent.
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    HWND Handle() const { return m_hWnd; }
    // The widget of the client area: it paints, gets the input and holds the children.
    QWidget* Widget() const;
    // The widget placed and shown: the client widget, or a form's window around it.
    QWidget* OuterWidget() const;

    // The window procedure. Overrides handle what they want and pass the rest on to the
    // inherited one; the base raises the events and ends in DefaultHandler.
    virtual void WndProc(TMessage& Message);
    // Straight into WndProc (no filter, no subclassing).
    LRESULT Perform(UINT Msg, WPARAM WParam, LPARAM LParam);

    TWinControl* Parent() const { return m_pParent; }
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return m_iLeft; }
    int Top() const { return m_iTop; }
    int Width() const { return m_iWidth; }
    int Height() const { return m_iHeight; }
    void SetLeft(int Value) { SetBounds(Value, m_iTop, m_iWidth, m_iHeight); }
    void SetTop(int Value) { SetBounds(m_iLeft, Value, m_iWidth, m_iHeight); }
    void SetWidth(int Value) { SetBounds(m_iLeft, m_iTop, Value, m_iHeight); }
    void SetHeight(int Value) { SetBounds(m_iLeft, m_iTop, m_iWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    // The client area, origin (0, 0); smaller than the control when scroll bars take room.
    virtual RECT ClientRect() const;
    int ClientWidth() const { return ClientRect().right; }
    int ClientHeight() const { return ClientRect().bottom; }
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    POINT ClientToScreen(POINT Point) const;
    POINT ScreenToClient(POINT Point) const;

    TAlign Align() const { return m_eAlign; }
    void SetAlign(TAlign Value);
    bool Visible() const { return m_bVisible; }
    virtual void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible here and in every parent.
    bool Showing() const;
    bool Enabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool Value);
    void BringToFront();

    // Caption and Text are the same text under the form library's two names.
    std::string Caption() const { return GetText(); }
    void SetCaption(std::string_view Value) { SetText(Value); }
    std::string Text() const { return GetText(); }
    void SetText(std::string_view Value);

    TFont* Font() { return &m_Font; }
    bool ParentFont() const { return m_bParentFont; }
    void SetParentFont(bool Value);
    TColor Color() const { return m_crColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return m_bParentColor; }
    void SetParentColor(bool Value);
    // Shown over the client area on WM_SETCURSOR (crDefault: the widget's own). Inside a
    // control the platform's SetCursor(HCURSOR) is ::SetCursor.
    TCursor Cursor() const { return m_eCursor; }
    void SetCursor(TCursor Value);
    const std::string& Hint() const { return m_sHint; }
    void SetHint(std::string_view Value);
    // The hint for a point of the client area: Hint, or a part's own (tool bar buttons).
    virtual std::string HintAt(int X, int Y) const;
    bool ShowHint() const { return m_bShowHint; }
    void SetShowHint(bool Value);
    TPopupMenu* PopupMenu() const { return m_pPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value) { m_pPopupMenu = Value; }

    void Invalidate();
    void Update();
    void Repaint();
    void Refresh() { Repaint(); }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnResize;
    TContextPopupEvent OnContextPopup;

    // Raise their events; the stock controls call Click when Qt reports a click.
    virtual void Click();
    virtual void DblClick();

protected:
    // The widget that shows the control; subclasses make it in their constructors (through
    // MakeWidget of ControlWidget.h, which also links it here).
    void AttachWidget(QWidget* pWidget, CControlLink* pLink);
    // A window widget around the client widget (a form's frame); deleted with the control.
    void SetOuterWidget(QWidget* pOuter);
    CControlLink* Link() const { return m_pLink; }

    // Qt's own handling of the message: the stock widget's behaviour.
    virtual void DefaultHandler(TMessage& Message);
    // The control paints itself (Paint on the canvas) instead of the stock widget.
    void SetOwnPaint(bool bOwnPaint);
    bool OwnPaint() const { return m_bOwnPaint; }
    // Controls that paint themselves: WM_PAINT ends here, with Canvas on the paint context.
    virtual void Paint() {}
    virtual TCanvas* PaintCanvas() { return nullptr; }
    // Colour and font changed: the stock widget takes them.
    virtual void ApplyColors();

    // The form library's input methods; the base versions raise the events.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void Resize();

    // Text of the control as the widget holds it.
    virtual std::string GetText() const { return m_sText; }
    virtual void TextChanged() { Invalidate(); }

    // A new size: the buffer follows, all is painted again, WM_SIZE tells the control.
    void SizeChanged();
    // Places the outer widget at the control's bounds.
    virtual void ApplyBounds();
    // Shows or hides the outer widget as Visible and the parent say.
    virtual void ApplyVisible();

    // Mouse down and up inside make a click (labels, panels, images, grids, forms).
    bool m_bClickEvents = false;
    // A double click raises OnDblClick.
    bool m_bDoubleClicks = true;
    // The stock painting shows what the parent painted behind the control.
    bool m_bTransparent = false;
    // Erasing fills nothing: the paint covers everything (grids).
    bool m_bOpaque = false;
    // A top-level window (a form), never parented to its owner by default.
    bool m_bTopLevel = false;

    std::string m_sText;

private:
    friend class CControlLink;
    friend class TWinControl;
    friend class TControlCanvas;

    void ParentColorChanged();
    void ParentFontChanged();
    void FontChanged();
    void ColorChanged();
    void MouseMessage(TMessage& Message);
    void ContextMenu(TMessage& Message);

    HWND m_hWnd;
    CControlLink* m_pLink = nullptr; // the widget, deleted with the control
    QWidget* m_pOuter = nullptr;     // a window around it, or null
    TWinControl* m_pParent = nullptr;
    int m_iLeft = 0;
    int m_iTop = 0;
    int m_iWidth = 0;
    int m_iHeight = 0;
    TAlign m_eAlign = alNone;
    bool m_bVisible = true;
    bool m_bEnabled = true;
    bool m_bOwnPaint = false;
    TFont m_Font;
    bool m_bParentFont = true;
    bool m_bFontFromParent = false; // the font is being copied from the parent
    TColor m_crColor = clBtnFace;
    bool m_bParentColor = false;
    TCursor m_eCursor = crDefault;
    std::string m_sHint;
    bool m_bShowHint = false;
    TPopupMenu* m_pPopupMenu = nullptr;
    bool m_bClicked = false; // left button went down inside
    bool m_bAttaching = false; // the constructor is putting the widget on its owner
    TBrush m_Brush;          // of Color, answered to WM_CTLCOLORBTN
};

// A control that can hold other controls, take the focus and get keys.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    void WndProc(TMessage& Message) override;

    int ControlCount() const { return static_cast<int>(m_aControls.size()); }
    TControl* Controls(int Index) const { return m_aControls[static_cast<size_t>(Index)]; }

    bool Focused() const;
    bool CanFocus() const;
    virtual void SetFocus();
    bool TabStop() const { return m_bTabStop; }
    void SetTabStop(bool Value);
    int TabOrder() const;
    void SetTabOrder(int Value);

    // Places the aligned children again (the form library's order: top, bottom, left, right, client).
    void Realign();

    // The windowed controls below this one in tab order: each child, by its TabOrder, followed
    // by its own list.
    void GetTabOrderList(std::vector<TWinControl*>& List) const;
    // The control after (GoForward) or before CurControl in that list, going round: the first
    // that can take the focus, is a tab stop (CheckTabStop) and is a child of this one
    // (CheckParent). From the list's start or end when CurControl is not in it; CurControl
    // itself is the last one looked at; null when none will do.
    TWinControl* FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop, bool CheckParent) const;
    // Focuses FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop), if any.
    void SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop);

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

protected:
    // A self-painting control with a border gets a sunken frame over its edges at WM_NCPAINT:
    // two lines, or one (shadow and highlight) when it was created with WS_EX_STATICEDGE.
    void DefaultHandler(TMessage& Message) override;
    virtual void KeyDown(WORD& Key, TShiftState Shift);
    virtual void KeyUp(WORD& Key, TShiftState Shift);
    virtual void KeyPress(char& Key);
    virtual void DoEnter();
    virtual void DoExit();
    // The window styles of the control; applied when it is first shown.
    virtual void CreateParams(TCreateParams& Params);
    // The part of the client area that aligned children fill.
    virtual void AdjustClientRect(RECT& Rect);
    // The stock widget shows a frame or not.
    virtual void ApplyBorder(bool) {}

    bool m_bBorder = false;     // edit-like controls: a sunken frame (WS_EX_CLIENTEDGE)
    bool m_bIsForm = false;     // forms: key preview, dialog keys
    bool m_bKeyPreview = false; // a form sees its controls' keys first

private:
    friend class TControl;
    friend class CControlLink;

    void CreateHandle();
    void KeyMessage(TMessage& Message);
    void ApplyFocusPolicy();

    std::vector<TControl*> m_aControls; // children, in z-order from the bottom
    bool m_bTabStop = false;
    int m_iTabOrder = -1;
    bool m_bHandleCreated = false;
    bool m_bStaticEdge = false; // created with WS_EX_STATICEDGE instead of WS_EX_CLIENTEDGE
    bool m_bAligning = false;
};

// A windowed control that paints itself in Paint on its Canvas (or in its own WM_PAINT
// handler with BeginPaint and EndPaint); its widget is a plain one made here.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner)
        : TCustomControl(AOwner, false)
    {
    }
    ~TCustomControl() override;
    TCanvas* Canvas() { return m_pCanvas.get(); }

protected:
    // A top-level control (a form) does not go onto its owner.
    TCustomControl(TComponent* AOwner, bool bTopLevel);
    TCanvas* PaintCanvas() override { return m_pCanvas.get(); }

private:
    std::unique_ptr<TCanvas> m_pCanvas;
};

// A control without focus or keys that paints itself in Paint on its Canvas; its widget
// is a plain one made here.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    TCanvas* Canvas() { return m_pCanvas.get(); }

protected:
    TCanvas* PaintCanvas() override { return m_pCanvas.get(); }

private:
    std::unique_ptr<TCanvas> m_pCanvas;
};

// The shift state of the keyboard now, and of a mouse message's key word.
TShiftState KeyboardShiftState();
TShiftState KeysToShiftState(WPARAM wKeys);
// The control behind a handle, or null.
TControl* FindControl(HWND hWnd);
// While a scope lives, an event of the component is being handled: input or a message of a
// control, a timer, a menu click, a modal loop. The component may be deleted meanwhile (the
// scope never touches it), but a form released meanwhile waits (see PostWhenIdle).
class CEventScope {
public:
    explicit CEventScope(const TComponent* pComponent);
    ~CEventScope();
    CEventScope(const CEventScope&) = delete;
    CEventScope& operator=(const CEventScope&) = delete;

private:
    const TComponent* m_pComponent;
};
// An event of the component, of a component it owns or of a control inside it is being
// handled (all the way down both trees).
bool EventsPending(const TComponent* pRoot);
// Posts the message to the control once no event of its trees is being handled any more.
void PostWhenIdle(HWND hWnd, UINT uMsg);
// The outermost parent of a control (the control itself without a parent); its form when
// it sits on one.
TControl* TopParent(TControl* Control);
