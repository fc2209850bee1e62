/*
 * Shows the news pane: type tabs choose a type, branch tabs or a search text narrow the headlines
 * by title, and the list gives way to a text box for an opened article. Tab changes lead through
 * FillNewsList to AddListRows, which copies records from g_NewsIndex into m_pBuffer and adds the
 * permitted, matching ones. Each row carries its record id or a row marker, by which
 * NewsListDblClick finds the article, shows its cached text or requests it and starts a timer.
 * Branch pointers refer into g_NewsTypes and must be renewed after LoadNewsTypes.
 */
#include "client/boards/NewsView.h"

#include "client/boards/TextPane.h"
#include "client/shell/Terminal.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/PaneMessages.h"
#include "controls/MQPageTab.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "dio/CachePath.h"
#include "dio/FileKeep.h"
#include "dio/NormalClnt.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/PlatTime.h"
#include "platform/core/Profile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Menus.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
constexpr size_t ARTICLE_LIMIT = 16u << 20;

// Month, day, hour and minute of a record's time in the chosen time zone.
struct NewsTime {
    unsigned uMonth, uDay, uHour, uMinute;
};
// The upper 12 bits hold hour * 100 + minute, and the last four decimal digits of the lower 20
// bits hold month and day: 930 above and 315 below mean 9:30 on March 15.
NewsTime TimeOf(const NewsIndexRecord& r)
{
    uint32_t t = 0;
    // Copied bytewise, so the field needs neither the type nor the alignment of a 32-bit integer.
    std::memcpy(&t, &r.m_sTime, sizeof t);
    const unsigned uHour = ((t >> 20) & 0xFFF) / 100, uMinute = ((t >> 20) & 0xFFF) % 100;
    const unsigned uDay = (t & 0xFFFFF) % 100, uMonth = ((t & 0xFFFFF) % 10000) / 100;
    SYSTEMTIME st;
    GetLocalTime(&st);
    // The record's time is used without a year, so the current local one completes it for the
    // conversion. The conversion can cross midnight, which is why month and day are taken from the
    // result too.
    PackedDateTime p = PackDateTime(st.wYear, uMonth, uDay, uHour, uMinute);
    g_TimeZoneTable.ConvertTime(0, 0, &p);
    return {DateTimeMonth(p), DateTimeDay(p), DateTimeHour(p), DateTimeMinute(p)};
}

std::string Title(const NewsIndexRecord& r)
{
    // The length is bounded by the array, because a title may fill it without a terminating zero.
    return std::string(r.m_szTitle, strnlen(r.m_szTitle, sizeof r.m_szTitle));
}

std::string HeadlineText(const NewsIndexRecord& r, const NewsTime& t)
{
    char sz[160];
    std::snprintf(sz, sizeof sz, "  %2u/%02u %2u:%02u %s", t.uMonth, t.uDay, t.uHour, t.uMinute, Title(r).c_str());
    std::string s = sz;
    // The star takes two bytes in GBK and replaces the two leading blanks, so the columns stay in
    // line. NewsListDblClick makes the same swap on a row when it is opened.
    if (r.m_uFlags & 1)
        s.replace(0, 2, GBK("★"));
    return s;
}

// The cached text of an article ("%08u.txt").
std::string ArticlePath(const std::string& sName)
{
    return std::string(g_szRoot) + "data\\info\\" + sName;
}

// The list's object slot carries a plain number here, a record id or a row marker, and NumberOf
// casts it back. It must not be followed or freed as a pointer.
void* RowNumber(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}
intptr_t NumberOf(TListBox* pList, int iRow)
{
    return reinterpret_cast<intptr_t>(pList->Items()->GetObject(iRow));
}

bool MayRead(const TTerminal& terminal, uint32_t uType)
{
    // With no client there are no rights to ask for, and all records are listed.
    if (!g_pNormalClnt)
        return true;
    // Types outside 1..128 have no right to look up.
    return uType >= 1 && uType <= NEWS_TYPE_MAX && terminal.HasFeatureRight(uType);
}
} // namespace

// Moves on by whole characters, so a match cannot begin at the second byte of one: the bytes B0 A1
// B0 A2 do not contain A1 B0. An empty needle matches any text, and a lead byte at the very end
// counts as a single byte.
bool ContainsGbk(std::string_view sText, std::string_view sNeedle)
{
    if (sNeedle.empty())
        return true;
    for (size_t i = 0; i + sNeedle.size() <= sText.size();) {
        if (sText.compare(i, sNeedle.size(), sNeedle) == 0)
            return true;
        i += IsGbkLead(static_cast<unsigned char>(sText[i])) && i + 1 < sText.size() ? 2 : 1;
    }
    return false;
}

namespace boards {

// The buffer holds as many records as the index keeps, so AddListRows can fetch the whole index
// without allocating again.
TMsgForm::TMsgForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                   EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : ::TMsgForm(pPage, pAttr, pViewData, pHistory, pNode)
    , m_pBuffer(new NewsIndexRecord[TNewsIndex::NEWS_KEPT])
{
    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    Panel1->SetAlign(alTop);
    // The type tabs' row takes 16 of the 49 pixels; the branch tabs and the search panel share the
    // other 33.
    Panel1->SetHeight(49);
    Panel1->SetBevelOuter(bvNone);
    // The type tabs' row: the strip and a 20-pixel panel at its right.
    auto* pTypeRow = new TPanel(this);
    pTypeRow->SetParent(Panel1);
    pTypeRow->SetAlign(alTop);
    pTypeRow->SetHeight(16);
    pTypeRow->SetBevelOuter(bvNone);
    Panel3 = new TPanel(this);
    Panel3->SetParent(pTypeRow);
    Panel3->SetAlign(alRight);
    Panel3->SetWidth(20);
    Panel3->SetBevelOuter(bvNone);
    SearchPageTab = new TMQPageTab(this);
    SearchPageTab->SetParent(pTypeRow);
    SearchPageTab->SetAlign(alClient);
    Panel2 = new TPanel(this);
    TPanel* pSearch = Panel2;
    pSearch->SetParent(Panel1);
    pSearch->SetAlign(alRight);
    pSearch->SetWidth(160);
    pSearch->SetBevelOuter(bvNone);
    BranchPageTab = new TMQPageTab(this);
    BranchPageTab->SetParent(Panel1);
    BranchPageTab->SetAlign(alClient);
    ComboBox1 = new TXPComboBox(this);
    ComboBox1->SetParent(pSearch);
    ComboBox1->SetBounds(2, 6, 105, 22);
    XPButton1 = new TXPButton(this);
    XPButton1->SetParent(pSearch);
    XPButton1->SetBounds(106, 4, 53, 24);
    XPButton1->SetCaption(GBK("查找"));
    NewsList->SetParent(this);
    NewsList->SetAlign(alClient);
    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetParent(this);
    RichEdit1->SetAlign(alClient);
    RichEdit1->SetReadOnly(true);
    RichEdit1->SetScrollBars(ssVertical);
    RichEdit1->Hide();
    ArticleTimer = new TTimer(this);
    ArticleTimer->SetEnabled(false);
    ArticleTimer->SetInterval(NEWS_ARTICLE_WAIT_MS);
    ArticleTimer->OnTimer = [this](TObject*) { ArticleWaitOver(); };

    SearchPageTab->OnTitleChange = [this](TObject*, int i) { SearchPageTabChange(i); };
    BranchPageTab->OnTitleChange = [this](TObject*, int i) { BranchPageTabTitleChange(i); };
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    NewsList->OnDblClick = [this](TObject* s) { NewsListDblClick(s); };
    // Escape posts its message instead of sending it, so this handler is finished before the page
    // acts on it. Clearing Key marks Enter and Escape as handled; other keys return earlier and
    // reach the list.
    NewsList->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
        if (Key == VK_RETURN)
            NewsListDblClick(nullptr);
        else if (Key == VK_ESCAPE)
            PostMessage(PageWindow(), UM_PANE_BACK, 0, PaneParam());
        else
            return;
        Key = 0;
    };
    NewsList->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { MakeActive(); };
    WireArticleBox(RichEdit1, &m_uLastPress, [this] { BackToList(); }, [this] { MakeActive(); });
    ComboBox1->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
        if (Key == VK_RETURN) {
            XPButton1Click(nullptr);
            Key = 0;
        }
    };
    // While the box has the focus the main window's hot keys leave the typed keys alone.
    ComboBox1->OnEnter = [](TObject*) { g_bModalDialog = 1; };
    ComboBox1->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
        MakeActive();
        g_bModalDialog = 1;
    };
    // The focus taken by a dialog of the view leaves the hot keys held off under it.
    ComboBox1->OnExit = [](TObject*) {
        if (!CModalFlag::Held())
            g_bModalDialog = 0;
    };

    auto* pTypeMenu = new TPopupMenu(this);
    auto* pTypes = new TMenuItem(pTypeMenu);
    pTypes->SetCaption(GBK("新闻类型(&T)"));
    pTypes->OnClick = [this](TObject* s) { NSelTypesClick(s); };
    pTypeMenu->Items()->Add(pTypes);
    SearchPageTab->SetPopupMenu(pTypeMenu);

    BuildTypeTabs();
    ArticleMenu = BuildTextBoxMenu(this, RichEdit1, [this] { BackToList(); }, [this] { PrintView(); }, this,
                                   LinkItem::Last);
    ListMenu = BuildListMenu(
        this, "后退        ESC", [this] { PostMessage(PageWindow(), UM_PANE_BACK, 0, PaneParam()); },
        [this] { PrintView(); });
    NewsList->SetPopupMenu(ListMenu);
    SetPopupMenu(ListMenu);
    // Comes after all controls are made, since ApplyLook sets colours and fonts on the panels,
    // both tab strips, the list and the text box.
    ApplyColors();
    LoadSearchMru();
    OnEnter = [this](TObject* Sender) { FormActivate(Sender); };
}

TMsgForm::~TMsgForm() = default;

bool TMsgForm::ArticleShown() const
{
    // The box's visibility is what tells the rest of the class whether an article or the list is
    // up.
    return RichEdit1->Visible();
}

// Replaces only the titles and their type ids. The chosen type and the rows stay, so a caller that
// wants a new list has to pick a tab afterwards.
void TMsgForm::BuildTypeTabs()
{
    const std::vector<NewsTypeTab> aTabs = BuildNewsTypeTabs();
    m_aTabTypes.clear();
    SearchPageTab->ClearTitle();
    // The strip shows at most its own number of titles; the table keeps the same ones.
    for (const NewsTypeTab& t : aTabs) {
        if (int(m_aTabTypes.size()) >= TMQPageTab::MAX_TITLES)
            break;
        SearchPageTab->AddTitle(t.m_sTitle.c_str());
        m_aTabTypes.push_back(t.m_iType);
    }
}

void TMsgForm::FillBranchTabs(const cls_msg_search* pType)
{
    TStringList titles;
    titles.Add(GBK(" 全部 "));
    // Slot 0 is null and means all branches, so a tab index can be used on this table directly.
    // The other slots point into the g_NewsTypes record and are valid only until the next
    // LoadNewsTypes.
    m_aTabBranches.assign(1, nullptr);
    if (pType)
        for (const cls_msg_branch& b : pType->m_aBranches) {
            if (int(m_aTabBranches.size()) >= std::min<int>(NEWS_BRANCH_TABS, TMQPageTab::MAX_TITLES))
                break;
            titles.Add(b.m_sName);
            m_aTabBranches.push_back(&b);
        }
    BranchPageTab->SetTitles(&titles);
}

void TMsgForm::SearchPageTabChange(int iTab)
{
    MakeActive();
    NewsList->Items()->Clear();
    BackToList();
    // An index outside the table falls back to type 0. FindNewsType has no record for it, so only
    // the tab for all branches remains.
    m_uNewsType = iTab >= 0 && size_t(iTab) < m_aTabTypes.size() ? uint32_t(m_aTabTypes[size_t(iTab)]) : 0;
    m_pBranch = nullptr;
    FillBranchTabs(FindNewsType(int(m_uNewsType)));
    // Picks the first branch tab through its handler, which also fills the list.
    BranchPageTabTitleChange(0);
}

void TMsgForm::BranchPageTabTitleChange(int iTab)
{
    m_pBranch = iTab > 0 && size_t(iTab) < m_aTabBranches.size() ? m_aTabBranches[size_t(iTab)] : nullptr;
    FillNewsList();
}

// Adds the buffer's records from last to first, skipping those the user has no right to or the
// filter rejects.
void TMsgForm::AddRows(uint32_t nItems, const std::function<bool(const NewsIndexRecord&)>& fnKeep)
{
    bool bAny = false;
    unsigned uPrevMonth = 0, uPrevDay = 0;
    for (uint32_t i = nItems; i-- > 0;) {
        const NewsIndexRecord& r = m_pBuffer[i];
        if (!MayRead(m_Terminal, NewsType(r)) || !fnKeep(r))
            continue;
        const NewsTime t = TimeOf(r);
        // The day is compared with the last row kept, in the chosen time zone. Rows of 3/15, 3/15
        // and 3/14 get one separator, "3/14", before the third; the first row has none.
        if (bAny && (t.uDay != uPrevDay || t.uMonth != uPrevMonth)) {
            char sz[64];
            std::snprintf(sz, sizeof sz, "               --- %u/%u ---", t.uMonth, t.uDay);
            NewsList->Items()->AddObject(sz, RowNumber(NEWS_ROW_SEPARATOR));
        }
        bAny = true;
        uPrevMonth = t.uMonth;
        uPrevDay = t.uDay;
        NewsList->Items()->AddObject(HeadlineText(r, t), RowNumber(intptr_t(r.m_uId)));
    }
}

void TMsgForm::AddListRows()
{
    const uint32_t n = g_NewsIndex.GetLatest(m_uNewsType, m_pBuffer.get(), TNewsIndex::NEWS_KEPT);
    // A search replaces the branch filter but stays within the chosen type, and its result has no
    // row for more news.
    if (m_bSearched) {
        const std::string& sNeedle = m_sSearched;
        AddRows(n, [&sNeedle](const NewsIndexRecord& r) { return ContainsGbk(Title(r), sNeedle); });
        return;
    }
    const cls_msg_branch* pBranch = m_pBranch;
    // One matching keyword is enough; without a branch every record passes.
    AddRows(n, [pBranch](const NewsIndexRecord& r) {
        if (!pBranch)
            return true;
        const std::string sTitle = Title(r);
        for (const std::string& k : pBranch->m_aKeywords)
            if (ContainsGbk(sTitle, k))
                return true;
        return false;
    });
    NewsList->Items()->AddObject(GBK("◇ 查看更多新闻..."), RowNumber(NEWS_ROW_MORE));
}

void TMsgForm::FillNewsList()
{
    MakeActive();
    NewsList->Items()->Clear();
    BackToList();
    // Ends search mode, so later calls of AddListRows filter by branch again.
    m_bSearched = false;
    // Until the index is complete, a single notice row stands in for the headlines.
    // NewsListDblClick returns at once in this state, so the row's marker starts no request.
    if (g_NewsIndex.m_bListPending) {
        NewsList->Items()->AddObject(GBK("◇ 正在补全新闻，请稍候..."), RowNumber(NEWS_ROW_MORE));
        return;
    }
    AddListRows();
}

void TMsgForm::SearchNews(const std::string& sText)
{
    m_bSearched = true;
    m_sSearched = sText.substr(0, 127);
    NewsList->Items()->Clear();
    BackToList();
    if (g_NewsIndex.m_bListPending)
        NewsList->Items()->AddObject(GBK("◇ 正在补全新闻，请稍候..."), RowNumber(NEWS_ROW_MORE));
    else
        AddListRows();
    // Gives the hot keys back even when the list could not take the focus and ComboBox1 therefore
    // got no OnExit.
    g_bModalDialog = 0;
}

void TMsgForm::ShowTimesAgain()
{
    // Only the rows change: the pane stays where it is, an open article stays open. A list not
    // filled yet stays so; a search that found nothing may find something now.
    if (g_NewsIndex.m_bListPending || (NewsList->Count() == 0 && !m_bSearched))
        return;
    // Both positions are read before Clear empties the list and are then fitted to the new count.
    // If 40 rows shrink to 30, a top row of 35 becomes 29 and a selected row 35 becomes -1.
    const int iRow = NewsList->ItemIndex(), iTop = NewsList->TopIndex();
    NewsList->Items()->Clear();
    AddListRows();
    const int n = NewsList->Count();
    NewsList->SetItemIndex(iRow < n ? iRow : -1);
    if (n > 0)
        NewsList->SetTopIndex(std::min(iTop, n - 1));
}

void TMsgForm::XPButton1Click(TObject*)
{
    MakeActive();
    BackToList();
    const std::string sText = ComboBox1->Text();
    if (sText.empty())
        return;
    // The history keeps what its 64-byte entries hold, cut between characters.
    const std::string sKept = sText.substr(0, GbkCutLength(sText, 63));
    // Starts at the last slot, so a new text pushes the oldest one out. A text found in slot 2
    // moves only slots 0 and 1 down before it goes to the front, and no duplicate arises.
    int iFound = NEWS_SEARCH_KEPT - 1;
    for (int i = 0; i < NEWS_SEARCH_KEPT; i++)
        if (m_aSearchMru[i] == sKept) {
            iFound = i;
            break;
        }
    for (int i = iFound; i > 0; i--)
        m_aSearchMru[i] = m_aSearchMru[i - 1];
    m_aSearchMru[0] = sKept;
    // A failed save is reported, but the history in memory and the search itself carry on.
    if (!SaveSearchMru()) {
        // No hot key may replace the pane while the box is up.
        const CModalFlag modal(1);
        TellSaveFailed(Handle(), "搜索记录", (std::string(g_szUserPath) + "SETTING.INI").c_str());
    }
    ComboBox1->Items()->Clear();
    for (const std::string& s : m_aSearchMru)
        if (!s.empty())
            ComboBox1->Items()->Add(s);
    ComboBox1->SetItemIndex(0);
    // The branch is dropped with the search, so the next FillNewsList lists the whole type.
    m_pBranch = nullptr;
    // Searches for the text as typed, not for the copy shortened for the history.
    SearchNews(sText);
}

void TMsgForm::LoadSearchMru()
{
    const std::string sFile = std::string(g_szUserPath) + "SETTING.INI";
    ComboBox1->Items()->Clear();
    for (int i = 0; i < NEWS_SEARCH_KEPT; i++) {
        // The 64-byte buffer matches the 63 bytes to which XPButton1Click cuts an entry.
        char szKey[16], sz[64] = {};
        std::snprintf(szKey, sizeof szKey, "NewsSearch%d", i + 1);
        GetPrivateProfileString("MRU", szKey, "", sz, sizeof sz, sFile.c_str());
        m_aSearchMru[i].assign(sz, strnlen(sz, sizeof sz));
        if (!m_aSearchMru[i].empty())
            ComboBox1->Items()->Add(m_aSearchMru[i]);
    }
    if (ComboBox1->Items()->Count() > 0)
        ComboBox1->SetItemIndex(0);
}

namespace {

// A profile value loses the blanks around it and one pair of quotes: such a text is stored
// quoted, so that it reads back as it was.
std::string StoredWhole(const std::string& s)
{
    if (s.empty())
        return s;
    // The cast matters for GBK text: its bytes above 0x7F may be negative as char and would pass
    // for blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x1A; };
    const bool bQuoted = s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front();
    // A text with a leading blank, or one already in quotes, gets an outer pair of quotes; reading
    // strips that pair and leaves the inner text whole.
    return blank(s.front()) || blank(s.back()) || bQuoted ? '"' + s + '"' : s;
}

} // namespace

bool TMsgForm::SaveSearchMru() const
{
    const std::string sFile = std::string(g_szUserPath) + "SETTING.INI";
    CProfileBatch batch(sFile.c_str());
    bool bOk = true;
    for (int i = 0; i < NEWS_SEARCH_KEPT; i++) {
        char szKey[16];
        std::snprintf(szKey, sizeof szKey, "NewsSearch%d", i + 1);
        // The write stands before && bOk, so a failure does not keep the remaining keys from being
        // written, yet is remembered.
        bOk = WritePrivateProfileString("MRU", szKey, StoredWhole(m_aSearchMru[i]).c_str(), sFile.c_str()) && bOk;
    }
    // Commit runs first for the same reason: an earlier failed key must not skip it.
    return batch.Commit() && bOk;
}

// Opens the selected headline, or asks for more news when the selected row carries that marker;
// date separators do nothing.
void TMsgForm::NewsListDblClick(TObject*)
{
    const int iRow = NewsList->ItemIndex();
    if (g_NewsIndex.m_bListPending || iRow < 0 || iRow >= NewsList->Count())
        return;
    const intptr_t n = NumberOf(NewsList, iRow);
    if (n == NEWS_ROW_SEPARATOR)
        return;
    if (n == NEWS_ROW_MORE) {
        // More headlines are requested only while the index has room for them.
        if (g_pNormalClnt && g_NewsIndex.GetCount() < TNewsIndex::NEWS_KEPT)
            g_pNormalClnt->RequestNewsList(1, int(m_uNewsType));
        return;
    }
    const std::string sStar = GBK("★");
    std::string sRow = NewsList->Items()->Get(iRow);
    // The star is put into the row directly, so the list need not be filled again and keeps its
    // position. A row that already has it is left alone.
    if (sRow.compare(0, sStar.size(), sStar) != 0) {
        sRow.replace(0, 2, sStar);
        NewsList->Items()->Put(iRow, sRow);
        // Sets the number again after the text was replaced, because the row is found by it on the
        // next opening.
        NewsList->Items()->PutObject(iRow, RowNumber(n));
    }
    NewsIndexRecord record {};
    // Stops a wait left over from the article opened before.
    ArticleTimer->SetEnabled(false);
    // The row can outlive its record in the index; then a notice is shown and nothing is
    // requested.
    if (!g_NewsIndex.MarkRead(uint32_t(n), &record)) {
        RichEdit1->Lines()->Clear();
        NewsList->Hide();
        RichEdit1->Show();
        RichEdit1->Lines()->Add(GBK("无此项资料"));
        RichEdit1->SetFocus();
        return;
    }
    char szName[32];
    // Id 123 gives 00000123.txt. OnArticleArrived builds the same form, so the two names can be
    // compared.
    std::snprintf(szName, sizeof szName, "%08u.txt", unsigned(record.m_uId));
    if (!FileExists(ArticlePath(szName).c_str()) && g_pNormalClnt) {
        g_pNormalClnt->RequestNewsText(record);
        m_nArticleRequests++;
        ArticleTimer->SetEnabled(true);
    }
    // Set before ShowArticle, which reads the file of this name. With no file yet the box opens
    // empty, and the arrival or the timer fills it.
    m_sArticleName = szName;
    ShowArticle();
}

void TMsgForm::ShowArticle()
{
    RichEdit1->Lines()->Clear();
    NewsList->Hide();
    RichEdit1->Show();
    std::string sBytes;
    if (!m_sArticleName.empty() && ReadTextFile(ArticlePath(m_sArticleName).c_str(), ARTICLE_LIMIT, &sBytes)) {
        ShowPlainText(RichEdit1, sBytes);
        // The wait ends only once text was read; an unreadable or missing file leaves the timer
        // running.
        ArticleTimer->SetEnabled(false);
    }
    RichEdit1->SetFocus();
}

// The timer would fire again at each interval, so it is switched off first. The notice appears
// only if an article is still open and its file has not come meanwhile.
void TMsgForm::ArticleWaitOver()
{
    ArticleTimer->SetEnabled(false);
    if (!ArticleShown() || m_sArticleName.empty() || FileExists(ArticlePath(m_sArticleName).c_str()))
        return;
    RichEdit1->Lines()->Clear();
    RichEdit1->Lines()->Add(GBK("新闻正文未能取得，请稍后再打开。"));
}

// An arrival for any article but the open one is ignored here; its text is read from the cache
// when its row is opened.
void TMsgForm::OnArticleArrived(uint32_t uId)
{
    char szName[32];
    std::snprintf(szName, sizeof szName, "%08u.txt", unsigned(uId));
    if (ArticleShown() && strcasecmp(szName, m_sArticleName.c_str()) == 0)
        ShowArticle();
}

void TMsgForm::BackToList()
{
    // Leaving the article also ends the wait for it. The article's name is kept, so
    // OnArticleArrived has to test ArticleShown as well.
    ArticleTimer->SetEnabled(false);
    RichEdit1->Hide();
    NewsList->Show();
    if (NewsList->CanFocus())
        NewsList->SetFocus();
}

// A full refill that closes an open article and ends a search, whereas RefreshNewsRows renews the
// rows and disturbs neither.
void TMsgForm::RefreshNewsList()
{
    m_nRefreshes++;
    // Read before FillNewsList clears the list. If the row no longer exists, the first one is
    // selected instead, or none in an empty list.
    const int iRow = NewsList->ItemIndex();
    FillNewsList();
    NewsList->SetItemIndex(iRow >= 0 && iRow < NewsList->Count() ? iRow : (NewsList->Count() > 0 ? 0 : -1));
}

void TMsgForm::RefreshNewsRows()
{
    m_nRowRefreshes++;
    ShowTimesAgain();
}

void TMsgForm::InitAfterShow()
{
    EnableTextLinks(RichEdit1);
    SearchPageTabChange(0);
    SearchPageTab->SetActiveTabItem(0);
}

int TMsgForm::Notify(int iCode, STKPTR, int iParam, void*)
{
    // On this timer an open article scrolls by itself: a Page Down key is posted to the text box.
    if (iCode == VN_TIMER && iParam == 0 && ArticleShown()) {
        PostMessage(RichEdit1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    } else if (iCode == VN_ZONE_CHANGED) {
        ShowTimesAgain();
    } else if (iCode == VN_ZOOM) {
        int iDelta = 0;
        // Steps up are taken up to 9 and steps down from 1, which keeps a step within 0 to 10; at
        // either end the look is not applied again.
        if (iParam > 0 && m_nFontStep <= 9)
            iDelta = 1;
        else if (iParam < 0 && m_nFontStep >= 1)
            iDelta = -1;
        if (iDelta) {
            m_nFontStep += iDelta;
            ApplyLook(true);
        }
    }
    return 0;
}

void TMsgForm::FormActivate(TObject*)
{
    TWinControl* p = ArticleShown() ? static_cast<TWinControl*>(RichEdit1) : static_cast<TWinControl*>(NewsList);
    if (p->CanFocus())
        p->SetFocus();
}

void TMsgForm::ApplyColors()
{
    ApplyLook(false);
}

void TMsgForm::ApplyLook(bool bZoomed)
{
    ::TMsgForm::ApplyColors();
    // RichEdit1 is made after the panels and the tab strips, so once it is set the controls
    // coloured below exist too.
    if (!RichEdit1)
        return;
    const FontSpec& f = FontScheme[1];
    // Step 1 is the scheme's own size: with size 12, step 0 gives 11 and step 3 gives 14.
    const int iSize = f.m_nSize + m_nFontStep - 1;
    RichEdit1->SetColor(ColorScheme[26]);
    RichEdit1->Font()->SetName(f.m_szFace);
    RichEdit1->Font()->SetSize(iSize);
    RichEdit1->Font()->SetColor(ColorScheme[45]);
    NewsList->SetColor(ColorScheme[26]);
    NewsList->Font()->SetName(f.m_szFace);
    NewsList->Font()->SetSize(iSize);
    NewsList->Font()->SetColor(ColorScheme[27]);
    // A zoom measures the rows by another character than a new scheme does.
    NewsList->SetItemHeight(bZoomed ? ListTextHeight(NewsList, "证") + 12 : int(1.8 * ListTextHeight(NewsList, "啊")));
    Panel1->SetColor(ColorScheme[26]);
    Panel2->SetColor(ColorScheme[26]);
    Panel3->SetColor(ColorScheme[26]);
    SearchPageTab->SetColor(ColorScheme[26]);
    // The type tabs use colours 56 and 57 both ways round: the active tab has them swapped against
    // the others.
    SearchPageTab->SetActiveButtonColor(ColorScheme[56]);
    SearchPageTab->SetActiveFontColor(ColorScheme[57]);
    SearchPageTab->SetArrowColor(ColorScheme[56]);
    SearchPageTab->SetButtonColor(ColorScheme[57]);
    SearchPageTab->SetFontColor(ColorScheme[56]);
    BranchPageTab->SetColor(ColorScheme[26]);
    BranchPageTab->SetActiveButtonColor(ColorScheme[26]);
    BranchPageTab->SetActiveFontColor(ColorScheme[58]);
    BranchPageTab->SetArrowColor(ColorScheme[59]);
    BranchPageTab->SetBorderColor(ColorScheme[26]);
    BranchPageTab->SetButtonColor(ColorScheme[26]);
    BranchPageTab->SetFontColor(ColorScheme[59]);
}

COLORREF TMsgForm::CmdBoxBackColor() const
{
    return ColorScheme[26];
}

void TMsgForm::NSelTypesClick(TObject*)
{
    TSelNewsTypes dlg(this);
    // Held while the dialog and a possible error box are up. ComboBox1's OnExit sees it and does
    // not release the hot keys under them.
    CModalFlag guard(1);
    // m_bChanged is tested before Apply, so a false result from Apply can only mean that writing
    // failed; the loaded types then stay in use.
    if (dlg.ShowModal() == mrOk && dlg.m_bChanged) {
        if (!dlg.Apply()) {
            TellSaveFailed(Handle(), "新闻类型", g_szNewsTypeFile);
            return;
        }
        // Destroys the old records, so no stored branch pointer may be used until the loop below
        // has replaced it.
        LoadNewsTypes();
        // Every news pane pointed into the old branches: each takes its tabs afresh. The rows
        // stay until a tab is picked.
        for (CPageView* pView : std::vector<CPageView*>(g_apPageViews.begin(), g_apPageViews.end()))
            if (auto* p = dynamic_cast<TMsgForm*>(pView)) {
                p->BuildTypeTabs();
                p->m_pBranch = nullptr;
                p->FillBranchTabs(FindNewsType(int(p->m_uNewsType)));
            }
    }
}

size_t TMsgForm::PrintOn(CTextPage& page, int iYear)
{
    return PrintArticleOrList(page, iYear, ArticleShown(), RichEdit1, NewsList);
}

void TMsgForm::PrintView()
{
    PrintTextJob(this, [this](CTextPage& page, int iYear) { return PrintOn(page, iYear); });
}

void TMsgForm::WndProc(TMessage& Message)
{
    // WParam names the news type and LParam the record id. The request is dropped while the index
    // is still being completed.
    if (Message.Msg == UM_NEWS_OPEN) {
        if (g_NewsIndex.m_bListPending)
            return;
        int iTab = 0;
        // Starts behind the tab for all types; a type without a tab leaves iTab at 0, where the
        // article can still be found.
        for (size_t i = 1; i < m_aTabTypes.size(); i++)
            if (m_aTabTypes[i] == int(Message.WParam)) {
                iTab = int(i);
                break;
            }
        SearchPageTabChange(iTab);
        SearchPageTab->SetActiveTabItem(iTab);
        // The list was filled by SearchPageTabChange just before, so the row can be looked up by
        // its number. The cast to 32 unsigned bits matches how AddRows stored the id; if no row
        // has it, only the tab changes.
        const int iRow = NewsList->Items()->IndexOfObject(RowNumber(intptr_t(uint32_t(Message.LParam))));
        if (iRow >= 0) {
            NewsList->SetItemIndex(iRow);
            NewsListDblClick(nullptr);
        }
        return;
    }
    // Link messages are tried first and go no further once handled; before the constructor has
    // made RichEdit1 they pass to the base class.
    if (RichEdit1 && HandleTextLink(this, RichEdit1, Message))
        return;
    ::TMsgForm::WndProc(Message);
}

} // namespace boards

TMultiViewChild* MakeNewsView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    return new boards::TMsgForm(pPage, pAttr, pViewData, pHistory, pNode);
}
