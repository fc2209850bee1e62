// The capture form over a frozen 1920 x 1080 screen: one step of the rubber band as the
// pointer moves with the button held (the old outline inverted back, the new one inverted
// with the not-xor pen, and the changed parts shown), against repainting the whole frozen
// screen with the outline for each step. A step has to fit in one 16 ms frame.
#include "BenchSupport.h"

#include "client/shell/CaptureDlg.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/Screen.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"

#include <QImage>

#include <cstdint>
#include <memory>

namespace {

const int kWidth = 1920;
const int kHeight = 1080;

QImage FrozenScreen()
{
    static const QImage s_Screen = [] {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; y++) {
            QRgb* pRow = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < kWidth; x++)
                pRow[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
        }
        return image;
    }();
    return s_Screen;
}

// The form shown with the band's anchor set; the pointer of step i.
struct CAPTURE {
    CAPTURE()
    {
        EnsureApplication();
        SetScreenSource([] { return FrozenScreen(); });
        pDlg = std::make_unique<TCaptureDlg>(nullptr);
        pDlg->Show();
        ProcessMessages();
        pDlg->FormMouseDown(mbLeft, ssLeft, 200, 150);
    }
    ~CAPTURE()
    {
        pDlg.reset();
        SetScreenSource({});
    }
    static void PointerAt(int64_t i, int& x, int& y)
    {
        x = 400 + static_cast<int>((i * 7) % 1400);
        y = 300 + static_cast<int>((i * 3) % 700);
    }
    std::unique_ptr<TCaptureDlg> pDlg;
};

void BandStepOurs(BenchState& state)
{
    CAPTURE capture;
    int64_t i = 0;
    for (auto _ : state) {
        int x, y;
        CAPTURE::PointerAt(i++, x, y);
        capture.pDlg->FormMouseMove(ssLeft, x, y);
        ProcessMessages();
    }
}

// The whole frozen screen painted again with the band at its new place.
void BandStepRepaintRef(BenchState& state)
{
    CAPTURE capture;
    int64_t i = 0;
    for (auto _ : state) {
        int x, y;
        CAPTURE::PointerAt(i++, x, y);
        capture.pDlg->m_ptDrag = POINT {x, y};
        capture.pDlg->Repaint();
        ProcessMessages();
    }
}

} // namespace

BENCH_REGISTER = [] {
    RegisterPair("CaptureBandStep", BandStepOurs, BandStepRepaintRef, BenchClock::Wall);
    return true;
}();
