// The date and time picker keeps a whole value whichever half it shows; the font dialog's
// test runner; font faces cut without halving a character.
#include "platform/core/GbkCodec.h"
#include "platform/forms/DateTimePicker.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Graphics.h"

#include <gtest/gtest.h>

namespace {

// Fields go in unchecked, so impossible dates can be built for the rejection cases; the weekday
// and milliseconds stay zero.
SYSTEMTIME At(int y, int m, int d, int h, int mi, int s = 0)
{
    SYSTEMTIME st {};
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    st.wHour = WORD(h);
    st.wMinute = WORD(mi);
    st.wSecond = WORD(s);
    return st;
}

// Packs the fields into one decimal number, so 2009-01-12 09:35:00 gives 20090112093500. The LL
// keeps the arithmetic in 64 bits, and the weekday is left out of the comparison.
long long Key(const SYSTEMTIME& st)
{
    return ((((st.wYear * 100LL + st.wMonth) * 100 + st.wDay) * 100 + st.wHour) * 100 + st.wMinute) * 100 + st.wSecond;
}

} // namespace

TEST(DateTimePickerTest, BothKindsKeepTheWholeValue)
{
    for (TDateTimeKind eKind : {dtkDate, dtkTime}) {
        TDateTimePicker picker(nullptr);
        picker.SetKind(eKind);
        int nChanges = 0;
        picker.OnChange = [&nChanges](TObject*) { nChanges++; };
        struct CASE {
            SYSTEMTIME st;
            bool bTaken;
        };
        // 2012 is a leap year and 2011 is not, so 29 February is taken only in 2012. 1 January
        // 1601 is taken while the day before is refused.
        const CASE aCases[] = {
            {At(2009, 1, 12, 9, 35), true},   {At(2012, 2, 29, 23, 59), true}, {At(1601, 1, 1, 0, 0), true},
            {At(9999, 12, 31, 23, 59), true}, {At(2011, 2, 29, 10, 0), false}, {At(2011, 1, 1, 24, 0), false},
            {At(2011, 13, 1, 0, 0), false},   {At(1600, 12, 31, 0, 0), false}, {At(0, 0, 0, 0, 0), false},
            {At(2011, 1, 1, 12, 60), false},
        };
        // Holds the last accepted value; a refused one must leave the picker at it.
        SYSTEMTIME last = picker.DateTime();
        for (const CASE& c : aCases) {
            EXPECT_EQ(picker.SetDateTime(c.st), c.bTaken) << Key(c.st) << " kind " << eKind;
            if (c.bTaken)
                last = c.st;
            EXPECT_EQ(Key(picker.DateTime()), Key(last)) << Key(c.st) << " kind " << eKind;
        }
        // Switching the kind keeps the value; setting it raises no change.
        picker.SetKind(eKind == dtkDate ? dtkTime : dtkDate);
        EXPECT_EQ(Key(picker.DateTime()), Key(last));
        EXPECT_EQ(nChanges, 0);
        // At() left the weekday at zero, so the 5 has to come from the picker.
        EXPECT_EQ(picker.DateTime().wDayOfWeek, 5) << "31 December 9999 is a Friday";
    }
}

TEST(FontDialogTest, RunnerAnswersAndFacesAreCutWhole)
{
    TFontDialog dialog(nullptr);
    dialog.Font()->SetName("Tahoma");
    dialog.Font()->SetHeight(-12);
    int nAsked = 0;
    FontDialogRunner fnOld = SetFontDialogRunner([&](TFontDialog& d) {
        nAsked++;
        EXPECT_EQ(d.Font()->Name(), "Tahoma");
        d.Font()->SetHeight(-20);
        d.Font()->SetStyle(fsBold | fsStrikeOut);
        return true;
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(nAsked, 1);
    EXPECT_EQ(dialog.Font()->Height(), -20);
    EXPECT_EQ(dialog.Font()->Style(), TFontStyles(fsBold | fsStrikeOut));
    // The runner captures the local nAsked by reference, so it must not stay installed after the
    // test returns.
    SetFontDialogRunner(fnOld);

    struct CASE {
        const char* szFace; // UTF-8
        const char* szKept;
    };
    // A face keeps at most 31 bytes in GBK, where a Chinese character takes two. After 30 letters
    // 宋 would end at byte 32 and is dropped whole; after 29 it just fits and only 体 goes.
    const CASE aCases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcd宋体", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabc宋体", "ABCDEFGHIJKLMNOPQRSTUVWXYZabc宋"},
        {"宋体", "宋体"},
    };
    for (const CASE& c : aCases) {
        TFont font;
        font.SetName(Utf8ToGbk(c.szFace));
        EXPECT_EQ(GbkToUtf8(font.Name()), c.szKept);
    }
}
