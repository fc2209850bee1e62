#include "TextViewFixture.h"

#include "client/boards/F10View.h"
#include "client/boards/TextPane.h"
#include "client/shell/ViewServices.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DefaultHotKeys.h"
#include "dio/HotKey.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Desktop.h"
#include "platform/forms/Dialogs.h"
#include "platform/win/VirtualKey.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using F10View = boards::TTextForm;

TEST(F10HeaderTest, TabColumnsBoxesAndHintByWidth)
{
    struct Case {
        int iWidth, nColumns, xBoxes, ySeparator;
        bool bHint;
    } aCases[] = {
        {100, 0, 105, 80, true}, {284, 0, 105, 80, true}, {285, 1, 180, 80, true},
        {809, 7, 630, 80, true}, {810, 8, 705, 56, false}, {2000, 8, 705, 56, false},
    };
    for (const Case& c : aCases) {
        const F10Header h = F10HeaderOf(c.iWidth);
        EXPECT_EQ(h.nColumns, c.nColumns) << c.iWidth;
        EXPECT_EQ(h.rcPrev.left, c.xBoxes) << c.iWidth;
        EXPECT_EQ(h.rcNext.right, c.xBoxes + 85) << c.iWidth;
        EXPECT_EQ(h.ySeparator, c.ySeparator) << c.iWidth;
        EXPECT_EQ(h.bHint, c.bHint) << c.iWidth;
    }
    // Tabs: entry c + r * n; the right and bottom edges belong to the next one or to none.
    EXPECT_EQ(F10TabAt(810, 95, 2), 0);
    EXPECT_EQ(F10TabAt(810, 169, 25), 0);
    EXPECT_EQ(F10TabAt(810, 170, 10), 1);
    EXPECT_EQ(F10TabAt(810, 95, 26), 8);
    EXPECT_EQ(F10TabAt(285, 100, 30), 1);
    EXPECT_EQ(F10TabAt(285, 180, 10), -1); // the box, not a tab
    EXPECT_EQ(F10TabAt(284, 100, 10), -1);
    EXPECT_EQ(F10TabAt(810, 95, 50), -1);
}

TEST(F10SectionTest, MissingSectionsAndClampedReads)
{
    CTempFolder folder;
    const std::string sPath = folder.Native("t.txt");
    std::string sFile(5000, 'a');
    sFile[100] = '\0';
    sFile.replace(200, 5, "hello");
    PutFile(sPath, sFile);
    struct Case {
        uint32_t uOffset, uLength;
        bool bPresent;
        size_t nText;
    } aCases[] = {
        {0xFFFFFFFFu, 0, true, 5000}, // the whole file
        {200, 5, true, 5},
        {200, 0, false, 0},           // zero length
        {100, 10, false, 0},          // a leading NUL
        {4990, 20, false, 0},         // the first piece falls short
        {0, 4800, true, 4800},
        {500, 4600, true, 4500},      // short after the first piece: what is there
        {6000, 10, false, 0},         // beyond the file
        {0, 0xFFFFFFF0u, true, 5000}, // a huge length is clamped to the file
    };
    for (const Case& c : aCases) {
        std::string s;
        EXPECT_EQ(ReadF10Section(sPath.c_str(), c.uOffset, c.uLength, &s), c.bPresent) << c.uOffset << "+" << c.uLength;
        EXPECT_EQ(s.size(), c.nText) << c.uOffset << "+" << c.uLength;
    }
    std::string s;
    EXPECT_FALSE(ReadF10Section(folder.Native("none.txt").c_str(), 0, 10, &s));

    // Fields without their NUL are read within their bounds.
    BYTE abEntry[F10_ENTRY_SIZE];
    std::memset(abEntry, 'x', sizeof abEntry);
    const F10Entry e = ReadF10Entry(abEntry);
    EXPECT_EQ(e.sTitle.size(), 64u);
    EXPECT_EQ(e.sServer.size(), 80u);
}

class F10ViewTest : public TextViewTest {
protected:
    F10View* F10Pane(STKPTR s, uint32_t uList = 0, int iPos = 0, uint32_t uBlock = 0xFFFF)
    {
        VIEW_ATTR_12 a(ZeroRecord {});
        a.m_nType = VIEW_TEXT;
        a.m_Stock.Set(s);
        a.m_uBlockId = uBlock;
        a.m_List.m_uListHandle = uList;
        a.m_List.m_nListPos = iPos;
        SendMessage(Frame().Handle(), UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, reinterpret_cast<LPARAM>(new VIEW_ATTR_12(a)));
        ProcessMessages();
        return dynamic_cast<F10View*>(m_pPage->ActivePane());
    }
    // A cached index of titled sections over a text file.
    void PutF10(STKPTR s, const std::vector<std::pair<std::string, std::string>>& aSections)
    {
        const NameTableRow* pRow = GetNameRow(s);
        ASSERT_NE(pRow, nullptr);
        const std::string sBase = "data/" + std::string(g_apMarkets[s.m_byMarket]->m_sInfo.m_szCode) + "/base/"
            + pRow->m_szCode;
        std::string sIndex, sText;
        for (const auto& [sTitle, sBody] : aSections) {
            std::string e(F10_ENTRY_SIZE, '\0');
            std::memcpy(&e[11], sTitle.data(), std::min<size_t>(sTitle.size(), 63));
            const uint32_t uOffset = uint32_t(sText.size()), uLength = uint32_t(sBody.size());
            std::memcpy(&e[155], &uOffset, 4);
            std::memcpy(&e[159], &uLength, 4);
            sIndex += e;
            sText += sBody;
        }
        PutFile(m_client.Native(sBase + "1.idx"), sIndex);
        PutFile(m_client.Native(sBase + "1.txt"), sText);
    }
};

TEST_F(F10ViewTest, CachedSectionsAndTabs)
{
    const STKPTR s(0, 0, 8);
    PutF10(s, {{"Profile of the company", "profile text\r\nsecond line"}, {"Finance", "figures"}, {"Empty", ""}});
    F10View* p = F10Pane(s);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->RichEdit1->Lines()->Get(1), "second line");
    EXPECT_EQ(p->m_nSectionRequests, 0); // offline
    p->SetBounds(0, 0, 800, 500);
    ProcessMessages();
    // Width 800: the hint row, the text box 24 pixels shorter.
    EXPECT_EQ(p->RichEdit1->Height(), 500 - 64 - 24);
    SaveTextViewShot(p, "f10-cached.png");
    // A press on the second section's tab shows it.
    SendMessage(p->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100 + 75, 10));
    EXPECT_EQ(p->m_iSection, 1);
    EXPECT_EQ(p->RichEdit1->Lines()->Text(), "figures\r\n");
    p->SetBounds(0, 0, 900, 500);
    ProcessMessages();
    EXPECT_EQ(p->RichEdit1->Height(), 500 - 64);
    // The font step stays within 0..10.
    struct Zoom {
        int iFrom, iParam, iTo;
    } aZooms[] = {{10, 1, 10}, {9, 1, 10}, {0, -1, 0}, {1, -1, 0}, {5, 0, 5}};
    for (const Zoom& z : aZooms) {
        p->m_nFontStep = z.iFrom;
        EXPECT_EQ(p->Notify(VN_ZOOM, p->Stock(), z.iParam, nullptr), 1);
        EXPECT_EQ(p->m_nFontStep, z.iTo) << z.iFrom << " " << z.iParam;
    }
}

// The section over several pages: the header on the first, every line once and in order,
// each full page holding as many lines as the next (the first two fewer, for the header).
TEST_F(F10ViewTest, PrintsTheSectionOverPages)
{
    ASSERT_TRUE(PdfToolsPresent()) << "pdftotext and pdftoppm (poppler-utils) are needed";
    const STKPTR s(0, 0, 8);
    const int nLines = 200;
    std::string sBody;
    for (int i = 1; i <= nLines; i++) {
        char sz[48];
        std::snprintf(sz, sizeof sz, "board row %03d\r\n", i);
        sBody += sz;
    }
    PutF10(s, {{"Profile", sBody}});
    F10View* p = F10Pane(s);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->RichEdit1->Lines()->Count(), nLines);

    EXPECT_TRUE(PrintToPdf(p, false).empty()); // cancelled: no file
    const std::vector<std::string> aPages = PrintToPdf(p);
    ASSERT_GE(aPages.size(), 3u);
    EXPECT_NE(aPages[0].find(CopyrightLine()), std::string::npos) << aPages[0];
    EXPECT_NE(aPages[0].find(std::string(41, '-')), std::string::npos);
    EXPECT_EQ(aPages[1].find("Copyright"), std::string::npos);
    std::vector<int> aPerPage;
    int iExpect = 1;
    for (const std::string& sPage : aPages) {
        int n = 0;
        for (size_t i = 0; (i = sPage.find("board row ", i)) != std::string::npos; i += 10) {
            EXPECT_EQ(std::atoi(sPage.c_str() + i + 10), iExpect) << "page " << aPerPage.size() + 1;
            iExpect++;
            n++;
        }
        aPerPage.push_back(n);
    }
    EXPECT_EQ(iExpect, nLines + 1);
    for (size_t i = 1; i + 1 < aPerPage.size(); i++)
        EXPECT_EQ(aPerPage[i], aPerPage[1]) << i;
    EXPECT_EQ(aPerPage[0] + 2, aPerPage[1]);
    EXPECT_LE(aPerPage.back(), aPerPage[1]);
}

TEST_F(F10ViewTest, SteppingThroughASharedListAndTheMarket)
{
    const uint32_t uList = NewStockList({STKPTR(0, 0, 3), STKPTR(0, 0, 8), STKPTR(1, 0, 2)});
    F10View* p = F10Pane(STKPTR(0, 0, 3), uList, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Neighbour(false), STKPTR(1, 0, 2)); // wraps
    EXPECT_EQ(p->Neighbour(true), STKPTR(0, 0, 8));
    SendMessage(p->Handle(), WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(p->Stock(), STKPTR(1, 0, 2));
    EXPECT_EQ(p->m_Attr.m_List.m_nListPos, 2);
    SendMessage(p->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(p->Stock(), STKPTR(0, 0, 3));
    // A position outside the list: the list is not followed; the market steps instead.
    p->m_Attr.m_List.m_nListPos = 7;
    EXPECT_EQ(p->Neighbour(true), g_apMarkets[0]->NextStock(STKPTR(0, 0, 3)));
    EXPECT_EQ(p->Neighbour(false), g_apMarkets[0]->PrevStock(STKPTR(0, 0, 3)));
}

// A link pressed in the text: a web address reaches the desktop, one written from "www." with
// "http://" in front; anything else is refused with the box and the desktop is not asked.
TEST_F(F10ViewTest, ALinkPressOpensWebAddressesAndWwwOnesAsHttp)
{
    std::vector<std::string> aOpened;
    UrlLauncher fnOld = SetUrlLauncher([&](const std::string& sUrl) {
        aOpened.push_back(sUrl);
        return true;
    });
    F10View* p = F10Pane(STKPTR(0, 0, 8));
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* szLink;
        const char* szOpened; // null: refused
    } aCases[] = {
        {"www.example.com", "http://www.example.com"},
        {"WWW.Example.com/a?b=1", "http://www.example.com/a?b=1"},
        {"https://example.com/x", "https://example.com/x"},
        {"ftp://x.y", nullptr},
        {"mailto:a@b.c", nullptr},
        {"javascript:alert(1)", nullptr},
        {"example.com", nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szLink);
        aOpened.clear();
        CMsgBoxRecorder boxes;
        const std::string sText = std::string("see ") + c.szLink + " now";
        ShowPlainText(p->RichEdit1, sText);
        const LONG iAt = 4;
        ENLINK link {{p->RichEdit1->Handle(), 0, EN_LINK}, WM_LBUTTONDOWN, 0, 0,
                     {iAt, LONG(iAt + std::strlen(c.szLink))}};
        EXPECT_NE(SendMessage(p->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&link)), 0);
        if (c.szOpened) {
            EXPECT_EQ(aOpened, (std::vector<std::string> {c.szOpened}));
            EXPECT_TRUE(boxes.m_aCalls.empty());
        } else {
            EXPECT_TRUE(aOpened.empty());
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, "无法启动浏览器。  ");
        }
    }
    SetUrlLauncher(fnOld);
}

TEST_F(F10ViewTest, IndexAndSectionsFromTheLoopbackServer)
{
    StartServer();
    WriteClientSettings(1);
    TNormalClnt& client = Client();
    ASSERT_EQ(client.ConnectAndLoginHistory(nullptr, false), 0);
    ASSERT_TRUE(client.EnableAsync());
    std::memset(TMFrameAccess::m_UserRights(Frame()).m_abMarkets, 0xFF,
                sizeof TMFrameAccess::m_UserRights(Frame()).m_abMarkets);
    g_pNormalClnt = &client;
    F10View* p = F10Pane(STKPTR(0, 0, 8));
    ASSERT_NE(p, nullptr);
    p->SetBounds(0, 0, 900, 500);
    // The first show asked for the index.
    EXPECT_EQ(p->m_nIndexRequests, 1);
    // The index arrives, section 0 is asked for and shown when it arrives.
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->RichEdit1->Lines()->Count() > 0; }, 8000));
    EXPECT_EQ(GbkToUtf8(p->Entry(0).sTitle), "公司概况");
    EXPECT_GE(p->m_nSectionRequests, 1);
    SaveTextViewShot(p, "f10-served.png");
    // A second section, by its tab.
    const int nBefore = p->m_nSectionRequests;
    SendMessage(p->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100 + 75, 10));
    EXPECT_EQ(p->m_iSection, 1);
    EXPECT_EQ(p->m_nSectionRequests, nBefore + 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->RichEdit1->Lines()->Count() > 0; }, 8000));
    // Shown again from the cache, nothing more is asked for.
    p->ShowSection(true);
    EXPECT_GT(p->RichEdit1->Lines()->Count(), 0);
    EXPECT_EQ(p->m_nSectionRequests, nBefore + 1);
}

// A tab shows the first 8 bytes of its title: where a double-byte character straddles the
// eighth byte the tab ends before it, as the shorter title's tab does, rather than in half a
// character (drawn as "?").
TEST_F(F10ViewTest, ATabTitleCutThroughACharacterEndsBeforeIt)
{
    const STKPTR s(0, 0, 8);
    auto tab = [&](const char* szTitle) {
        PutF10(s, {{GBK(szTitle), "text"}});
        F10View* p = dynamic_cast<F10View*>(m_pPage->ActivePane());
        if (!p || !(p->Stock() == s))
            p = F10Pane(s);
        EXPECT_NE(p, nullptr);
        if (!p)
            return QImage();
        p->SetBounds(0, 0, 900, 400);
        p->Reload();
        const RECT rc = F10TabRect(0, 0);
        return SaveTextViewShot(p, "f10-tab.png").copy(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    };
    const QImage cut = tab("X公司概况");
    const QImage whole = tab("X公司概");
    ASSERT_FALSE(cut.isNull());
    EXPECT_TRUE(cut == whole);
}

} // namespace

namespace {

// The print and save dialogs of a text view run with the modal flag up, as every dialog shown
// modally does: a hot key pressed in them (F9, the news) must not replace (and free) the view,
// which prints or saves its text once the dialog is closed. Without the flag the key would
// free the view under its own dialog, so it is pressed only once the flag is seen up.
TEST_F(F10ViewTest, ItsPrintAndSaveDialogsHoldTheHotKeysOff)
{
    const CDefaultHotKeys keys;
    const STKPTR s(0, 0, 8);
    PutF10(s, {{"Profile", "profile text"}});
    F10View* p = F10Pane(s);
    ASSERT_NE(p, nullptr);
    std::vector<bool> aModal;
    auto inDialog = [&] {
        aModal.push_back(g_bModalDialog != 0);
        if (!aModal.back())
            return;
        MSG msg {p->RichEdit1->Handle(), WM_KEYDOWN, VK_F1 + 8 /* F9 */, 0, 0, {}};
        bool bHandled = false;
        Frame().FilterAppMessage(msg, bHandled);
        ProcessMessages();
    };
    CTempFolder folder;
    PrintDialogRunner fnPrint = SetPrintDialogRunner([&](TPrintDialog&, TPrinter& printer) {
        inDialog();
        printer.SetOutputFile(folder.Program("f10.pdf"));
        return true;
    });
    p->PrintView();
    SetPrintDialogRunner(std::move(fnPrint));
    Printer()->SetOutputFile("");
    EXPECT_NE(PdfPageTexts(folder.Native("f10.pdf")).at(0).find("profile text"), std::string::npos);

    SaveDialogRunner fnSave = SetSaveDialogRunner([&](TSaveDialog& dlg) {
        inDialog();
        dlg.FileName = folder.Native("f10");
        return true;
    });
    ASSERT_TRUE(SaveTextBoxAs(p, p->RichEdit1));
    SetSaveDialogRunner(fnSave);
    EXPECT_EQ(TakeFile(folder.Native("f10.txt")), "profile text\r\n");

    EXPECT_EQ(aModal, (std::vector<bool> {true, true}));
    EXPECT_EQ(m_pPage->ActivePane(), p) << "the view stayed";
    EXPECT_EQ(g_bModalDialog, 0);
}

} // namespace
