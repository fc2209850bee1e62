// A cross-hair moved at mouse rate over a 1920 x 1080 pane: two XOR lines and a price label
// drawn through GetDC/ReleaseDC and shown (Qt paints the parts drawn), against the same
// drawing with QPainter straight into an image (not shown, or shown the same way), and
// against XOR written straight into the image's pixels, shown.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <cstdint>


namespace {

const int kWidth = 1920;
const int kHeight = 1080;

// The cross-hair's place in step i.
QPoint At(int64_t i)
{
    return QPoint(static_cast<int>((i * 7) % kWidth), static_cast<int>((i * 3) % kHeight));
}

// The pane: a paint box filling a shown form (the application made first).
struct PANE {
    PANE()
    {
        form.SetBounds(0, 0, kWidth, kHeight);
        pBox = new TPaintBox(&form);
        pBox->SetAlign(alClient);
        form.Show();
        pBox->Repaint();
        ProcessMessages();
        hFont = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "SimSun");
        hPen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    }
    ~PANE()
    {
        DeleteObject(hFont);
        DeleteObject(hPen);
    }
    void Draw(QPoint pt)
    {
        HDC hdc = GetDC(pBox->Handle());
        HPEN hOldPen = SelectObject(hdc, hPen);
        HFONT hOldFont = SelectObject(hdc, hFont);
        SetROP2(hdc, R2_XORPEN);
        MoveToEx(hdc, 0, pt.y(), nullptr);
        LineTo(hdc, kWidth, pt.y());
        MoveToEx(hdc, pt.x(), 0, nullptr);
        LineTo(hdc, pt.x(), kHeight);
        SetTextColor(hdc, RGB(255, 255, 0));
        SetBkColor(hdc, RGB(0, 0, 128));
        TextOut(hdc, 2, pt.y() + 2, "3821.50", 7);
        SelectObject(hdc, hOldPen);
        SelectObject(hdc, hOldFont);
        ReleaseDC(pBox->Handle(), hdc);
    }
    TForm form{nullptr};
    TPaintBox* pBox;
    HFONT hFont;
    HPEN hPen;
};

// The reference: an image drawn on with QPainter, shown by a widget that paints the parts asked.
class TImagePane : public QWidget {
public:
    TImagePane()
        : m_Image(kWidth, kHeight, QImage::Format_RGB32)
        , m_Font(QStringLiteral("SimSun"))
    {
        m_Image.fill(Qt::white);
        m_Font.setPixelSize(12);
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(kWidth, kHeight);
        show();
        QApplication::processEvents();
        m_Painter.begin(&m_Image); // one painter for all steps, as the fastest drawing would keep
        m_Painter.setFont(m_Font);
    }
    // Draws, and has the parts drawn painted when bShow. The lines go through QPainter's XOR
    // or, with bRawXor, straight into the pixels (Qt's raster operations are slow).
    void Draw(QPoint pt, bool bShow, bool bRawXor)
    {
        static const QString s_sLabel = QStringLiteral("3821.50");
        QPainter& p = m_Painter;
        if (bRawXor) {
            uint32_t* pRow = reinterpret_cast<uint32_t*>(m_Image.scanLine(pt.y()));
            for (int x = 0; x < kWidth; x++)
                pRow[x] ^= 0xFFFFFF;
            for (int y = 0; y < kHeight; y++)
                reinterpret_cast<uint32_t*>(m_Image.scanLine(y))[pt.x()] ^= 0xFFFFFF;
        } else {
            p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            p.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(0, pt.y(), kWidth, pt.y());
            p.drawLine(pt.x(), 0, pt.x(), kHeight);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        const QFontMetrics fm(m_Font);
        const QRect rcLabel(2, pt.y() + 2, fm.horizontalAdvance(s_sLabel), fm.height());
        p.fillRect(rcLabel, QColor(0, 0, 128));
        p.setPen(QColor(255, 255, 0));
        p.drawText(rcLabel.left(), rcLabel.top() + fm.ascent(), s_sLabel);
        if (bShow) {
            update(QRect(0, pt.y(), kWidth, 1));
            update(QRect(pt.x(), 0, 1, kHeight));
            update(rcLabel);
        }
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        for (const QRect& rc : e->region())
            p.drawImage(rc, m_Image, rc);
    }

private:
    QImage m_Image;
    QFont m_Font;
    QPainter m_Painter;
};

void CrossHairOurs(BenchState& state)
{
    EnsureApplication();
    PANE pane;
    int64_t i = 0;
    for (auto _ : state) {
        pane.Draw(At(i++));
        ProcessMessages();
    }
}

void CrossHairRef(BenchState& state, bool bShow, bool bRawXor)
{
    EnsureApplication();
    TImagePane pane;
    int64_t i = 0;
    for (auto _ : state) {
        pane.Draw(At(i++), bShow, bRawXor);
        if (bShow)
            QApplication::processEvents();
    }
    QApplication::processEvents();
}

void CrossHairDrawnRef(BenchState& state) { CrossHairRef(state, false, false); }
void CrossHairShownRef(BenchState& state) { CrossHairRef(state, true, false); }
void CrossHairRawRef(BenchState& state) { CrossHairRef(state, true, true); }

} // namespace

// Ours always shows what it drew. Against: QPainter drawing into the image; the same, shown;
// raw XOR pixels with a QPainter label, shown.
BENCH_REGISTER = (RegisterPair("CrossHair", CrossHairOurs, CrossHairDrawnRef, BenchClock::Wall),
                  RegisterPair("CrossHairShown", CrossHairOurs, CrossHairShownRef, BenchClock::Wall),
                  RegisterPair("CrossHairRawXorShown", CrossHairOurs, CrossHairRawRef, BenchClock::Wall), true);
