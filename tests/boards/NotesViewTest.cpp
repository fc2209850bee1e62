#include "TextViewFixture.h"

#include "client/boards/NotesView.h"
#include "controls/XPRadioButton.h"
#include "platform/forms/ComCtrls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using boards::TZQNote;

class NotesViewTest : public TextViewTest {
protected:
    // The active pane opens a notes view of the list.
    TZQNote* NotesPane(int iList)
    {
        VIEW_ATTR_12 a(ZeroRecord {});
        a.m_nType = VIEW_ZQNOTE;
        a.m_uBlockId = uint32_t(iList);
        SendMessage(Frame().Handle(), UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, reinterpret_cast<LPARAM>(new VIEW_ATTR_12(a)));
        ProcessMessages();
        auto* p = dynamic_cast<TZQNote*>(m_pPage->ActivePane());
        if (p)
            p->InitAfterShow();
        return p;
    }
    // A list record: title, file name, month-day and hhmm.
    static std::string Record(const char* szTitle, const char* szName, unsigned uMonthDay, unsigned uHhmm)
    {
        std::string r(NOTE_RECORD_SIZE, '\0');
        r[1] = 2;
        r[2] = 7;
        std::memcpy(&r[8], szTitle, std::min<size_t>(std::strlen(szTitle), 80));
        std::memcpy(&r[NOTE_NAME_AT], szName, std::min<size_t>(std::strlen(szName), 16));
        const uint32_t t = uint32_t(uHhmm) << 20 | (260000u + uMonthDay);
        std::memcpy(&r[104], &t, 4);
        return r;
    }
};

TEST_F(NotesViewTest, NewestFirstWholeRecordsOnly)
{
    PutFile(m_client.Native("data/notes/notes0.ls2"),
            Record("first", "A.TXT", 1210, 900) + Record("second", "B.TXT", 1211, 930) + std::string(50, 'x'));
    PutFile(m_client.Native("data/notes/notes2.ls2"), Record("shenzhen", "C.TXT", 1212, 1000));
    TZQNote* p = NotesPane(0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->NoteList->Count(), 2);
    EXPECT_EQ(p->NoteList->Items()->Get(0), Row(1211, 930, "second"));
    EXPECT_EQ(p->NoteList->Items()->Get(1), Row(1210, 900, "first"));
    EXPECT_TRUE(p->RadioButton1->Checked());
    const int nReads = p->m_nListReads;
    p->RadioClick(p->RadioButton1); // the list shown: not read again
    EXPECT_EQ(p->m_nListReads, nReads);
    p->Notify(VN_SHOW, STKPTR(0, 0, 0), 1, nullptr); // not a list the view shows
    EXPECT_EQ(p->m_nListReads, nReads);
    p->RadioClick(p->RadioButton2);
    EXPECT_EQ(p->m_iList, 2);
    ASSERT_EQ(p->NoteList->Count(), 1);
    EXPECT_EQ(p->NoteList->Items()->Get(0), Row(1212, 1000, "shenzhen"));
    // Opening a cached note shows its text; offline a missing one shows nothing.
    PutFile(m_client.Native("data/notes/C.TXT"), "note body\r\nline two");
    p->NoteList->SetItemIndex(0);
    p->NoteListDblClick(nullptr);
    ASSERT_TRUE(p->IsNoteTextVisible());
    EXPECT_EQ(p->RichEdit1->Lines()->Get(1), "line two");
    SaveTextViewShot(p, "notes-text.png");
    p->BackToList();
    EXPECT_FALSE(p->IsNoteTextVisible());
}

// A time-zone switch writes the rows' times again in the new zone, from the list read, and
// keeps the row chosen.
TEST_F(NotesViewTest, ATimeZoneSwitchWritesTheRowsAgainInTheNewZone)
{
    TwoZones(-8); // London
    PutFile(m_client.Native("data/notes/notes0.ls2"),
            Record("first", "A.TXT", 1210, 900) + Record("second", "B.TXT", 1211, 130));
    TZQNote* p = NotesPane(0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->NoteList->Count(), 2);
    ASSERT_EQ(p->NoteList->Items()->Get(0), Row(1211, 130, "second"));
    p->NoteList->SetItemIndex(1);
    // The file gone: the rows come from the list read, not from the disk again.
    ASSERT_EQ(std::remove(m_client.Native("data/notes/notes0.ls2").c_str()), 0);
    const int nReads = p->m_nListReads;

    ChooseZone(1);
    EXPECT_EQ(Row(1211, 130, "second").substr(0, 13), "  12/10 17:30");
    ASSERT_EQ(p->NoteList->Count(), 2);
    EXPECT_EQ(p->NoteList->Items()->Get(0), Row(1211, 130, "second"));
    EXPECT_EQ(p->NoteList->Items()->Get(1), Row(1210, 900, "first"));
    EXPECT_EQ(p->NoteList->ItemIndex(), 1);
    EXPECT_EQ(p->m_nListReads, nReads);
}

TEST_F(NotesViewTest, ALongListShowsItsNewest3000)
{
    std::string s;
    for (int i = 0; i < 3005; i++)
        s += Record(("n" + std::to_string(i)).c_str(), "A.TXT", 1212, 900);
    PutFile(m_client.Native("data/notes/notes0.ls2"), s);
    TZQNote* p = NotesPane(0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->NoteList->Count(), 3000);
    EXPECT_EQ(p->NoteList->Items()->Get(0), Row(1212, 900, "n3004"));
    EXPECT_EQ(p->NoteList->Items()->Get(2999), Row(1212, 900, "n5"));
}

TEST_F(NotesViewTest, NotesFromTheLoopbackServerAndUnsafeNames)
{
    StartServer();
    WriteClientSettings(1);
    TNormalClnt& client = Client();
    ASSERT_EQ(client.ConnectAndLoginHistory(nullptr, false), 0);
    ASSERT_TRUE(client.EnableAsync());
    g_pNormalClnt = &client;
    // The view asks for its list; the answer reaches it through the main window.
    TZQNote* p = NotesPane(2);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->NoteList->Count() > 0; }, 5000));
    // Dates and times as the server stamps its demo notes (one a day from 1 March, 09:00 on,
    // nine minutes apart), newest first, through the client's list file.
    struct NoteDate {
        unsigned uMonthDay, uHhmm;
        const char* szTitle;
    } aDates[] = {
        {308, 1003, "公告2-8：交易提示"}, {307, 954, "公告2-7：交易提示"}, {306, 945, "公告2-6：交易提示"},
        {305, 936, "公告2-5：交易提示"},  {304, 927, "公告2-4：交易提示"}, {303, 918, "公告2-3：交易提示"},
        {302, 909, "公告2-2：交易提示"},  {301, 900, "公告2-1：交易提示"},
    };
    ASSERT_EQ(p->NoteList->Count(), int(std::size(aDates)));
    for (int r = 0; r < p->NoteList->Count(); r++) {
        const NoteDate& d = aDates[r];
        EXPECT_EQ(GbkToUtf8(p->NoteList->Items()->Get(r)), GbkToUtf8(Row(d.uMonthDay, d.uHhmm, GBK(d.szTitle)))) << r;
    }
    SaveTextViewShot(p, "notes-list.png");
    // A note's text is asked for and shown when it arrives.
    p->NoteList->SetItemIndex(0);
    p->NoteListDblClick(nullptr);
    EXPECT_EQ(p->m_nTextRequests, 1);
    ASSERT_NE(p->GetKeptNote(), nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->RichEdit1->Lines()->Count() > 0; }, 5000));
    EXPECT_NE(GbkToUtf8(p->RichEdit1->Lines()->Get(0)).find("公告 N2_"), std::string::npos);

    // Names that are not plain file names are neither read nor asked for.
    for (const char* szName : {"..", "..\\x.txt", "a/b", "c:x", "a b", "0123456789abcdef"}) {
        std::string r = Record("bad", "", 1212, 900);
        std::memcpy(&r[NOTE_NAME_AT], szName, std::min<size_t>(std::strlen(szName), 16));
        EXPECT_EQ(NoteFileName(reinterpret_cast<const BYTE*>(r.data())), "") << szName;
        p->ShowNote(reinterpret_cast<const BYTE*>(r.data()));
        EXPECT_EQ(p->m_nTextRequests, 1) << szName;
        EXPECT_EQ(p->RichEdit1->Lines()->Count(), 0) << szName;
    }
    const std::string r = Record("ok", "N2_01.TXT", 1212, 900);
    EXPECT_EQ(NoteFileName(reinterpret_cast<const BYTE*>(r.data())), "N2_01.TXT");
}

// A note asked for, then a cached one opened: the first one's text, when it comes, goes to
// the cache only and the box keeps the note opened since; opened again, the first one shows
// from the cache without a request.
TEST_F(NotesViewTest, ALateNoteTextDoesNotReplaceTheNoteOpenedSince)
{
    StartServer();
    WriteClientSettings(1);
    TNormalClnt& client = Client();
    ASSERT_EQ(client.ConnectAndLoginHistory(nullptr, false), 0);
    ASSERT_TRUE(client.EnableAsync());
    g_pNormalClnt = &client;
    TZQNote* p = NotesPane(2);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->NoteList->Count() >= 2; }, 5000));
    // Rows 0 and 1 are the list file's last two records.
    const std::string sList = TakeFile(m_client.Native("data/notes/notes2.ls2"));
    ASSERT_GE(sList.size(), size_t(2 * NOTE_RECORD_SIZE));
    auto name = [&](int iRow) {
        return NoteFileName(reinterpret_cast<const BYTE*>(sList.data()) + sList.size() - size_t(iRow + 1) * NOTE_RECORD_SIZE);
    };
    const std::string sA = name(0), sB = name(1);
    ASSERT_FALSE(sA.empty() || sB.empty() || sA == sB);
    const std::string sPathA = m_client.Native("data/notes/" + sA);
    ASSERT_FALSE(IsFile(sPathA));
    PutFile(m_client.Native("data/notes/" + sB), "cached note\r\nsecond line");

    auto open = [&](int iRow) {
        p->BackToList();
        p->NoteList->SetItemIndex(iRow);
        p->NoteListDblClick(nullptr);
    };
    open(0);
    EXPECT_EQ(p->m_nTextRequests, 1);
    open(1);
    EXPECT_EQ(p->m_nTextRequests, 1);
    ASSERT_TRUE(p->IsNoteTextVisible());
    EXPECT_EQ(p->RichEdit1->Lines()->Get(0), "cached note");
    // A's text arrives and is cached; the box still shows B.
    ASSERT_TRUE(PumpMessagesUntil([&] { return IsFile(sPathA); }, 5000));
    for (int i = 0; i < 3; i++)
        ProcessMessages();
    ASSERT_TRUE(p->IsNoteTextVisible());
    EXPECT_EQ(p->RichEdit1->Lines()->Get(0), "cached note");
    EXPECT_EQ(p->RichEdit1->Lines()->Get(1), "second line");
    // Opened again, A shows from the cache.
    const std::string sTextA = TakeFile(sPathA);
    const std::string sFirstA = sTextA.substr(0, sTextA.find_first_of("\r\n"));
    ASSERT_FALSE(sFirstA.empty());
    open(0);
    EXPECT_EQ(p->m_nTextRequests, 1);
    EXPECT_EQ(p->RichEdit1->Lines()->Get(0), sFirstA);
}

} // namespace
