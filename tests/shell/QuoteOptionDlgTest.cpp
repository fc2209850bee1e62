/*
 * Drives the quote options dialog and checks what its OK button writes to the settings files. The
 * fixture points the global user path at a temporary folder and registers an index group with
 * known modes, because the dialog judges the typed chart names against those indexes. Tests either
 * press buttons on a dialog they build themselves or go through the menu entry, where a global
 * hook stands in for the modal run and fills in the form. Results are then read back from
 * defui.ini and SETTING.INI. Style changes are posted messages, so they show up only after
 * messages have been processed.
 */
#include "client/shell/QuoteOptionDlg.h"

#include "DialogShot.h"
#include "client/shell/KeyDialogs.h"
#include "client/shell/MFrame.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shows the form when hidden and saves its picture; true when saved.
bool ShownShot(TForm& form, const char* szName)
{
    if (!form.Visible())
        form.Show();
    // A null picture means that nothing was saved, so the caller's expectation fails.
    return !SaveDialogShot(&form, (std::string(szName) + ".png").c_str()).isNull();
}

// The main window as far as the dialog sees it: it records the style changes posted to it.
class CStyleReceiver : public TForm {
public:
    CStyleReceiver()
        : TForm(nullptr)
    {
    }
    // Notes the message's LParam and then hands every message on, so the window still behaves as a
    // normal form.
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == UM_STYLE_CHANGED)
            m_aChanges.push_back(static_cast<int>(Message.LParam));
        TForm::WndProc(Message);
    }
    // The LParam values in order of arrival; the tests compare the order as well as the values.
    std::vector<int> m_aChanges;
};

class QuoteOptionDlgTest : public ::testing::Test {
protected:
    // Must run before a dialog is built: both the user path and the index group are globals that
    // the dialog's code reads.
    void SetUp() override
    {
        // The whole buffer is copied, not just the text up to the terminator, so TearDown can put
        // back the same bytes.
        std::memcpy(m_szSavedPath, g_szUserPath, sizeof m_szSavedPath);
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s", m_tmp.Program().c_str());
        m_pGroup = new CMqIndexGroup;
        m_pGroup->SetName("Test");
        for (auto [szName, uMode] : std::initializer_list<std::pair<const char*, UINT>> {
                 {"K", 2}, {"MA", 1}, {"BOLL", 1}, {"VOL", 0}, {"MACD", 0}, {"LONGNAMEINDEX15", 0}}) {
            auto* pIndex = new CMqIndex;
            pIndex->SetName(szName);
            // Replaces only the mode bits and leaves the other flags as the constructor set them.
            // The expected messages show what the modes allow: 2 is accepted as the main chart
            // (K), 1 as an overlay on it (MA, BOLL) and 0 as a sub chart (VOL, MACD).
            pIndex->m_uFlags = (pIndex->m_uFlags & ~UINT(MIF_MODE_MASK)) | uMode;
            m_pGroup->AddIndex(pIndex);
        }
        g_IndexManager.AddGroup(m_pGroup);
    }
    void TearDown() override
    {
        // The hook is global and would otherwise still be called by a later test that opens a
        // dialog.
        g_fnRunShellDialog = nullptr;
        // Walks by the address of each link, so a group at the head and one further down are taken
        // out in the same way.
        CMqIndexGroup** pp = &g_IndexManager.m_pFirstGroup;
        while (*pp && *pp != m_pGroup)
            pp = &(*pp)->m_pNext;
        // The group is deleted only if it was found in the list, and its link is cleared first so
        // that the manager keeps no pointer to freed memory.
        if (*pp) {
            *pp = nullptr;
            delete m_pGroup;
        }
        std::memcpy(g_szUserPath, m_szSavedPath, sizeof m_szSavedPath);
    }

    std::string Value(const char* szFile, const char* szSection, const char* szKey) const
    {
        char sz[512] = {};
        GetPrivateProfileString(szSection, szKey, "<none>", sz, sizeof sz, m_tmp.Program(szFile).c_str());
        return sz;
    }
    std::string Ui(const char* szKey) const { return Value("defui.ini", "UI", szKey); }
    std::string Param(const char* szKey) const { return Value("SETTING.INI", "Parameter", szKey); }

    // The id of each item travels in its object pointer as a plain number, so this gives the ids
    // in their displayed order, checked or not.
    static std::vector<int> ItemIds(TQuoteOptionDlg& d)
    {
        std::vector<int> ids;
        for (int i = 0; i < d.XPCheckListBox1->Count(); i++)
            ids.push_back(int(reinterpret_cast<intptr_t>(d.XPCheckListBox1->Items()->GetObject(i))));
        return ids;
    }
    static std::vector<int> FirstFour(TQuoteOptionDlg& d)
    {
        std::vector<int> ids = ItemIds(d);
        // Cuts the list to its first four ids; a shorter list would be padded with zeros and fail
        // the comparison.
        ids.resize(4);
        return ids;
    }

    CTempFolder m_tmp;
    char m_szSavedPath[sizeof g_szUserPath];
    CMqIndexGroup* m_pGroup = nullptr;
};

} // namespace

TEST_F(QuoteOptionDlgTest, IndicatorListsAreCheckedBeforeAnythingIsWritten)
{
    struct {
        const char* szMain;
        const char* szSub;
        const char* szMessage; // null: accepted
    } cases[] = {
        {"K,MA", "VOL,MACD", nullptr},
        {"K , MA,,\tBOLL", "VOL,,MACD", nullptr},         // blanks trimmed, empty items skipped
        {"K", "", nullptr},                                // no sub chart
        {"K", "LONGNAMEINDEX15XYZ", nullptr},              // checked by its first 15 bytes
        {"MA,K", "VOL", "MA 不是主图指标。  "},
        {"", "VOL", "主图指标不能为空。  "},
        {" ,MA", "VOL", "主图指标不能为空。  "},
        {"KLINE", "VOL", "主图指标 KLINE 不存在。  "},
        {"K,VOL", "VOL", "VOL 不是主图叠加指标。  "},
        {"K,ZZ", "VOL", "主图叠加指标 ZZ 不存在。  "},
        {"K,MA", "VOL,MA", "MA 不是副图指标。  "},         // a sub-chart error after a valid main chart
        {"K,MA", "NOPE", "副图指标 NOPE 不存在。  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.szMain) + " | " + c.szSub);
        // The accepted cases write both files. They are removed before each case, or the later
        // checks that a refused case wrote nothing would find the files of an earlier one.
        DeleteFile(m_tmp.Program("defui.ini").c_str());
        DeleteFile(m_tmp.Program("SETTING.INI").c_str());
        // A new recorder for each case starts with no calls, so exactly one call means one message
        // for this case.
        CMsgBoxRecorder boxes(IDOK);
        TQuoteOptionDlg dialog(nullptr, nullptr);
        // With both files gone the other controls get their values for missing settings; only the
        // two chart texts differ between cases.
        dialog.LoadSettings();
        dialog.XPEdit1->SetText(c.szMain);
        dialog.XPEdit2->SetText(c.szSub);
        const int iResult = PressDialogButton(dialog, dialog.XPButton1);
        if (c.szMessage) {
            EXPECT_EQ(iResult, mrNone);
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, c.szMessage);
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
            EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONERROR | MB_TOPMOST));
            // Nothing written, the text as typed.
            EXPECT_FALSE(FileExists(m_tmp.Program("defui.ini").c_str()));
            EXPECT_FALSE(FileExists(m_tmp.Program("SETTING.INI").c_str()));
            EXPECT_EQ(dialog.XPEdit1->Text(), c.szMain);
        } else {
            EXPECT_EQ(iResult, mrOk);
            EXPECT_EQ(Ui("MainGraph"), c.szMain);
            EXPECT_EQ(Ui("SubGraph"), c.szSub);
        }
    }
}

TEST_F(QuoteOptionDlgTest, InitialValuesWrittenThroughTheMenuEntry)
{
    // 2048 is a bit that none of the dialog's controls sets, so it must survive each save.
    EXPECT_TRUE(WritePrivateProfileString("UI", "Property", "2048", m_tmp.Program("defui.ini").c_str()));
    CStyleReceiver frame;
    CMsgBoxRecorder boxes(IDOK);
    // Stands in for the modal run: it gets the form after the entry has prepared it, and its
    // return value serves as the dialog's result.
    g_fnRunShellDialog = [&](TForm& form) {
        auto& d = static_cast<TQuoteOptionDlg&>(form);
        EXPECT_EQ(g_bModalDialog, 1);
        EXPECT_FALSE(d.XPCheckBox100->Visible());
        // Filled candles until the user asks for hollow ones, as the charts paint them.
        EXPECT_FALSE(d.XPCheckBox8->Checked());
        // Two values are changed first so that the button's return to the initial settings can be
        // seen: the text must go back to "K,MA" and the box must be cleared.
        d.XPEdit1->SetText("MA");
        d.XPCheckBox3->SetChecked(true);
        d.XPButton5Click();
        EXPECT_EQ(d.XPEdit1->Text(), "K,MA");
        EXPECT_FALSE(d.XPCheckBox3->Checked());
        EXPECT_FALSE(d.XPCheckBox8->Checked());
        EXPECT_TRUE(ShownShot(d, "QuoteOptionDlg"));
        // Setting the index here is followed by a direct call of the click handler, which swaps
        // the first panel for the second.
        d.XPListBox1->SetItemIndex(1);
        d.XPListBox1Click();
        EXPECT_FALSE(d.Panel1->Visible());
        EXPECT_TRUE(d.Panel2->Visible());
        EXPECT_TRUE(ShownShot(d, "QuoteOptionDlgQuotes"));
        return PressDialogButton(d, d.XPButton1);
    };
    EXPECT_TRUE(ShowQuoteOptionDlg(nullptr, frame.Handle()));
    EXPECT_EQ(Ui("MainGraph"), "K,MA");
    EXPECT_EQ(Ui("SubGraph"), "VOL,MACD");
    EXPECT_EQ(Ui("DefCycle"), "8");
    EXPECT_EQ(Param("ZoomLevel"), "16");
    EXPECT_EQ(Param("KLineMode"), "0");
    EXPECT_EQ(Param("AntiAlias"), "1");
    EXPECT_EQ(Ui("TodayMinOnly"), "0");
    EXPECT_EQ(Ui("InfoVisible"), "1");
    EXPECT_EQ(Ui("Property"), "2048"); // bits the dialog does not own stay
    // These are 24 of the 26 items: 15 and 16 are unchecked at the start and therefore not
    // written.
    EXPECT_EQ(Ui("DetailItem"), "31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,11,12,13,14");
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
    EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONINFORMATION | MB_TOPMOST));
    // Until the queue is processed the receiver has recorded nothing from the posted style
    // changes.
    ProcessMessages();
    EXPECT_EQ(frame.m_aChanges, (std::vector<int> {3, 2, 4}));

    // Every property bit, the wheel, no K-line width chosen, a period other than the day.
    g_fnRunShellDialog = [&](TForm& form) {
        auto& d = static_cast<TQuoteOptionDlg&>(form);
        d.XPCheckBox7->SetChecked(true);
        d.XPCheckBox3->SetChecked(true);
        d.XPCheckBox5->SetChecked(false);
        d.XPCheckBox6->SetChecked(true);
        d.XPCheckBox4->SetChecked(true);
        d.XPCheckBox10->SetChecked(false);
        d.XPCheckBox11->SetChecked(false);
        d.XPCheckBox8->SetChecked(true);
        d.XPComboBox2->SetItemIndex(2);
        // An index of -1 means no choice; the ZoomLevel of 16 written by the first run must then
        // remain.
        d.XPComboBox3->SetItemIndex(-1);
        d.XPComboBox1->SetItemIndex(10);
        // Unchecks the first item, id 31, so the saved list must begin with 30.
        d.XPCheckListBox1->SetChecked(0, false);
        return PressDialogButton(d, d.XPButton1);
    };
    EXPECT_TRUE(ShowQuoteOptionDlg(nullptr, frame.Handle()));
    // The listed bits add up to 1901; with the kept 2048 the stored value is 3949.
    EXPECT_EQ(Ui("Property"), std::to_string(2048 | 0x001 | 0x004 | 0x008 | 0x020 | 0x040 | 0x100 | 0x200 | 0x400));
    EXPECT_EQ(Param("ZoomLevel"), "16");
    EXPECT_EQ(Param("KLineMode"), "1");
    EXPECT_EQ(Ui("DefCycle"), "13");
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix "30,29,".
    EXPECT_EQ(Ui("DetailItem").rfind("30,29,", 0), 0u);
    // Read back, the dialog shows what was written; the page wheel then clears "next".
    g_fnRunShellDialog = [&](TForm& form) {
        auto& d = static_cast<TQuoteOptionDlg&>(form);
        EXPECT_EQ(d.XPComboBox2->ItemIndex(), 2);
        EXPECT_FALSE(d.XPCheckBox5->Checked());
        EXPECT_EQ(d.XPComboBox1->ItemIndex(), 10);
        // The unchecked 31 is no longer in the saved list, and on loading the hidden items follow
        // the saved ones in id order, which puts it last after 15 and 16.
        EXPECT_FALSE(d.XPCheckListBox1->Checked(d.XPCheckListBox1->Count() - 1));
        d.XPComboBox2->SetItemIndex(1);
        return PressDialogButton(d, d.XPButton1);
    };
    EXPECT_TRUE(ShowQuoteOptionDlg(nullptr, frame.Handle()));
    const unsigned uProp = unsigned(std::stoul(Ui("Property")));
    // The mask 0x180 covers both wheel bits: choice 1 must set 0x080 and also clear the 0x100 left
    // by choice 2.
    EXPECT_EQ(uProp & 0x180, 0x080u);
}

TEST_F(QuoteOptionDlgTest, ItemsMoveAsABlockAndNamesFollowTheInstrument)
{
    // Built without an instrument and without loading settings; the button alone fills the list
    // with its initial order.
    TQuoteOptionDlg dialog(nullptr, nullptr);
    dialog.XPButton5Click();
    EXPECT_EQ(dialog.XPCheckListBox1->Columns(), 4);
    std::vector<int> ids = ItemIds(dialog);
    ASSERT_EQ(ids.size(), 26u);
    EXPECT_EQ(ids[0], 31);
    EXPECT_EQ(ids[24], 15); // the hidden ones follow in id order
    EXPECT_EQ(ids[25], 16);
    EXPECT_FALSE(dialog.XPCheckListBox1->Checked(24));
    // No instrument: the futures names.
    EXPECT_EQ(GbkToUtf8(dialog.XPCheckListBox1->Items()->Get(20)), "持仓");
    EXPECT_EQ(GbkToUtf8(dialog.XPCheckListBox1->Items()->Get(21)), "仓差");

    // Selects ids 30 and 29 as one block. Moving up takes 31,30,29,28 to 30,29,31,28; the
    // selection goes along with the items, so the next presses act on the same two.
    dialog.XPCheckListBox1->SetSelected(1, true);
    dialog.XPCheckListBox1->SetSelected(2, true);
    dialog.XPButton3Click();
    EXPECT_EQ(FirstFour(dialog), (std::vector<int> {30, 29, 31, 28}));
    // At the top they stay.
    dialog.XPButton3Click();
    EXPECT_EQ(FirstFour(dialog), (std::vector<int> {30, 29, 31, 28}));
    dialog.XPButton4Click();
    EXPECT_EQ(FirstFour(dialog), (std::vector<int> {31, 30, 29, 28}));
}
