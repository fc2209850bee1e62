#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include "support/FormInput.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QRgb Pixel(TControl* p, int x, int y)
{
    return GetWindowBuffer(p->Handle()).pixel(x, y) & 0xFFFFFF;
}

QRgb Rgb(TColor c)
{
    const COLORREF cr = ColorToRGB(c);
    return qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)) & 0xFFFFFF;
}

} // namespace

TEST(ExtCtrlsTest, PanelsPaintTheirBevelsColourAndCaption)
{
    TForm form(nullptr);
    TPanel* pPanel = new TPanel(&form);
    pPanel->SetBounds(0, 0, 100, 40);
    pPanel->SetColor(clWhite);
    pPanel->SetCaption(GBK("状态"));
    TPanel* pLowered = new TPanel(&form);
    pLowered->SetBounds(0, 50, 30, 20);
    pLowered->SetBevelOuter(bvLowered);
    form.Show();
    pPanel->Repaint();
    pLowered->Repaint();
    // Raised: light top-left, shadow bottom-right; lowered the other way round.
    EXPECT_EQ(Pixel(pPanel, 0, 0), Rgb(clBtnHighlight));
    EXPECT_EQ(Pixel(pPanel, 99, 39), Rgb(clBtnShadow));
    EXPECT_EQ(Pixel(pPanel, 99, 0), Rgb(clBtnShadow));
    EXPECT_EQ(Pixel(pLowered, 0, 0), Rgb(clBtnShadow));
    EXPECT_EQ(Pixel(pLowered, 29, 19), Rgb(clBtnHighlight));
    EXPECT_EQ(Pixel(pPanel, 5, 5), Rgb(clWhite));
    // The caption is written around the middle.
    int iInk = 0;
    for (int x = 30; x < 70; x++)
        for (int y = 10; y < 30; y++)
            iInk += Pixel(pPanel, x, y) != Rgb(clWhite);
    EXPECT_GT(iInk, 10);
}

TEST(ExtCtrlsTest, SpeedButtonsOfAGroupStayDownOneAtATime)
{
    TForm form(nullptr);
    TSpeedButton* aTools[3];
    std::vector<int> aClicks;
    for (int i = 0; i < 3; i++) {
        aTools[i] = new TSpeedButton(&form);
        aTools[i]->SetBounds(26 * i, 0, 25, 25);
        aTools[i]->SetGroupIndex(7);
        aTools[i]->SetAllowAllUp(true);
        aTools[i]->Tag = i + 1;
        aTools[i]->OnClick = [&](TObject* Sender) { aClicks.push_back(static_cast<TSpeedButton*>(Sender)->Tag); };
    }
    TSpeedButton* pToggle = new TSpeedButton(&form);
    pToggle->SetBounds(0, 30, 25, 25);
    pToggle->SetGroupIndex(1);
    form.Show();
    const QPoint pt(10, 10);
    ClickAt(aTools[0], pt);
    ClickAt(aTools[2], pt);
    EXPECT_EQ((std::vector<bool>{aTools[0]->Down(), aTools[1]->Down(), aTools[2]->Down()}),
              (std::vector<bool>{false, false, true}));
    ClickAt(aTools[2], pt); // all may be up
    EXPECT_FALSE(aTools[2]->Down());
    // Without AllowAllUp a down button stays down, but its click is still raised.
    ClickAt(pToggle, pt);
    ClickAt(pToggle, pt);
    EXPECT_TRUE(pToggle->Down());
    EXPECT_EQ(aClicks, (std::vector<int>{1, 3, 3}));
    // Down from the program raises the others and clicks nothing.
    aTools[1]->SetDown(true);
    aTools[0]->SetDown(true);
    EXPECT_FALSE(aTools[1]->Down());
    EXPECT_EQ(aClicks.size(), 3u);
}

TEST(ExtCtrlsTest, TimersTickInsideModalLoops)
{
    TForm form(nullptr);
    TTimer* pTimer = new TTimer(&form);
    pTimer->SetInterval(5);
    int iTicks = 0;
    pTimer->OnTimer = [&](TObject*) {
        if (++iTicks == 3)
            form.SetModalResult(mrOk);
    };
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(iTicks, 3);
    pTimer->SetEnabled(false);
    const DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < 30)
        ProcessMessages();
    EXPECT_EQ(iTicks, 3);
}

// Stepped, timers wait for the steps of their clock: each fires as often as it fell due, in
// the order they fell due; one a handler frees or restarts is taken as it is then. Out of the
// stepped mode they run by themselves again.
TEST(ExtCtrlsTest, SteppedTimersFireOnlyWithTheirClock)
{
    TForm form(nullptr);
    TTimer::SetStepped(true);
    std::vector<std::string> fired;
    TTimer* pFast = new TTimer(&form);
    pFast->SetInterval(300);
    TTimer* pSlow = new TTimer(&form);
    pSlow->SetInterval(1000);
    TTimer* pGone = new TTimer(&form);
    pGone->SetInterval(500);
    pFast->OnTimer = [&](TObject*) { fired.push_back("fast"); };
    pSlow->OnTimer = [&](TObject*) {
        fired.push_back("slow");
        delete pGone; // due at the same time, after this one
        pGone = nullptr;
    };
    pGone->OnTimer = [&](TObject*) { fired.push_back("gone"); };
    const DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < 40)
        ProcessMessages();
    EXPECT_TRUE(fired.empty()) << "nothing fires by itself";
    TTimer::StepTimers(999);
    EXPECT_EQ(fired, (std::vector<std::string> {"fast", "gone", "fast", "fast"}));
    fired.clear();
    TTimer::StepTimers(1);
    EXPECT_EQ(fired, (std::vector<std::string> {"slow"}));
    fired.clear();
    pFast->SetInterval(50); // restarted: due 50 ms from now
    TTimer::StepTimers(120);
    EXPECT_EQ(fired, (std::vector<std::string> {"fast", "fast"}));
    TTimer::SetStepped(false);
    fired.clear();
    pSlow->SetEnabled(false);
    const DWORD dwRun = GetTickCount();
    while (GetTickCount() - dwRun < 200 && fired.empty())
        ProcessMessages();
    EXPECT_FALSE(fired.empty()) << "out of the stepped mode they run again";
}

// What a stepped timer measures with GetTickCount moves with the steps: a handler that waits
// five seconds between its works does its second work after five stepped seconds, and the
// count never goes back when the stepped mode ends.
TEST(ExtCtrlsTest, TickCountRunsWithTheSteppedClock)
{
    TForm form(nullptr);
    TTimer::SetStepped(true);
    TTimer* pTimer = new TTimer(&form);
    pTimer->SetInterval(1000);
    std::vector<DWORD> works;
    pTimer->OnTimer = [&](TObject*) {
        const DWORD dwNow = GetTickCount();
        if (works.empty() || dwNow - works.back() >= 5000)
            works.push_back(dwNow);
    };
    TTimer::StepTimers(1000);
    ASSERT_EQ(works.size(), 1u);
    TTimer::StepTimers(4000);
    EXPECT_EQ(works.size(), 1u) << "four stepped seconds after the first";
    TTimer::StepTimers(1000);
    EXPECT_EQ(works.size(), 2u) << "five stepped seconds after the first";
    TTimer::StepTimers(60000);
    EXPECT_EQ(works.size(), 14u);
    const DWORD dwStepped = GetTickCount();
    EXPECT_GE(dwStepped - works.front(), 64000u);
    TTimer::SetStepped(false);
    EXPECT_LT(GetTickCount() - dwStepped, 60000u) << "no step back";
}

TEST(ExtCtrlsTest, ImagesLoadBitmapsAndDrawThroughTheirPictures)
{
    CTempFolder folder;
    QImage bitmap(8, 6, QImage::Format_RGB32);
    bitmap.fill(qRgb(0, 128, 0));
    ASSERT_TRUE(bitmap.save(QString::fromStdString(folder.Native("logo.bmp")), "BMP"));
    TForm form(nullptr);
    TImage* pImage = new TImage(&form);
    pImage->SetAutoSize(true);
    EXPECT_FALSE(pImage->Picture()->LoadFromFile(folder.Program("none.bmp").c_str()));
    ASSERT_TRUE(pImage->Picture()->LoadFromFile(folder.Program("LOGO.BMP").c_str()));
    EXPECT_EQ(pImage->Width(), 8);
    EXPECT_EQ(pImage->Height(), 6);
    // Drawing on the picture's canvas changes the bitmap, which the image shows.
    pImage->Picture()->Canvas()->SetPixel(2, 3, clRed);
    form.Show();
    pImage->Repaint();
    EXPECT_EQ(Pixel(pImage, 2, 3), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pImage, 5, 1), qRgb(0, 128, 0) & 0xFFFFFF);
    // Stretched, it fills the control.
    pImage->SetAutoSize(false);
    pImage->SetStretch(true);
    pImage->SetBounds(0, 0, 16, 12);
    pImage->Repaint();
    EXPECT_EQ(Pixel(pImage, 5, 7), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pImage, 15, 11), qRgb(0, 128, 0) & 0xFFFFFF);
}

TEST(ExtCtrlsTest, SplittersResizeTheControlTheyTouchWithinTheLimits)
{
    struct Case {
        TAlign eAlign;
        int iDrag;     // pixels along the axis, right or down positive
        int iSize;     // of the resized control after the drag
        int iMoved;    // OnMoved count
    };
    // Client 400 x 300, the control 100, the splitter 3, MinSize 30: at most 400 - 3 - 30.
    const Case aCases[] = {
        {alLeft, 50, 150, 1},   {alLeft, -80, 30, 1},    {alLeft, 500, 367, 1}, {alLeft, 0, 100, 0},
        {alRight, -50, 150, 1}, {alRight, 90, 30, 1},    {alRight, -900, 367, 1},
        {alBottom, -40, 140, 1}, {alBottom, -400, 267, 1}, {alTop, 20, 120, 1},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(testing::Message() << "align " << c.eAlign << " drag " << c.iDrag);
        const bool bHorz = c.eAlign == alLeft || c.eAlign == alRight;
        TForm form(nullptr);
        form.SetClientWidth(400);
        form.SetClientHeight(300);
        TPanel* pControl = new TPanel(&form);
        pControl->SetBounds(0, 0, 100, 100);
        pControl->SetAlign(c.eAlign);
        TSplitter* pSplitter = new TSplitter(&form);
        pSplitter->SetAlign(c.eAlign);
        pSplitter->SetBounds(0, 0, 3, 3);
        TPanel* pRest = new TPanel(&form);
        pRest->SetAlign(alClient);
        int iMoved = 0;
        pSplitter->OnMoved = [&](TObject* Sender) {
            EXPECT_EQ(Sender, pSplitter);
            iMoved++;
        };
        form.Show();
        ASSERT_EQ(bHorz ? pSplitter->Width() : pSplitter->Height(), 3);
        // Pressed in the middle, dragged in two steps.
        const QPoint ptPress(pSplitter->Width() / 2, pSplitter->Height() / 2);
        const QPoint ptStep = bHorz ? QPoint(c.iDrag / 2, 0) : QPoint(0, c.iDrag / 2);
        MousePress(pSplitter, ptPress);
        const POINT ptScreen = pSplitter->ClientToScreen(POINT{ptPress.x(), ptPress.y()});
        auto MoveToScreen = [&](QPoint ptDelta) {
            const POINT pt = pSplitter->ScreenToClient(POINT{ptScreen.x + ptDelta.x(), ptScreen.y + ptDelta.y()});
            MouseMoveTo(pSplitter, QPoint(pt.x, pt.y), Qt::LeftButton);
        };
        MoveToScreen(ptStep);
        MoveToScreen(ptStep * 2 + (bHorz ? QPoint(c.iDrag % 2, 0) : QPoint(0, c.iDrag % 2)));
        EXPECT_EQ(iMoved, 0) << "only when the drag ends";
        const POINT ptUp = pSplitter->ScreenToClient(POINT{ptScreen.x + (bHorz ? c.iDrag : 0),
                                                            ptScreen.y + (bHorz ? 0 : c.iDrag)});
        MouseRelease(pSplitter, QPoint(ptUp.x, ptUp.y));
        EXPECT_EQ(bHorz ? pControl->Width() : pControl->Height(), c.iSize);
        EXPECT_EQ(iMoved, c.iMoved);
        // The splitter stays against the control; the rest fills what is left.
        switch (c.eAlign) {
        case alLeft:
            EXPECT_EQ(pSplitter->Left(), pControl->Width());
            EXPECT_EQ(pRest->Width(), 400 - 3 - c.iSize);
            break;
        case alRight:
            EXPECT_EQ(pControl->Left(), 400 - c.iSize);
            EXPECT_EQ(pSplitter->Left() + 3, pControl->Left());
            EXPECT_EQ(pRest->Width(), 400 - 3 - c.iSize);
            break;
        case alTop:
            EXPECT_EQ(pSplitter->Top(), c.iSize);
            EXPECT_EQ(pRest->Height(), 300 - 3 - c.iSize);
            break;
        default:
            EXPECT_EQ(pControl->Top(), 300 - c.iSize);
            EXPECT_EQ(pSplitter->Top() + 3, pControl->Top());
            EXPECT_EQ(pRest->Height(), 300 - 3 - c.iSize);
            break;
        }
    }
}

TEST(ExtCtrlsTest, ASplitterWithNothingToResizeOrARightButtonDoesNothing)
{
    int iMoved = 0;
    {
        TForm form(nullptr);
        form.SetClientWidth(200);
        form.SetClientHeight(100);
        TSplitter* pSplitter = new TSplitter(&form); // alone on the left edge
        TPanel* pRest = new TPanel(&form);
        pRest->SetAlign(alClient);
        pSplitter->OnMoved = [&](TObject*) { iMoved++; };
        form.Show();
        MousePress(pSplitter, QPoint(1, 5));
        MouseMoveTo(pSplitter, QPoint(40, 5), Qt::LeftButton);
        MouseRelease(pSplitter, QPoint(40, 5));
        EXPECT_EQ(pSplitter->Left(), 0);
        EXPECT_EQ(pRest->Width(), 197);
    }
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    TPanel* pLeft = new TPanel(&form);
    pLeft->SetBounds(0, 0, 50, 100);
    pLeft->SetAlign(alLeft);
    TSplitter* pSplitter = new TSplitter(&form);
    pSplitter->OnMoved = [&](TObject*) { iMoved++; };
    form.Show();
    ASSERT_EQ(pSplitter->Left(), 50);
    MousePress(pSplitter, QPoint(1, 5), Qt::RightButton);
    MouseMoveTo(pSplitter, QPoint(40, 5), Qt::RightButton);
    MouseRelease(pSplitter, QPoint(40, 5), Qt::RightButton);
    EXPECT_EQ(pLeft->Width(), 50);
    EXPECT_EQ(iMoved, 0);
    // The control it resizes going away in the middle of a drag lets it go.
    MousePress(pSplitter, QPoint(1, 5));
    delete pLeft;
    MouseMoveTo(pSplitter, QPoint(40, 5), Qt::LeftButton);
    MouseRelease(pSplitter, QPoint(40, 5));
    EXPECT_EQ(iMoved, 0);
}
