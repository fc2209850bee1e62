// Forms: top-level windows (dialogs, the main window) or, with a parent, borderless child
// windows (panes). A form is built in code: its constructor makes and places its components
// and ends with DoCreate, which raises OnCreate. ShowModal runs a nested message loop, in
// which posted messages, socket events and timers go on, until ModalResult becomes non-zero.
#pragma once

#include "platform/forms/Controls.h"

#include <QPoint>

#include <exception>

class QMenuBar;
class TMainMenu;

typedef unsigned TBorderIcons;
enum : TBorderIcons {
    biSystemMenu = 0x01,
    biMinimize = 0x02,
    biMaximize = 0x04,
};
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

typedef std::function<void(TObject* Sender, TCloseAction& Action)> TCloseEvent;
typedef std::function<void(TObject* Sender, bool& CanClose)> TCloseQueryEvent;

class TForm : public TCustomControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    void WndProc(TMessage& Message) override;
    // With a parent the form is a child window inside it, without a frame of its own.
    void SetParent(TWinControl* AParent) override;
    // Showing raises OnCreate (once), places the form as Position says and raises OnShow;
    // hiding raises OnHide.
    void SetVisible(bool Value) override;
    // Shows the form and, a top-level one, brings it to the front of the other windows and
    // activates it (unless NoActivate), whether it was showing already or not.
    void Show();
    // Shows it as Show does, but leaves the keyboard where it is: for a window that a notice
    // shows, not the user. A click activates it as any window.
    void ShowInactive();
    RECT ClientRect() const override;
    // A top-level form asks itself WM_GETMINMAXINFO first: the size is kept within the
    // answer's tracking sizes, which also bound resizing by the window system.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    // The answer to WM_GETMINMAXINFO, the defaults filled in before it is sent: maximised
    // size and position the work area of the form's screen, tracking sizes unbounded.
    MINMAXINFO MinMaxInfo();
    // Width of the sizing border that a borderless top-level form with WS_THICKFRAME draws
    // around its client area (0 otherwise); dragging it resizes the window.
    int SizingBorder() const;

    void DoCreate();
    // A top-level form centred on pCentre (on the work area of the screen for null), then
    // moved as little as needed to keep it, frame and all, inside that screen's work area.
    void CentreOn(const TForm* pCentre);
    // Shows the form and runs messages until ModalResult is non-zero and the form agrees to
    // close (OnCloseQuery, OnClose); hides it and returns ModalResult. 0 when the form is
    // shown already. Never delete the form while it is modal: Close or Release it. Release
    // ends the loop without asking (ModalResult mrCancel unless set) and deletes the form
    // after ShowModal has returned. Deleted all the same (with its owner), the loop ends
    // and ShowModal returns without touching the form.
    int ShowModal();
    bool Modal() const { return m_pModal != nullptr; }
    int ModalResult() const { return m_iModalResult; }
    void SetModalResult(int Value);
    // Modal: ModalResult becomes mrCancel. Otherwise OnCloseQuery, then OnClose with the
    // action caHide, which it may change (caFree releases the form).
    void Close();
    // Deletes the form once the messages already posted have been handled and no event of
    // its controls or components is on the stack any more (a handler that releases its form
    // and then shows a message box finishes on the living form).
    void Release();
    virtual bool CloseQuery();

    TFormBorderStyle BorderStyle() const { return m_eBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return m_uBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TPosition Position() const { return m_ePosition; }
    void SetPosition(TPosition Value) { m_ePosition = Value; }
    TFormStyle FormStyle() const { return m_eFormStyle; }
    void SetFormStyle(TFormStyle Value);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    // Full screen: the window, in its normal state and without its sizing frame, covers its
    // whole screen; back: bounds, sizing frame and window state as they were. Either way the
    // form comes to the front and is activated. A hidden form or a child form stays as it is.
    bool FullScreen() const { return m_bFullScreen; }
    void SetFullScreen(bool Value);
    bool KeyPreview() const { return m_bKeyPreview; }
    void SetKeyPreview(bool Value) { m_bKeyPreview = Value; }
    TMainMenu* Menu() const { return m_pMenu; }
    void SetMenu(TMainMenu* Value);
    // The control that has (or, while the form is hidden, will get) the focus.
    TWinControl* ActiveControl() const;
    void SetActiveControl(TWinControl* Value);
    bool Active() const;
    // A top-level form that never takes the activation or the focus when shown or clicked
    // (a floating palette over another window).
    bool NoActivate() const { return m_bNoActivate; }
    void SetNoActivate(bool Value);

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    void Paint() override;
    // The caption is also the title the window system shows for a top-level form.
    void TextChanged() override;
    void ApplyBounds() override;
    void ApplyVisible() override;
    virtual void DoClose(TCloseAction& Action);

private:
    class TFormFrame;
    friend class TFormFrame;
    // A running ShowModal's state; it outlives the form.
    struct MODALLOOP {
        bool bEnd = false;
        bool bAlive = true;
        bool bReleased = false;
        int iResult = 0;
    };

    void ApplyWindowFlags();
    void PlaceOnShow();
    void ApplySizeLimits(const MINMAXINFO& mmi);
    void SysCommand(WPARAM uCommand);
    void StyleChanged(DWORD dwStyle);
    DWORD FrameStyle() const;
    bool CloseModal();
    void DialogKey(UINT uVk);

    TFormFrame* m_pFrame;
    QMenuBar* m_pMenuBar = nullptr;
    TMainMenu* m_pMenu = nullptr;
    int m_iModalResult = mrNone;
    MODALLOOP* m_pModal = nullptr; // of the running ShowModal
    bool m_bCreated = false;
    TFormBorderStyle m_eBorderStyle = bsSizeable;
    TBorderIcons m_uBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition m_ePosition = poDesigned;
    TFormStyle m_eFormStyle = fsNormal;
    bool m_bNoActivate = false;
    TWindowState m_eWindowState = wsNormal;
    HWND m_hActiveControl = nullptr; // to focus when shown
    RECT m_rcRestore{};               // bounds before the form was maximised
    TWindowState m_eRestoreState = wsNormal; // SC_RESTORE of a minimised form goes back to it
    bool m_bThickFrame = true;        // WS_THICKFRAME
    bool m_bFullScreen = false;
    struct {
        RECT rcBounds{};
        TWindowState eState = wsNormal;
        bool bThickFrame = false;
    } m_FullScreenRestore; // what full screen changed
};

// The outermost form a control lies on (the form itself for a form), or null.
TForm* GetParentForm(TControl* Control);

// The message event of the application: sees every posted and input message before it is
// dispatched (never a sent one), in every loop; Handled = true swallows it.
typedef std::function<void(MSG& Msg, bool& Handled)> TMessageEvent;

// The program's application object: the title, the icon of every top-level window, the main
// form, the message loop and the application's message and hint events. One object,
// `Application`; it owns the forms made with it as owner and frees them before Qt goes.
class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Installs OnMessage as the message filter and starts following the pointer for Hint;
    // needs the QApplication. May be called again.
    void Initialize();
    // GBK. The caption of ShowException's box.
    std::string Title() const { return m_sTitle; }
    void SetTitle(std::string_view sGbk);
    // The icon of every top-level window from a .ico file (a program path); false when the
    // file is missing or holds no image, and the icon stays as it was.
    bool LoadIcon(const char* pszIcoPath);
    // The first form handed here becomes the main form.
    void CreateForm(TForm* pForm);
    TForm* MainForm() const;
    // Shows the main form and runs messages until it is closed (hidden or freed) or
    // Terminate is called. Returns at once without a main form.
    void Run();
    void Terminate();
    bool Terminated() const { return m_bTerminated; }
    void ProcessMessages();
    // The exception's text in an error box captioned with the title.
    void ShowException(const std::exception& e);
    // The hint of the control under the pointer (its own, else its nearest parent's), the
    // part after '|' when it has one. OnHint is raised whenever it changes.
    std::string Hint() const { return m_sHint; }
    void SetHint(std::string_view Value);
    HWND Handle() const { return m_hWnd; }

    TMessageEvent OnMessage;
    TNotifyEvent OnHint;

    // The pointer is over this widget now, at this point of it (called by the hint tracker).
    void PointerOver(QWidget* pWidget, QPoint ptWidget = QPoint());
    // Frees the owned forms; run while the QApplication is still alive.
    void FreeComponents() { DestroyComponents(); }

private:
    HWND m_hWnd;
    HWND m_hMainForm = nullptr;
    std::string m_sTitle;
    std::string m_sHint;
    bool m_bTerminated = false;
};

extern TApplication* Application;

// Called with every form that ShowModal has just shown, before its loop runs (tests answer
// modal forms here). One hook at a time; returns the previous one; empty removes it.
typedef std::function<void(TForm& Form)> ModalFormHook;
ModalFormHook SetModalFormHook(ModalFormHook fnHook);
