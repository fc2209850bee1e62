// More controls of the form library: panels with bevels, paint boxes, images and their
// pictures, speed buttons, and timers. GUI thread only.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/StdCtrls.h"

#include <QImage>

#include <cstdint>
#include <memory>

class QTimer;
class QToolButton;

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A container that paints its bevels, its colour and its caption.
class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* AOwner);

    TBevelCut BevelOuter() const { return m_eBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TBevelCut BevelInner() const { return m_eBevelInner; }
    void SetBevelInner(TBevelCut Value);
    int BevelWidth() const { return m_iBevelWidth; }
    void SetBevelWidth(int Value);
    int BorderWidth() const { return m_iBorderWidth; }
    void SetBorderWidth(int Value);
    TAlignment Alignment() const { return m_eAlignment; }
    void SetAlignment(TAlignment Value);

protected:
    void Paint() override;
    void AdjustClientRect(RECT& Rect) override;

private:
    void Changed();

    TBevelCut m_eBevelOuter = bvRaised;
    TBevelCut m_eBevelInner = bvNone;
    int m_iBevelWidth = 1;
    int m_iBorderWidth = 0;
    TAlignment m_eAlignment = taCenter;
};

// A rectangle that its OnPaint handler draws on its Canvas.
class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* AOwner);
    TNotifyEvent OnPaint;

protected:
    void Paint() override;
};

// A bitmap that can be loaded from a file and drawn on through its Canvas.
class TPicture : public TObject {
public:
    TPicture();
    ~TPicture() override;

    // Windows bitmaps and the image formats Qt reads; false when the file cannot be read.
    bool LoadFromFile(const char* FileName);
    void Assign(const QImage& Image);
    int Width() const;
    int Height() const;
    bool Empty() const { return m_bEmpty; }
    const QImage& Image() const;
    // Drawing goes into the bitmap; OnChange follows each call.
    TCanvas* Canvas();

    TNotifyEvent OnChange;

private:
    class TPictureCanvas;

    void Changed();

    std::unique_ptr<CSurface> m_pSurface;
    std::unique_ptr<TPictureCanvas> m_pCanvas;
    bool m_bEmpty = true;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* AOwner);

    TPicture* Picture() { return &m_Picture; }
    bool Stretch() const { return m_bStretch; }
    void SetStretch(bool Value);
    bool Center() const { return m_bCenter; }
    void SetCenter(bool Value);
    // The control takes the picture's size.
    bool AutoSize() const { return m_bAutoSize; }
    void SetAutoSize(bool Value);

protected:
    void Paint() override;

private:
    void PictureChanged();

    TPicture m_Picture;
    bool m_bStretch = false;
    bool m_bCenter = false;
    bool m_bAutoSize = false;
};

// A flat or raised button without focus. With a GroupIndex it stays down when clicked and
// raises the other buttons of its group (same parent, same index); AllowAllUp lets a click
// raise it again.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* AOwner);

    bool Down() const { return m_bDown; }
    void SetDown(bool Value);
    int GroupIndex() const { return m_iGroupIndex; }
    void SetGroupIndex(int Value);
    bool AllowAllUp() const { return m_bAllowAllUp; }
    void SetAllowAllUp(bool Value) { m_bAllowAllUp = Value; }
    bool Flat() const;
    void SetFlat(bool Value);
    // The picture's lower-left pixel is its transparent colour; with NumGlyphs > 1 the
    // picture holds that many images side by side (up, disabled, ...) and the first shows.
    TPicture* Glyph() { return &m_Glyph; }
    int NumGlyphs() const { return m_iNumGlyphs; }
    void SetNumGlyphs(int Value);

protected:
    void TextChanged() override;

private:
    void GlyphChanged();
    void Clicked();

    QToolButton* m_pButton;
    TPicture m_Glyph;
    int m_iNumGlyphs = 1;
    bool m_bDown = false;
    int m_iGroupIndex = 0;
    bool m_bAllowAllUp = false;
};

// A bar between an aligned control and the rest of its parent: dragging it resizes that
// control (the sibling with the same Align whose edge it touches) between MinSize and what
// leaves MinSize for the rest, live while dragging. OnMoved follows a drag that changed the
// size. Aligned left by default, 3 pixels wide.
class TSplitter : public TGraphicControl {
public:
    explicit TSplitter(TComponent* AOwner);

    int MinSize() const { return m_iMinSize; }
    void SetMinSize(int Value) { m_iMinSize = Value < 1 ? 1 : Value; }
    TNotifyEvent OnMoved;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    TControl* FindResized() const;
    bool StillSibling(const TControl* Control) const;
    int SizeOf(const TControl* Control) const;
    void ResizeControl(int NewSize);
    bool Horizontal() const { return Align() == alLeft || Align() == alRight; }

    int m_iMinSize = 30;
    TControl* m_pControl = nullptr; // being resized while dragging
    POINT m_ptStart{0, 0};          // screen point of the press
    int m_iStartSize = 0;
    int m_iMaxSize = 0;
};

// Raises OnTimer every Interval milliseconds while Enabled (nested message loops too).
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return m_bEnabled; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return m_uInterval; }
    void SetInterval(unsigned Value);

    TNotifyEvent OnTimer;

    // Tests: while stepped, no timer fires by itself; StepTimers moves a clock of their own on
    // and raises the timers due meanwhile, each as often as it fell due, in the order they fall
    // due (creation order among equals), GetTickCount running ahead with that clock. Leaving
    // the stepped mode starts them again.
    static void SetStepped(bool bStepped);
    static bool Stepped();
    static void StepTimers(unsigned uMilliseconds);
    // Timers that are enabled with an interval (stepped mode).
    static int RunningCount();

private:
    void Restart();
    void Fire();

    QTimer* m_pTimer;
    bool m_bEnabled = true;
    unsigned m_uInterval = 1000;
    uint64_t m_uDue = 0;    // stepped mode: the stepped clock's time it falls due
    uint64_t m_uSerial = 0; // order of creation
};
