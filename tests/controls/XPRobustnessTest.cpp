/*
 * Paints thirteen kinds of control at six sizes, with four awkward texts each, and looks for
 * drawing that leaves the control. Makers lists how to build each kind, Texts supplies the
 * strings, and the single test crosses the two on a fresh form for each pair. The form's own
 * picture is taken once before the resizing and compared at the end; the flat-framed kinds are
 * also checked at two corners.
 */
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPDateTimePicker.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPMemo.h"
#include "controls/XPPageControl.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPRichEdit.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "controls/XPUpDown.h"

#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Texts a control must live with: none, far too long, GBK the font lacks (a user-defined
// code), and a lead byte with nothing after it.
std::vector<std::string> Texts()
{
    // At over 500 characters the long text cannot fit the widest size tried, 300 pixels.
    return {"", std::string(500, 'W') + GBK("深圳成指"), std::string(GBK("自定义")) + "\xAA\xA1\xFE\xFE", "12\x81"};
}

// bFlatFrame says that the top-left and bottom-right pixels must have the flat frame colour. It is
// false for the tabs, the pages and the up-down, whose corners are not checked.
struct MAKER {
    const char* szName;
    bool bFlatFrame;
    std::function<TControl*(TForm*, const std::string&)> fnMake;
};

// A control of type T on the form, holding the text.
template <class T>
TControl* WithText(TForm* pForm, const std::string& s)
{
    auto* p = new T(pForm);
    p->SetText(s);
    return p;
}

// The up-down and the date picker ignore the text, so their four rounds differ in nothing.
std::vector<MAKER> Makers()
{
    return {
        {"combo", true,
         [](TForm* f, const std::string& s) {
             auto* p = new TXPComboBox(f);
             p->Items()->Add(s);
             p->SetText(s);
             return p;
         }},
        {"tabs", false,
         [](TForm* f, const std::string& s) {
             auto* p = new TXPTabControl(f);
             p->Tabs()->Add(s);
             p->Tabs()->Add(s);
             return p;
         }},
        {"pages", false,
         [](TForm* f, const std::string& s) {
             auto* p = new TXPPageControl(f);
             auto* pSheet = new TTabSheet(p);
             pSheet->SetPageControl(p);
             pSheet->SetCaption(s);
             return p;
         }},
        {"grid", true,
         [](TForm* f, const std::string& s) {
             // With the default single fixed row and column, (0, 0) is a fixed cell and (1, 1) a
             // scrolling one, so the text goes through both kinds.
             auto* p = new TXPStringGrid(f);
             p->SetCells(0, 0, s);
             p->SetCells(1, 1, s);
             return p;
         }},
        {"updown", false, [](TForm* f, const std::string&) { return new TXPUpDown(f); }},
        {"edit", true, WithText<TXPEdit>},
        {"price", true, WithText<TXPPriceEdit>},
        {"memo", true, WithText<TXPMemo>},
        {"rich", true, WithText<TXPRichEdit>},
        {"list", true,
         [](TForm* f, const std::string& s) {
             auto* p = new TXPListBox(f);
             p->Items()->Add(s);
             p->SetStyle(lbOwnerDrawFixed);
             return p;
         }},
        {"checks", true,
         [](TForm* f, const std::string& s) {
             auto* p = new TXPCheckListBox(f);
             p->Items()->Add(s);
             return p;
         }},
        {"tree", true,
         [](TForm* f, const std::string& s) {
             auto* p = new TXPTreeView(f);
             p->Items()->Add(nullptr, s);
             return p;
         }},
        {"date", true, [](TForm* f, const std::string&) { return new TXPDateTimePicker(f); }},
    };
}

} // namespace

// Every control paints at every size, with every text and a font that is not installed,
// without touching anything but its own picture.
TEST(XPRobustnessTest, ControlsPaintAnySizeAndTextInsideThemselves)
{
    // Empty, negative and 1 x 1 sizes only have to be survived. The frame check starts at 3 x 3,
    // where it reads (0, 0) and (2, 2).
    const std::pair<int, int> aSizes[] = {{0, 0}, {-10, -4}, {1, 1}, {3, 3}, {7, 5}, {300, 40}};
    for (const MAKER& m : Makers()) {
        for (const std::string& sText : Texts()) {
            TForm form(nullptr);
            form.SetBounds(0, 0, 400, 100);
            form.SetColor(RGB(1, 2, 3));
            form.Font()->SetName(GBK("不存在的字体"));
            TControl* p = m.fnMake(&form, sText);
            p->SetBounds(20, 20, 10, 10);
            form.Show();
            // The reference is taken with the control at 10 x 10. It can still match after the
            // control has been 300 x 40 because the form's buffer holds the form's own drawing,
            // not its child's.
            const QImage imgForm = PaintedImage(&form);
            for (auto [cx, cy] : aSizes) {
                p->SetBounds(20, 20, cx, cy);
                const QImage image = PaintedImage(p);
                ProcessMessages();
                if (m.bFlatFrame && cx >= 3 && cy >= 3) {
                    EXPECT_PIXEL(image, 0, 0, XPCLR_FLAT_FRAME) << m.szName;
                    EXPECT_PIXEL(image, cx - 1, cy - 1, XPCLR_FLAT_FRAME) << m.szName;
                }
            }
            // The buffer is read as it stands; a repaint of the form here would cover up stray
            // pixels.
            EXPECT_EQ(GetWindowBuffer(form.Handle()), imgForm) << m.szName;
        }
    }
}
