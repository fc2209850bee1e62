// The text-label dialog and the figure properties dialog, answered in code: fields read from
// and written back to a figure, font and colour choices, and pictures of each.
#include "client/charts/LineDialogs.h"

#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "controls/XPButton.h"
#include "dio/UtilData.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatTime.h"
#include "platform/forms/DateTimePicker.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Graphics.h"
#include "platform/msg/MsgCore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Puts back the process-wide state the tests change: the background colour in ColorScheme[0] and
// the three runners that answer dialogs in place of a person.
class LineDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { m_crSavedBack = ColorScheme[0]; }
    void TearDown() override
    {
        ColorScheme[0] = m_crSavedBack;
        // Runners set by the tests can hold references to locals of the test body. Those locals
        // are gone by now, so a runner left in place would be called with dangling references by
        // the next dialog.
        g_fnRunLineDialog = nullptr;
        SetFontDialogRunner(nullptr);
        SetColorDialogRunner(nullptr);
    }
    // CreateLineTool hands out a raw pointer, and the unique_ptr deletes the figure at the end of
    // the scope. The tests declare it before the dialog that points into it, so the figure
    // outlives the dialog.
    static std::unique_ptr<TLine> Line(unsigned uType) { return std::unique_ptr<TLine>(CreateLineTool(uType)); }
    // Fills one anchor and leaves its screen point x and y alone. The index is not checked, so i
    // must be below the figure's point count.
    static void Anchor(TLine& line, int i, PackedDateTime t, float price)
    {
        line.m_pPoints[i].time = t;
        line.m_pPoints[i].price = price;
        line.m_pPoints[i].flag = 1;
    }
    // Shows the form if needed, grabs it and saves a PNG. False means that the grab gave no image
    // or the file could not be written; a folder that could not be made shows up as the failed
    // save. The form stays shown, so the caller hides it.
    static bool SaveShot(TForm& form, const char* szName)
    {
        if (!form.Visible())
            form.Show();
        // Lets pending layout and paint messages run first, so that the grab shows finished
        // controls.
        ProcessMessages();
        const QImage image = form.Widget()->grab().toImage();
        const QString sFolder = QDir::currentPath() + "/line-tools";
        QDir().mkpath(sFolder);
        return !image.isNull() && image.save(sFolder + "/" + szName + ".png", "PNG");
    }

    COLORREF m_crSavedBack = 0;
};

// Takes the parts as given without checking them, so a test can also build impossible moments such
// as 29 February 2011 or 24:00 and offer them to a picker. Seconds, milliseconds and weekday stay
// zero.
SYSTEMTIME Day(int y, int m, int d, int h = 0, int mi = 0)
{
    SYSTEMTIME st {};
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    return st;
}

} // namespace

// The dialog derives its starting colour from ColorScheme[0] while it is being constructed, so the
// background must be set before. The font the figure already has is not taken over.
TEST_F(LineDialogsTest, NewLabelStartsInTheContrastOfTheBackground)
{
    // The greys sit on both sides of the limit: 0x808080 gives 128 * 1000 = 128000 and dark text,
    // 0x7F7F7F gives 127000 and white. A COLORREF is 0x00BBGGRR, so 0xFF0000 is blue with 114 *
    // 255 = 29070 and 0x0000FF is red with 299 * 255 = 76245, both white; green reaches 587 * 255
    // = 149685 and gets dark text.
    struct CASE {
        COLORREF crBack, crText;
    };
    // Luma 299 r + 587 g + 114 b: above 127999 dark text, else white.
    const CASE aCases[] = {
        {0xFFFFFF, 0x000000}, {0x000000, 0xFFFFFF}, {0x808080, 0x000000}, {0x7F7F7F, 0xFFFFFF},
        {0x00FF00, 0x000000}, {0xFF0000, 0xFFFFFF}, {0x0000FF, 0xFFFFFF},
    };
    for (const CASE& c : aCases) {
        ColorScheme[0] = c.crBack;
        auto pLine = Line(LT_TEXT);
        // Height, style and face all differ from the dialog's starting font, so the checks below
        // can tell the two apart.
        pLine->m_nFontHeight = 40;
        pLine->m_uFontStyle = 9;
        std::strcpy(pLine->m_szFace, "Arial");
        // The dialog gets addresses inside the figure, not copies; its OK button writes text,
        // size, font and colour through them.
        TTextLineDlg dialog(pLine->m_szText, &pLine->m_sizeText, &pLine->m_nFontHeight, &pLine->m_uFontStyle,
                            &pLine->m_crColor, pLine->m_szFace);
        EXPECT_EQ(dialog.m_crColor, c.crText) << std::hex << c.crBack;
        EXPECT_EQ(dialog.m_nHeight, 15);
        EXPECT_EQ(dialog.m_uStyle, 0u);
        EXPECT_STREQ(dialog.m_szFace, "Tahoma");
        // The figure keeps its own until OK.
        EXPECT_EQ(pLine->m_nFontHeight, 40);
        EXPECT_EQ(pLine->m_uFontStyle, 9u);
        EXPECT_STREQ(pLine->m_szFace, "Arial");
        EXPECT_EQ(dialog.Edit1->Text(), "");
        EXPECT_EQ(dialog.Caption(), GBK("请输入文字"));
    }
}

// AskTextLabel runs the whole exchange, with g_fnRunLineDialog typing and clicking where a person
// would. It returns true just when OK was clicked and the text is not empty.
TEST_F(LineDialogsTest, LabelKeepsItsTextOnlyWhenOneWasTyped)
{
    struct CASE {
        const char* szTyped; // UTF-8
        bool bOk;            // the dialog left with OK
        bool bKept;
        const char* szText; // UTF-8, what the label holds
    };
    const std::string sLong(300, 'x');
    const std::string sCut(255, 'x');
    // Two bytes a character in GBK: 130 of them fill 260 bytes, 127 fit whole in 255.
    std::string sWide, sWideCut;
    for (int i = 0; i < 130; i++)
        sWide += "突";
    // 127 characters take 254 bytes. The one byte left could hold only half of the next character,
    // so that character is dropped whole.
    for (int i = 0; i < 127; i++)
        sWideCut += "突";
    const std::string sOdd = "x" + sWide; // the 128th character would straddle the end
    // One single-byte letter and 127 double-byte characters make 1 + 254 = 255 bytes, which fills
    // the limit exactly.
    const std::string sOddCut = "x" + sWideCut;
    const CASE aCases[] = {
        {"", true, false, ""},
        {"突破", true, true, "突破"},
        {"突破", false, false, ""},
        {sLong.c_str(), true, true, sCut.c_str()},
        {sWide.c_str(), true, true, sWideCut.c_str()},
        {sOdd.c_str(), true, true, sOddCut.c_str()},
    };
    for (const CASE& c : aCases) {
        auto pLine = Line(LT_TEXT);
        // The lambda refers to c of this round, so it is set anew for each case. Its return value
        // is the modal result that AskTextLabel acts on.
        g_fnRunLineDialog = [&c](TForm& form) {
            EXPECT_NE(g_bModalDialog, 0) << "the modal flag is set while the dialog runs";
            // A cast to a reference throws if another kind of form arrives, which fails the test
            // instead of going on with a null pointer.
            auto& dialog = dynamic_cast<TTextLineDlg&>(form);
            // The table is UTF-8 and the edit box holds GBK; the 255-byte limit counts GBK bytes.
            dialog.Edit1->SetText(Utf8ToGbk(c.szTyped));
            (c.bOk ? dialog.Button1 : dialog.Button2)->Click();
            return dialog.ModalResult();
        };
        EXPECT_EQ(AskTextLabel(pLine.get()), c.bKept) << c.szTyped;
        // After Cancel the false result is all that is checked; the label's text and size are not
        // looked at.
        if (!c.bOk)
            continue;
        EXPECT_EQ(GbkToUtf8(pLine->m_szText), c.szText);
        // The length must be below the buffer size, because the terminating zero needs a byte as
        // well.
        EXPECT_LT(std::strlen(pLine->m_szText), sizeof pLine->m_szText);
        if (c.bKept) {
            EXPECT_GT(pLine->m_sizeText.cx, 0);
            EXPECT_GT(pLine->m_sizeText.cy, 0);
        }
    }
    // Checked after all cases, so both the OK and the Cancel way out must have cleared the flag.
    EXPECT_EQ(g_bModalDialog, 0);
}

// A slanted last letter leans out past the measured width, so MeasureLabelText adds half the font
// height, sign dropped, to an italic text's width. The height gets no such addition.
TEST_F(LineDialogsTest, ItalicLabelIsHalfItsHeightWider)
{
    // The text's extent in a font straight from the drawing layer.
    auto raw = [](const char* szText, int nHeight, bool bItalic) {
        HDC hdc = CreateCompatibleDC(nullptr);
        HFONT hFont = CreateFont(nHeight, 0, 0, 0, 400, bItalic ? 1 : 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Tahoma");
        HFONT hOld = SelectObject(hdc, hFont);
        SIZE size {};
        GetTextExtentPoint32(hdc, szText, int(std::strlen(szText)), &size);
        // The old font goes back into the device context before the delete, since a GDI font must
        // not be deleted while it is selected.
        SelectObject(hdc, hOld);
        DeleteObject(hFont);
        DeleteDC(hdc);
        return size;
    };
    // Both signs of height are covered, and the odd ones show that the half is rounded down: 15
    // adds 7 and 31 adds 15, while -12 adds 6.
    for (int32_t nHeight : {-12, 15, -24, 31}) {
        const SIZE upright = MeasureLabelText("ABCDEF", nHeight, 0, "Tahoma");
        // Style 2 is the italic bit; the font choice test below shows the same value for fsItalic.
        const SIZE italic = MeasureLabelText("ABCDEF", nHeight, 2, "Tahoma");
        // Stops here if the font measures as nothing, since equal zero widths would prove little.
        ASSERT_GT(upright.cx, 0);
        EXPECT_EQ(upright.cx, raw("ABCDEF", nHeight, false).cx) << nHeight;
        EXPECT_EQ(italic.cx, raw("ABCDEF", nHeight, true).cx + std::abs(nHeight) / 2) << nHeight;
        EXPECT_EQ(italic.cy, raw("ABCDEF", nHeight, true).cy);
    }
    // A taller font measures larger; bold is not narrower.
    EXPECT_GT(MeasureLabelText("ABCDEF", -30, 0, "Tahoma").cx, MeasureLabelText("ABCDEF", -10, 0, "Tahoma").cx);
    // Not strictly greater, because a face may give its bold letters the same advance widths as
    // its plain ones.
    EXPECT_GE(MeasureLabelText("ABCDEF", -20, 1, "Tahoma").cx, MeasureLabelText("ABCDEF", -20, 0, "Tahoma").cx);
}

// Follows a font from the font dialog into the label dialog (Button3) and from there into the
// figure (Button1). The two steps are checked apart, because the figure must stay untouched until
// the second.
TEST_F(LineDialogsTest, FontChoiceBecomesTheLabelsFont)
{
    // uStyleBits is a sum of bold 1, italic 2, underline 4 and strike-out 8, so all four give 15.
    // In the last case the 30 letters leave one byte of the 31, too little for a double-byte
    // character, so the face ends after the letters.
    struct CASE {
        const char* szFace; // UTF-8
        int nHeight;
        TFontStyles uStyles;
        COLORREF crColor;
        uint32_t uStyleBits;
        const char* szKeptFace; // UTF-8
    };
    const CASE aCases[] = {
        {"Courier New", -20, fsBold | fsItalic | fsUnderline | fsStrikeOut, 0x123456, 15, "Courier New"},
        {"Arial", 18, fsItalic, 0x0000FF, 2, "Arial"},
        {"DejaVu Sans", -9, fsUnderline, 0xFFFFFF, 4, "DejaVu Sans"},
        // Faces cut to 31 bytes, never inside a double-byte character.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", -12, 0, 0, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd宋体", -12, fsBold, 0, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
    };
    ColorScheme[0] = 0; // a new label starts white
    for (const CASE& c : aCases) {
        auto pLine = Line(LT_TEXT);
        TTextLineDlg dialog(pLine->m_szText, &pLine->m_sizeText, &pLine->m_nFontHeight, &pLine->m_uFontStyle,
                            &pLine->m_crColor, pLine->m_szFace);
        // Starts as a colour that is not the expected white, so a runner that was not called is
        // noticed too.
        COLORREF crShown = 1;
        SetFontDialogRunner([&](TFontDialog& fd) {
            crShown = ColorToRGB(fd.Font()->Color());
            fd.Font()->SetName(Utf8ToGbk(c.szFace));
            fd.Font()->SetHeight(c.nHeight);
            fd.Font()->SetStyle(c.uStyles);
            fd.Font()->SetColor(c.crColor);
            return true;
        });
        // Set after the dialog was made and unlike any height in the table, so a write to the
        // figure before OK would show.
        pLine->m_nFontHeight = 77;
        dialog.Button3->Click();
        EXPECT_EQ(crShown, 0xFFFFFFu) << "the dialog opens with the label's colour";
        EXPECT_EQ(dialog.m_nHeight, c.nHeight) << c.szFace;
        EXPECT_EQ(pLine->m_nFontHeight, 77) << "the figure's font changes only on OK";

        // A cancelled choice changes nothing.
        SetFontDialogRunner([](TFontDialog& fd) {
            // The runner does change the font in the dialog object, so the test proves that the
            // false result makes the label dialog ignore it.
            fd.Font()->SetHeight(-99);
            return false;
        });
        dialog.Button3->Click();
        EXPECT_EQ(dialog.m_nHeight, c.nHeight);

        // The kept text is measured with the chosen font.
        dialog.Edit1->SetText("Label");
        dialog.Button1->Click();
        EXPECT_EQ(dialog.ModalResult(), mrOk);
        EXPECT_EQ(pLine->m_nFontHeight, c.nHeight) << c.szFace;
        EXPECT_EQ(pLine->m_uFontStyle, c.uStyleBits) << c.szFace;
        EXPECT_EQ(pLine->m_crColor, c.crColor) << c.szFace;
        EXPECT_EQ(GbkToUtf8(pLine->m_szFace), c.szKeptFace);
        // Measured with the face as the figure keeps it, which may be the shortened name, since
        // that is the name the label will be drawn with.
        const SIZE size = MeasureLabelText("Label", c.nHeight, c.uStyleBits, pLine->m_szFace);
        EXPECT_EQ(pLine->m_sizeText.cx, size.cx);
        EXPECT_EQ(pLine->m_sizeText.cy, size.cy);
    }
}

// With one anchor the controls of the second are hidden and the dialog closes up by their height:
// 200 - 124 = 76 pixels, and the buttons move up by the same 168 - 92 = 76.
TEST_F(LineDialogsTest, PropertiesShowOneOrTwoAnchors)
{
    struct CASE {
        unsigned uType;
        int nAnchors;
        int nClientHeight, nButtonsTop;
    };
    const CASE aCases[] = {
        {LT_HORIZONTAL, 1, 124, 92}, {LT_TEXT, 1, 124, 92}, {LT_DOT_DOT, 2, 200, 168}, {LT_GOLDLINE, 2, 200, 168}};
    for (const CASE& c : aCases) {
        auto pLine = Line(c.uType);
        Anchor(*pLine, 0, PackDateTime(2009, 1, 12, 9, 35), 12.5f);
        if (c.nAnchors == 2)
            Anchor(*pLine, 1, PackDateTime(2010, 12, 31, 14, 59), 3.25f);
        pLine->m_crColor = 0x00AA33;
        TLinePropertyDlg dialog(pLine.get(), nullptr);
        EXPECT_EQ(dialog.Caption(), GBK("自画线属性"));
        EXPECT_EQ(dialog.m_uType, c.uType);
        EXPECT_EQ(dialog.m_nAnchors, c.nAnchors);
        EXPECT_EQ(dialog.m_crColor, 0x00AA33u);
        EXPECT_EQ(dialog.ClientWidth(), 251);
        EXPECT_EQ(dialog.ClientHeight(), c.nClientHeight);
        // The casts give the list one element type; the compiler cannot deduce a common base class
        // from different pointer types.
        for (TControl* p : {static_cast<TControl*>(dialog.XPButton1), static_cast<TControl*>(dialog.XPButton2),
                            static_cast<TControl*>(dialog.XPButton3)})
            EXPECT_EQ(p->Top(), c.nButtonsTop);
        const SYSTEMTIME d1 = dialog.DateTimePicker1->DateTime();
        // Packs the date into one number so that one comparison covers all three parts: 2009 *
        // 10000 + 1 * 100 + 12 = 20090112.
        EXPECT_EQ(d1.wYear * 10000 + d1.wMonth * 100 + d1.wDay, 20090112);
        const SYSTEMTIME t1 = dialog.DateTimePicker2->DateTime();
        EXPECT_EQ(t1.wHour * 100 + t1.wMinute, 935);
        EXPECT_EQ(t1.wSecond, 0);
        // Prices are shown with seven decimals. 12.5 and 3.25 are exact as floats, so no rounding
        // digits appear in the text.
        EXPECT_EQ(dialog.Edit1->Text(), "12.5000000");
        for (TControl* p : {static_cast<TControl*>(dialog.Label5), static_cast<TControl*>(dialog.Label6),
                            static_cast<TControl*>(dialog.Label7), static_cast<TControl*>(dialog.Panel2),
                            static_cast<TControl*>(dialog.DateTimePicker3),
                            static_cast<TControl*>(dialog.DateTimePicker4), static_cast<TControl*>(dialog.Edit2)})
            EXPECT_EQ(p->Visible(), c.nAnchors == 2) << c.uType;
        if (c.nAnchors == 2) {
            const SYSTEMTIME d2 = dialog.DateTimePicker3->DateTime();
            EXPECT_EQ(d2.wYear * 10000 + d2.wMonth * 100 + d2.wDay, 20101231);
            const SYSTEMTIME t2 = dialog.DateTimePicker4->DateTime();
            EXPECT_EQ(t2.wHour * 100 + t2.wMinute, 1459);
            EXPECT_EQ(dialog.Edit2->Text(), "3.2500000");
        }
    }
}

// After OK the edited values stand in the dialog's m_aPoints; CopyTo then carries them and the
// colour into the figure. The test checks both stages.
TEST_F(LineDialogsTest, PropertiesWrittenBackToTheFigure)
{
    auto pLine = Line(LT_DOT_DOT);
    Anchor(*pLine, 0, PackDateTime(2009, 1, 12, 9, 35), 12.5f);
    Anchor(*pLine, 1, PackDateTime(2009, 2, 2, 10, 0), 13.0f);
    TLinePropertyDlg dialog(pLine.get(), nullptr);
    ASSERT_TRUE(dialog.DateTimePicker1->SetDateTime(Day(2012, 2, 29)));
    // The anchor's moment is joined from two pickers, the day from the first and the hour and
    // minute from the second. The 1 January 2000 given here is dropped: the result is 29 February
    // 2012, 23:59.
    ASSERT_TRUE(dialog.DateTimePicker2->SetDateTime(Day(2000, 1, 1, 23, 59)));
    dialog.Edit1->SetText("7.125");
    ASSERT_TRUE(dialog.DateTimePicker3->SetDateTime(Day(1999, 12, 31)));
    ASSERT_TRUE(dialog.DateTimePicker4->SetDateTime(Day(2000, 1, 1, 0, 1)));
    // Text that is no price is stored as 0, so the anchor does not keep its former 13.0.
    dialog.Edit2->SetText("no number");
    SetColorDialogRunner([](TColorDialog& cd) {
        EXPECT_EQ(cd.Color, 0u) << "opens with the figure's colour";
        // The top byte is no part of the colour and must be masked off: 0xFF445566 becomes
        // 0x445566.
        cd.Color = 0xFF445566;
        return true;
    });
    // The dialog took its own copy of the colour when it was made, so both are set for the
    // runner's check of the opening colour.
    pLine->m_crColor = 0;
    dialog.m_crColor = 0;
    dialog.XPButton1->Click();
    EXPECT_EQ(dialog.m_crColor, 0x445566u);
    SetColorDialogRunner([](TColorDialog& cd) {
        cd.Color = 0x111111;
        return false;
    });
    dialog.XPButton1->Click();
    EXPECT_EQ(dialog.m_crColor, 0x445566u) << "a cancelled colour changes nothing";

    dialog.XPButton2->Click();
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(dialog.m_aPoints[0].time, PackDateTime(2012, 2, 29, 23, 59));
    EXPECT_FLOAT_EQ(dialog.m_aPoints[0].price, 7.125f);
    EXPECT_EQ(dialog.m_aPoints[1].time, PackDateTime(1999, 12, 31, 0, 1));
    EXPECT_EQ(dialog.m_aPoints[1].price, 0.0f);
    dialog.CopyTo(pLine.get());
    EXPECT_EQ(pLine->m_pPoints[0].time, PackDateTime(2012, 2, 29, 23, 59));
    EXPECT_FLOAT_EQ(pLine->m_pPoints[0].price, 7.125f);
    EXPECT_EQ(pLine->m_pPoints[1].time, PackDateTime(1999, 12, 31, 0, 1));
    EXPECT_EQ(pLine->m_crColor, 0x445566u);
}

// The edit box takes no more GBK bytes than the label's buffer holds.
TEST_F(LineDialogsTest, LabelEditIsBoundToTheBuffer)
{
    auto pLine = Line(LT_TEXT);
    TTextLineDlg dialog(pLine->m_szText, &pLine->m_sizeText, &pLine->m_nFontHeight, &pLine->m_uFontStyle,
                        &pLine->m_crColor, pLine->m_szFace);
    // One byte stays free for the terminating zero. sizeof gives the capacity because m_szText is
    // an array inside the figure.
    EXPECT_EQ(dialog.Edit1->MaxLength(), static_cast<int>(sizeof pLine->m_szText) - 1);
}

// CopyTo writes the anchors' times and prices the dialog shows and the colour, for the anchors
// the figure has, and nothing else of the figure.
TEST_F(LineDialogsTest, CopyToWritesOnlyWhatTheDialogEdits)
{
    // The mixed pairs test the smaller count: from LT_DOT_DOT to LT_HORIZONTAL there is no second
    // anchor to write to, and the other way round the second anchor must stay as it was.
    struct CASE {
        unsigned uFrom; // the figure the dialog was made for
        unsigned uTo;   // the figure written
    };
    const CASE aCases[] = {
        {LT_DOT_DOT, LT_DOT_DOT}, {LT_GOLDLINE, LT_GOLDLINE}, {LT_TEXT, LT_TEXT},
        {LT_HORIZONTAL, LT_HORIZONTAL}, {LT_DOT_DOT, LT_HORIZONTAL}, {LT_HORIZONTAL, LT_DOT_DOT},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(std::to_string(c.uFrom) + " -> " + std::to_string(c.uTo));
        auto pFrom = Line(c.uFrom);
        auto pLine = Line(c.uTo);
        for (TLine* q : {pFrom.get(), pLine.get()})
            for (unsigned i = 0; i < q->m_uPointCount; i++) {
                // Each anchor gets its own day, price and screen point, so values written to the
                // wrong anchor are noticed.
                Anchor(*q, static_cast<int>(i), PackDateTime(2009, 1, 12 + i, 9, 35), 12.5f + i);
                q->m_pPoints[i].x = 40 + 10 * static_cast<int>(i);
                q->m_pPoints[i].y = 70 + 5 * static_cast<int>(i);
            }
        for (unsigned i = 0; i < pLine->m_uDerivedCount; i++)
            pLine->m_pDerived[i] = LinePoint {static_cast<int>(i), 3, 77, 1.5f, 1};
        // From here on each field gets a recognisable value, so that a CopyTo that touches more
        // than anchors and colour fails below.
        std::strcpy(pLine->m_szText, "keep");
        std::strcpy(pLine->m_szFace, "Arial");
        pLine->m_sizeText = SIZE {31, 12};
        pLine->m_nFontHeight = -18;
        pLine->m_uFontStyle = 3;
        pLine->m_nState = LINE_PLACED;
        pLine->m_ptGrab = POINT {5, 6};
        pLine->m_bHighlight = 1;
        pLine->m_uCurrent = 1;
        pLine->m_crColor = 0x010203;

        TLinePropertyDlg dialog(pFrom.get(), nullptr);
        ASSERT_TRUE(dialog.DateTimePicker1->SetDateTime(Day(2015, 6, 1)));
        ASSERT_TRUE(dialog.DateTimePicker2->SetDateTime(Day(2015, 6, 1, 14, 5)));
        dialog.Edit1->SetText("3.5");
        // A dialog made for a figure with one anchor hides the second row, so there is nothing to
        // fill in.
        if (dialog.m_nAnchors == 2) {
            ASSERT_TRUE(dialog.DateTimePicker3->SetDateTime(Day(2016, 7, 2)));
            ASSERT_TRUE(dialog.DateTimePicker4->SetDateTime(Day(2016, 7, 2, 10, 0)));
            dialog.Edit2->SetText("4.25");
        }
        dialog.m_crColor = 0x00ABCDEF;
        dialog.XPButton2->Click();

        // Copied after OK and before CopyTo, so the comparison below shows the effect of CopyTo
        // alone.
        std::vector<LinePoint> anchors(pLine->m_pPoints, pLine->m_pPoints + pLine->m_uPointCount);
        std::vector<LinePoint> derived(pLine->m_pDerived, pLine->m_pDerived + pLine->m_uDerivedCount);
        dialog.CopyTo(pLine.get());

        // Anchors below this index must hold the dialog's values, those from it on their old ones.
        const unsigned nWritten = std::min<unsigned>(dialog.m_nAnchors, pLine->m_uPointCount);
        const PackedDateTime at[2] = {PackDateTime(2015, 6, 1, 14, 5), PackDateTime(2016, 7, 2, 10, 0)};
        const float price[2] = {3.5f, 4.25f};
        for (unsigned i = 0; i < pLine->m_uPointCount; i++) {
            const LinePoint& a = pLine->m_pPoints[i];
            EXPECT_EQ(a.time, i < nWritten ? at[i] : anchors[i].time) << i;
            EXPECT_EQ(a.price, i < nWritten ? price[i] : anchors[i].price) << i;
            EXPECT_EQ(a.x, anchors[i].x) << "screen points are the caller's";
            EXPECT_EQ(a.y, anchors[i].y);
            EXPECT_EQ(a.flag, anchors[i].flag);
        }
        EXPECT_EQ(pLine->m_crColor, 0x00ABCDEFu);
        for (unsigned i = 0; i < pLine->m_uDerivedCount; i++)
            EXPECT_EQ(std::memcmp(&pLine->m_pDerived[i], &derived[i], sizeof(LinePoint)), 0) << i;
        EXPECT_STREQ(pLine->m_szText, "keep");
        EXPECT_STREQ(pLine->m_szFace, "Arial");
        EXPECT_EQ(pLine->m_sizeText.cx, 31);
        EXPECT_EQ(pLine->m_sizeText.cy, 12);
        EXPECT_EQ(pLine->m_nFontHeight, -18);
        EXPECT_EQ(pLine->m_uFontStyle, 3u);
        EXPECT_EQ(pLine->m_uType, c.uTo);
        EXPECT_EQ(pLine->m_nState, LINE_PLACED);
        EXPECT_EQ(pLine->m_ptGrab.x, 5);
        EXPECT_EQ(pLine->m_bHighlight, 1);
        EXPECT_EQ(pLine->m_uCurrent, 1u);
    }
}

// A price is plain decimal: an optional minus, digits and at most one point, with blanks around it
// allowed. Exponents, hexadecimal, thousands commas and trailing letters make the whole text 0;
// 12abc is not read as 12.
TEST_F(LineDialogsTest, PriceTextsThatAreNoFinitePriceReadAsZero)
{
    struct CASE {
        const char* szText;
        float fPrice;
    };
    const CASE aCases[] = {
        {"12.5", 12.5f},  {" 3.25 ", 3.25f}, {"-0.5", -0.5f},         {"3.1415927", 3.1415927f}, {"", 0.0f},
        {"abc", 0.0f},    {"12abc", 0.0f},   {"inf", 0.0f},           {"nan", 0.0f},             {"1e3", 0.0f},
        {"0x10", 0.0f},   {"3,550", 0.0f},   {"3.14159265", 3.14159265f}, {"-1e300", 0.0f},
        {"12.12345678", 12.12345678f}, {"1.", 1.0f}, {".5", 0.5f}, {"1.2.3", 0.0f},
    };
    // Compared exactly, so a text with more digits than a float holds must still give the same
    // float as the literal.
    for (const CASE& c : aCases)
        EXPECT_EQ(ReadPriceText(c.szText), c.fPrice) << c.szText;
}

// The packed time 0 has no valid month, so the dialog cannot set the picker from it and the
// present day stays shown.
TEST_F(LineDialogsTest, AnchorOfNoRealDateLeavesThePickersOwnDate)
{
    auto pLine = Line(LT_HORIZONTAL);
    Anchor(*pLine, 0, 0, 1.0f); // year 0, month 0
    SYSTEMTIME today {};
    GetLocalTime(&today);
    TLinePropertyDlg dialog(pLine.get(), nullptr);
    const SYSTEMTIME shown = dialog.DateTimePicker1->DateTime();
    EXPECT_EQ(shown.wYear * 10000 + shown.wMonth * 100 + shown.wDay, today.wYear * 10000 + today.wMonth * 100 + today.wDay);
    // A day that does not exist is refused by the picker, which keeps its value.
    EXPECT_FALSE(dialog.DateTimePicker1->SetDateTime(Day(2011, 2, 29)));
    // Hours run from 0 to 23, so 24:00 is refused as well and not carried over into the next day.
    EXPECT_FALSE(dialog.DateTimePicker2->SetDateTime(Day(2011, 1, 1, 24, 0)));
    EXPECT_EQ(dialog.DateTimePicker1->DateTime().wDay, shown.wDay);
}

// The dialogs as pictures for a person to look at; what they hold is checked by the tests
// above.
TEST_F(LineDialogsTest, PicturesOfTheDialogs)
{
    auto pText = Line(LT_TEXT);
    TTextLineDlg text(pText->m_szText, &pText->m_sizeText, &pText->m_nFontHeight, &pText->m_uFontStyle,
                      &pText->m_crColor, pText->m_szFace);
    text.Edit1->SetText(GBK("突破前高"));
    EXPECT_TRUE(SaveShot(text, "text-label"));
    // SaveShot leaves the form shown, so it is hidden before the next dialog is made.
    text.Hide();

    auto pOne = Line(LT_HORIZONTAL);
    Anchor(*pOne, 0, PackDateTime(2009, 1, 12, 9, 35), 12.5f);
    TLinePropertyDlg one(pOne.get(), nullptr);
    EXPECT_TRUE(SaveShot(one, "properties-one-anchor"));
    one.Hide();

    auto pTwo = Line(LT_DOT_DOT);
    Anchor(*pTwo, 0, PackDateTime(2009, 1, 12, 9, 35), 12.5f);
    Anchor(*pTwo, 1, PackDateTime(2009, 3, 2, 14, 0), 15.75f);
    TLinePropertyDlg two(pTwo.get(), nullptr);
    EXPECT_TRUE(SaveShot(two, "properties-two-anchors"));
    two.Hide();
}
