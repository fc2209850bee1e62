// A page on the main window over a test tree, with the text views registered and a dark
// colour scheme for the pictures.
#pragma once

#include "TextViewShot.h"
#include "shell/ShellFixture.h"

#include "client/boards/NewsView.h"
#include "client/boards/Register.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/NormalClnt.h"
#include "platform/forms/Printers.h"
#include "support/PdfPages.h"
#include "support/TempFolder.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using NewsView = boards::TMsgForm;

class TextViewTest : public ShellTest {
protected:
    PartRegistry m_savedParts;

    void SetUp() override
    {
        ShellTest::SetUp();
        BuildCachedMarkets();
        g_NewsIndex.Load();
        ASSERT_EQ(g_NewsIndex.GetCount(), 0u);
        g_NewsIndex.m_bListPending = 0;
        PutFile(m_client.Native("CFG/NewsType.INI"),
                "[NEWSTYPE]\r\nFilter=3,0,0,0\r\nID1=Stocks\r\nID1_BRANCH1=Banks,bank,loan\r\nID2=Bonds\r\nID3=Hidden\r\n");
        m_savedParts = Parts();
        RegisterBoards(Parts());
        // A dark scheme for the pictures (the test tree has none).
        ColorScheme[26] = RGB(0, 0, 0);
        ColorScheme[27] = RGB(192, 192, 192);
        ColorScheme[45] = RGB(230, 230, 230);
        ColorScheme[56] = RGB(0, 128, 192);
        ColorScheme[57] = RGB(255, 255, 255);
        ColorScheme[58] = RGB(255, 255, 0);
        ColorScheme[59] = RGB(0, 200, 200);
        TMFrame& frame = Frame();
        frame.SetBounds(0, 0, 800, 600);
        TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        m_pPage = TMFrameAccess::m_pPage(frame);
        ProcessMessages();
    }
    void TearDown() override
    {
        Parts() = m_savedParts;
        g_pNormalClnt = nullptr;
        g_NewsIndex.Load(); // forget this test's items
        g_NewsIndex.m_bChanged = 0;
        ShellTest::TearDown();
    }
    void Post(TMultiViewChild* pPane, UINT uMsg)
    {
        PostMessage(m_pPage->Handle(), uMsg, 0, reinterpret_cast<LPARAM>(pPane));
        ProcessMessages();
        ProcessMessages();
    }
    TMultiViewChild* Pane(int i) const { return m_pPage->m_Panes.at(size_t(i)); }
    NewsView* NewsPane(int i)
    {
        Post(Pane(i), UM_PANE_SHOW_NEWS);
        auto* p = dynamic_cast<NewsView*>(Pane(i));
        if (p)
            p->InitAfterShow();
        return p;
    }

    // An item of a type on a day (month * 100 + day) at hhmm.
    static void Add(uint32_t uId, uint32_t uType, unsigned uMonthDay, unsigned uHhmm, const char* szTitle, bool bRead = false)
    {
        NewsIndexRecord r {};
        r.m_uFlags = uType << 1 | (bRead ? 1 : 0);
        const uint32_t t = uint32_t(uHhmm) << 20 | (260000u + uMonthDay);
        std::memcpy(&r.m_sTime, &t, sizeof t);
        r.m_uId = uId;
        std::snprintf(r.m_szTitle, sizeof r.m_szTitle, "%s", szTitle);
        ASSERT_TRUE(g_NewsIndex.Add(r, false));
    }
    // The headline row as the view writes it, in the chosen time zone.
    static std::string Row(unsigned uMonthDay, unsigned uHhmm, const char* szTitle, bool bRead = false)
    {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        PackedDateTime t = PackDateTime(unsigned(local.tm_year + 1900), uMonthDay / 100, uMonthDay % 100, uHhmm / 100,
                                        uHhmm % 100);
        g_TimeZoneTable.ConvertTime(0, 0, &t);
        char sz[160];
        std::snprintf(sz, sizeof sz, "  %2u/%02u %2u:%02u %s", DateTimeMonth(t), DateTimeDay(t), DateTimeHour(t),
                      DateTimeMinute(t), szTitle);
        std::string s = sz;
        if (bRead)
            s.replace(0, 2, GBK("★"));
        return s;
    }
    static std::vector<std::pair<std::string, intptr_t>> Rows(NewsView* p)
    {
        std::vector<std::pair<std::string, intptr_t>> a;
        for (int i = 0; i < p->NewsList->Count(); i++)
            a.emplace_back(p->NewsList->Items()->Get(i), reinterpret_cast<intptr_t>(p->NewsList->Items()->GetObject(i)));
        return a;
    }
    static std::string Separator(unsigned uMonthDay)
    {
        char sz[64];
        std::snprintf(sz, sizeof sz, "               --- %u/%u ---", uMonthDay / 100, uMonthDay % 100);
        return sz;
    }

    // The view's print command with the dialog answered by a PDF file: the text of its pages
    // (none when the dialog was cancelled or nothing was written).
    static std::vector<std::string> PrintToPdf(TMultiViewChild* pView, bool bAccept = true)
    {
        CTempFolder folder;
        PrintDialogRunner fnOld = SetPrintDialogRunner([&](TPrintDialog&, TPrinter& printer) {
            printer.SetOutputFile(folder.Program("view.pdf"));
            return bAccept;
        });
        pView->PrintView();
        SetPrintDialogRunner(std::move(fnOld));
        Printer()->SetOutputFile("");
        return PdfPageTexts(folder.Native("view.pdf"));
    }
    static std::string CopyrightLine()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local {};
        localtime_r(&now, &local);
        return "Copyright (C) " + std::to_string(local.tm_year + 1900) + " Telvaro";
    }

    TMultiViewMain* m_pPage = nullptr;
};

