// Every control of the form library paints something real into its back buffer: the stock Qt
// widgets through the redirection of their own painting into the buffer, the self-painting
// ones through their canvas. A Qt whose paint redirection works differently makes these
// fail instead of leaving blank controls.
#include "platform/core/GbkCodec.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"

#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// The text colour of every case: pure red, found in anti-aliased glyphs by its tint.
const TColor kText = RGB(255, 0, 0);

// Pixels that differ from the background colour.
int CountNotOf(const QImage& image, COLORREF crBack)
{
    int n = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            n += ColorAt(image, x, y) != crBack;
    return n;
}

// Pixels tinted by the red text (at least half covered by a glyph).
int TextPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QRgb rgb = image.pixel(x, y);
            n += qRed(rgb) - std::max(qGreen(rgb), qBlue(rgb)) > 100;
        }
    return n;
}

// Where the control's text shows: painted into the back buffer with the rest, only in the
// shown picture (items that Qt paints in a scroll area's viewport), or nowhere (no text).
enum TEXT_IN { tiBuffer, tiShown, tiNone };

struct STOCK_CASE {
    const char* szName;
    std::function<TControl*(TForm*)> fnMake; // with some text, in kText where it has text
    TEXT_IN eText;
};

TControl* WithCaption(TControl* p, const char* szCaption)
{
    p->SetCaption(szCaption);
    return p;
}

template <class T>
T* Made(TForm* pForm)
{
    return new T(pForm);
}

const STOCK_CASE kCases[] = {
    {"TLabel", [](TForm* f) { return WithCaption(Made<TLabel>(f), "Label"); }, tiBuffer},
    {"TButton", [](TForm* f) { return WithCaption(Made<TButton>(f), "OK"); }, tiBuffer},
    {"TCheckBox", [](TForm* f) { return WithCaption(Made<TCheckBox>(f), "Check"); }, tiBuffer},
    {"TRadioButton", [](TForm* f) { return WithCaption(Made<TRadioButton>(f), "Radio"); }, tiBuffer},
    {"TGroupBox", [](TForm* f) { return WithCaption(Made<TGroupBox>(f), "Group"); }, tiBuffer},
    {"TEdit", [](TForm* f) { return WithCaption(Made<TEdit>(f), "Edit"); }, tiBuffer},
    {"TMemo", [](TForm* f) { return WithCaption(Made<TMemo>(f), "Memo\r\nlines"); }, tiShown},
    {"TRichEdit", [](TForm* f) { return WithCaption(Made<TRichEdit>(f), "Rich text"); }, tiShown},
    {"TComboBox list",
     [](TForm* f) {
         TComboBox* p = Made<TComboBox>(f);
         p->SetStyle(csDropDownList);
         p->Items()->Add("Combo");
         p->SetItemIndex(0);
         return p;
     },
     tiBuffer},
    {"TComboBox editable",
     [](TForm* f) {
         TComboBox* p = Made<TComboBox>(f);
         p->SetText("Combo");
         return p;
     },
     tiShown},
    {"TListBox",
     [](TForm* f) {
         TListBox* p = Made<TListBox>(f);
         p->Items()->Add("List");
         p->Items()->Add("Box");
         return p;
     },
     tiShown},
    {"TCheckListBox",
     [](TForm* f) {
         TCheckListBox* p = Made<TCheckListBox>(f);
         p->Items()->Add("Checked");
         p->SetChecked(0, true);
         return p;
     },
     tiShown},
    {"TScrollBar", [](TForm* f) { return Made<TScrollBar>(f); }, tiNone},
    {"TTreeView",
     [](TForm* f) {
         TTreeView* p = Made<TTreeView>(f);
         TTreeNode* pRoot = p->Items()->Add(nullptr, "Root");
         p->Items()->AddChild(pRoot, "Leaf");
         return p;
     },
     tiShown},
    {"TSpeedButton", [](TForm* f) { return WithCaption(Made<TSpeedButton>(f), "Tool"); }, tiBuffer},
    {"TPanel", [](TForm* f) { return WithCaption(Made<TPanel>(f), "Panel"); }, tiBuffer},
    {"TStringGrid",
     [](TForm* f) {
         TStringGrid* p = Made<TStringGrid>(f);
         p->SetColCount(2);
         p->SetRowCount(2);
         p->SetCells(1, 1, "Cell");
         return p;
     },
     tiBuffer},
    {"TTabControl",
     [](TForm* f) {
         TTabControl* p = Made<TTabControl>(f);
         p->Tabs()->Add("Tab");
         return p;
     },
     tiBuffer},
    {"TPageControl",
     [](TForm* f) {
         TPageControl* p = Made<TPageControl>(f);
         TTabSheet* pSheet = Made<TTabSheet>(f);
         pSheet->SetPageControl(p);
         pSheet->SetCaption("Page");
         return p;
     },
     tiBuffer},
    {"TUpDown", [](TForm* f) { return Made<TUpDown>(f); }, tiNone},
};

} // namespace

class StockPaintTest : public ::testing::TestWithParam<STOCK_CASE> {};

TEST_P(StockPaintTest, PaintsIntoItsBackBuffer)
{
    const STOCK_CASE& c = GetParam();
    TForm form(nullptr);
    form.SetColor(clBtnFace);
    TControl* pControl = c.fnMake(&form);
    pControl->Font()->SetColor(kText);
    // Up-down buttons keep their own size; the rest get room for their text.
    if (!dynamic_cast<TUpDown*>(pControl))
        pControl->SetBounds(10, 10, 160, 60);
    form.Show();
    ProcessMessages();

    const QImage buffer = PaintedImage(pControl);
    ASSERT_EQ(buffer.size(), QSize(pControl->Width(), pControl->Height()));
    const COLORREF crBack = ColorToRGB(pControl->Color());
    // Something besides the background: frames, glyphs, arrows, grooves.
    EXPECT_GE(CountNotOf(buffer, crBack), 20) << "background " << HexColor(crBack);
    const QImage shown = pControl->Widget()->grab().toImage();
    switch (c.eText) {
    case tiBuffer:
        EXPECT_GE(TextPixels(buffer), 5);
        EXPECT_GE(TextPixels(shown), 5);
        break;
    case tiShown:
        EXPECT_GE(TextPixels(shown), 5);
        break;
    case tiNone:
        break;
    }
    if (HasFailure())
        SaveTestPicture(shown, (std::string("stockpaint-") + c.szName + ".png").c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryControl, StockPaintTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<STOCK_CASE>& info) {
                             std::string sName = info.param.szName;
                             std::replace(sName.begin(), sName.end(), ' ', '_');
                             return sName;
                         });
