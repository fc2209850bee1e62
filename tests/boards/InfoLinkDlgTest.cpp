#include "TextViewFixture.h"

#include "client/boards/F10View.h"
#include "client/boards/InfoLinkDlg.h"
#include "dio/MarketData.h"
#include "platform/forms/ComCtrls.h"
#include "client/shell/testing/MFrameAccess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class InfoLinkDlgTest : public TextViewTest {
protected:
    void TearDown() override
    {
        delete g_pInfoLinkDlg;
        TextViewTest::TearDown();
    }
    std::string Base(STKPTR s) const
    {
        return "data/" + std::string(g_apMarkets[s.m_byMarket]->m_sInfo.m_szCode) + "/base/" + GetNameRow(s)->m_szCode;
    }
    static std::string Entry(uint32_t uDate, uint32_t uTime, const std::string& sTitle, uint32_t uOffset,
                             uint32_t uLength)
    {
        std::string e(F10_ENTRY_SIZE, '\0');
        std::memcpy(&e[3], &uDate, 4);
        std::memcpy(&e[7], &uTime, 4);
        std::memcpy(&e[11], sTitle.data(), std::min<size_t>(sTitle.size(), 64));
        std::memcpy(&e[155], &uOffset, 4);
        std::memcpy(&e[159], &uLength, 4);
        return e;
    }
};

TEST_F(InfoLinkDlgTest, NewestEntriesRowsAndPositions)
{
    const STKPTR s(0, 0, 8);
    std::string sIndex;
    for (int i = 0; i < 300; i++)
        sIndex += Entry(20260101 + uint32_t(i % 28), 0, "item" + std::to_string(i), uint32_t(i), 10);
    // The newest: a title of 70 bytes and a whole-file entry.
    sIndex += Entry(20261212, 93015, std::string(70, 'T'), 0xFFFFFFFFu, 500);
    PutFile(m_client.Native(Base(s) + "2.idx"), sIndex);
    PutFile(m_client.Native(Base(s) + "2.txt"), "whole file text");
    g_pInfoLinkDlg = new TInfoLinkDlg(nullptr, *m_pTerminal, 2, 127, s);
    TInfoLinkDlg& dlg = *g_pInfoLinkDlg;
    ASSERT_EQ(dlg.m_nEntries, 128);
    ASSERT_EQ(dlg.ListBox1->Count(), 128);
    EXPECT_EQ(GbkToUtf8(dlg.ListBox1->Items()->Get(0)), "2026.12.12 " + std::string(63, 'T') + " (0字)");
    // Entry 173 is the oldest kept: (173 % 28) = 5.
    EXPECT_EQ(GbkToUtf8(dlg.ListBox1->Items()->Get(127)), "2026.01.06 item173 (5字)");
    EXPECT_EQ(dlg.ListBox1->ItemIndex(), 0); // position 127 is the newest
    const int nReads = dlg.m_nIndexReads;
    dlg.ShowItems(2, 0, s);
    EXPECT_EQ(dlg.m_nIndexReads, nReads); // same instrument and kind: not read again
    EXPECT_EQ(dlg.ListBox1->ItemIndex(), 127);
    dlg.ShowItems(2, 128, s);
    EXPECT_EQ(dlg.ListBox1->ItemIndex(), -1);
    // The whole-file entry opens the whole text file.
    dlg.ListBox1->SetItemIndex(0);
    dlg.ListBox1DblClick(nullptr);
    EXPECT_EQ(dlg.RichEdit1->Lines()->Text(), "whole file text\r\n");
    dlg.Show();
    SaveTextViewShot(&dlg, "info-items-text.png");
    dlg.BackToList();
    SaveTextViewShot(&dlg, "info-items-list.png");
    // Other kinds list times of day; another instrument without files lists nothing.
    PutFile(m_client.Native(Base(s) + "3.idx"), Entry(0, 91502, "tick note", 0, 8));
    dlg.ShowItems(3, 0, s);
    ASSERT_EQ(dlg.ListBox1->Count(), 1);
    EXPECT_EQ(GbkToUtf8(dlg.ListBox1->Items()->Get(0)), "09:15:02 tick note (4字)");
    dlg.ShowItems(3, 0, STKPTR(0, 0, 9));
    EXPECT_EQ(dlg.ListBox1->Count(), 0);
}

TEST_F(InfoLinkDlgTest, ItemsAndTextsFromTheLoopbackServer)
{
    StartServer();
    WriteClientSettings(1);
    TNormalClnt& client = Client();
    ASSERT_EQ(client.ConnectAndLoginHistory(nullptr, false), 0);
    ASSERT_TRUE(client.EnableAsync());
    std::memset(TMFrameAccess::m_UserRights(Frame()).m_abMarkets, 0xFF,
                sizeof TMFrameAccess::m_UserRights(Frame()).m_abMarkets);
    g_pNormalClnt = &client;
    const STKPTR s(0, 0, 8);
    g_pInfoLinkDlg = new TInfoLinkDlg(nullptr, *m_pTerminal, 2, 0, s);
    TInfoLinkDlg& dlg = *g_pInfoLinkDlg;
    dlg.Show();
    EXPECT_EQ(dlg.m_nEntries, 0);
    // The chart asks for the index; its answer refills the shown dialog through the main window.
    ASSERT_TRUE(client.RequestF10Index(0, 8, 2, 0));
    ASSERT_TRUE(PumpMessagesUntil([&] { return dlg.m_nEntries > 0; }, 8000));
    dlg.ListBox1->SetItemIndex(0);
    dlg.ListBox1DblClick(nullptr);
    EXPECT_EQ(dlg.m_nTextRequests, 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return dlg.RichEdit1->Lines()->Count() > 0; }, 8000));
    EXPECT_EQ(dlg.m_nTextRequests, 1); // the reload does not ask again
    SaveTextViewShot(&dlg, "info-items-served.png");
}

} // namespace

namespace {

// A title cut to its 63 bytes where a double-byte character straddles the cut keeps the
// characters before it whole, rather than ending in half a character (shown as "?").
TEST_F(InfoLinkDlgTest, ATitleCutThroughACharacterEndsBeforeIt)
{
    const STKPTR s(0, 0, 8);
    std::string sTitle;
    for (int i = 0; i < 32; i++)
        sTitle += GBK("资");
    PutFile(m_client.Native(Base(s) + "2.idx"), Entry(20261212, 0, sTitle, 0, 8));
    g_pInfoLinkDlg = new TInfoLinkDlg(nullptr, *m_pTerminal, 2, 0, s);
    ASSERT_EQ(g_pInfoLinkDlg->ListBox1->Count(), 1);
    std::string sShown;
    for (int i = 0; i < 31; i++)
        sShown += "资";
    EXPECT_EQ(GbkToUtf8(g_pInfoLinkDlg->ListBox1->Items()->Get(0)), "2026.12.12 " + sShown + " (4字)");
}

} // namespace
