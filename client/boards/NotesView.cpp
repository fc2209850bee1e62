/*
 * Shows a list of notes and the text of a chosen one, in two controls that fill the same space and
 * take turns being visible. A list is read from its cached file into a record buffer, shown newest
 * first, and then asked for from the server; the arrival notice for the list on display makes the
 * file be read again. Opening a row takes its record from the buffer, checks the file name in it,
 * and shows the cached text or asks for it. The buffer, the record count and the row order belong
 * together: a row is turned back into a record by counting from the end.
 */
#include "client/boards/NotesView.h"

#include "client/boards/TextPane.h"
#include "client/shell/Terminal.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/PaneMessages.h"
#include "controls/XPRadioButton.h"
#include "dio/CachePath.h"
#include "dio/NormalClnt.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/PlatTime.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// 16 << 20 is 16,777,216 bytes, the limit given to ReadTextFile when a note is opened.
constexpr size_t NOTE_TEXT_LIMIT = 16u << 20;

// Builds the value byte by byte, lowest first, so neither the alignment of p nor the byte order of
// the machine matters. Widening before the shift keeps a high top byte out of the sign bit of an
// int.
uint32_t GetU32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Makes the list row of one record, with its time converted to the zone shown now. Rows therefore
// go stale when the zone changes, and ShowTimesAgain builds them anew.
std::string NoteRow(const BYTE* pRecord)
{
    // The upper 12 bits hold the time as hour * 100 + minute, and the last four decimal digits of
    // the lower 20 bits hold month * 100 + day. An upper part of 1430 and a lower part of 315 give
    // 14:30 on 3/15.
    const uint32_t t = GetU32(pRecord + 104);
    const unsigned uHour = ((t >> 20) & 0xFFF) / 100, uMinute = ((t >> 20) & 0xFFF) % 100;
    const unsigned uDay = (t & 0xFFFFF) % 100, uMonth = ((t & 0xFFFFF) % 10000) / 100;
    SYSTEMTIME st;
    GetLocalTime(&st);
    // The year comes from the local clock, as only month and day are taken from the record. The
    // conversion can cross midnight, so the row prints date and time from the converted value and
    // not from uDay or uHour.
    PackedDateTime p = PackDateTime(st.wYear, uMonth, uDay, uHour, uMinute);
    g_TimeZoneTable.ConvertTime(0, 0, &p);
    const char* szTitle = reinterpret_cast<const char*>(pRecord + 8);
    char sz[160];
    // The title may fill its 80 bytes without a terminator, so strnlen bounds how far it is read.
    std::snprintf(sz, sizeof sz, "  %2u/%02u %2u:%02u %.*s", DateTimeMonth(p), DateTimeDay(p), DateTimeHour(p),
                  DateTimeMinute(p), int(strnlen(szTitle, 80)), szTitle);
    return sz;
}
} // namespace

// Gives the file name held in a record, or an empty string when it is unfit to be part of a path.
// ShowNote relies on this before it opens a file or sends a request.
std::string NoteFileName(const BYTE* pRecord)
{
    const char* sz = reinterpret_cast<const char*>(pRecord + NOTE_NAME_AT);
    const size_t n = strnlen(sz, 16);
    // A name needs its terminator inside the 16-byte field, so at most 15 characters pass.
    if (n == 0 || n >= 16)
        return {};
    const std::string s(sz, n);
    // Only ASCII letters, digits, dot, underscore and hyphen pass, which leaves out path
    // separators, drive colons and GBK bytes.
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
              || c == '-'))
            return {};
    if (s.find("..") != std::string::npos || !IsSafeFileName(s.c_str(), 16))
        return {};
    return s;
}

namespace boards {

TZQNote::TZQNote(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                 EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : ::TZQNote(pPage, pAttr, pViewData, pHistory, pNode)
    , m_pRecords(new BYTE[size_t(NOTES_SHOWN) * NOTE_RECORD_SIZE])
{
    m_iList = int(m_Attr.m_uBlockId);
    Panel1 = new TPanel(this);
    Panel1->SetParent(this);
    Panel1->SetAlign(alTop);
    Panel1->SetHeight(23);
    Panel1->SetBevelOuter(bvNone);
    // The tag of a button is the number of the list it selects; RadioClick compares it with
    // m_iList and loads by it.
    auto radio = [this](const char* szUtf8, int iTag, int x) {
        auto* p = new TXPRadioButton(this);
        p->SetParent(Panel1);
        p->SetCaption(GBK(szUtf8));
        p->SetBounds(x, 3, 90, 17);
        p->Tag = iTag;
        return p;
    };
    RadioButton1 = radio("上海信息", 0, 8);
    RadioButton2 = radio("深圳信息", 2, 104);
    RadioButton1->SetChecked(m_iList == 0);
    RadioButton2->SetChecked(m_iList == 2);
    NoteList = new TListBox(this);
    NoteList->SetParent(this);
    NoteList->SetAlign(alClient);
    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetParent(this);
    RichEdit1->SetAlign(alClient);
    RichEdit1->SetReadOnly(true);
    RichEdit1->SetScrollBars(ssVertical);
    RichEdit1->Hide();

    // The handlers are attached after the initial SetChecked calls, so setting the first choice
    // cannot start RadioClick.
    RadioButton1->OnClick = [this](TObject* s) { RadioClick(s); };
    RadioButton2->OnClick = [this](TObject* s) { RadioClick(s); };
    NoteList->OnDblClick = [this](TObject* s) { NoteListDblClick(s); };
    NoteList->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
        if (Key == VK_RETURN)
            NoteListDblClick(nullptr);
        else if (Key == VK_ESCAPE)
            PostMessage(PageWindow(), UM_PANE_BACK, 0, PaneParam());
        else
            return;
        // Clearing Key marks Return and Escape as used; other keys have left by the return above
        // and keep their normal effect in the list.
        Key = 0;
    };
    NoteList->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { MakeActive(); };
    WireArticleBox(RichEdit1, &m_uLastPress, [this] { BackToList(); }, [this] { MakeActive(); });
    NoteMenu = BuildTextBoxMenu(this, RichEdit1, [this] { BackToList(); }, [this] { PrintView(); }, this,
                                LinkItem::Last);
    ListMenu = BuildListMenu(
        this, "后退(&B)", [this] { PostMessage(PageWindow(), UM_PANE_BACK, 0, PaneParam()); }, [this] { PrintView(); });
    NoteList->SetPopupMenu(ListMenu);
    SetPopupMenu(ListMenu);
    // The command strip keeps colours of its own.
    if (m_pCmdBox) {
        m_pCmdBox->m_crBack = CmdBoxBackColor();
        m_pCmdBox->m_crNormal = 0x840000;
        m_pCmdBox->m_crHot = 0x0082FF;
        m_pCmdBox->Repaint();
    }
    ApplyColors();
    OnEnter = [this](TObject* Sender) { FormActivate(Sender); };
}

TZQNote::~TZQNote() = default;

bool TZQNote::IsNoteTextVisible() const
{
    return RichEdit1->Visible();
}

// Fills the rows from the cached file first, so there is something to see before the server
// answers. A missing file, or a failed seek or read, leaves the list empty, and the request still
// goes out.
void TZQNote::ShowNoteList(int iList)
{
    if (!m_pRecords || iList < 0 || iList > 4)
        return;
    m_nListReads++;
    NoteList->Items()->Clear();
    m_nRecords = 0;
    char szPath[MAX_PATH_LEN];
    std::snprintf(szPath, sizeof szPath, "%sdata\\notes\\notes%d.ls2", g_szRoot, iList);
    const int fd = PlatOpen(szPath, PF_READ);
    if (fd >= 0) {
        // The integer division drops an incomplete record at the end of the file.
        const int64_t nWhole = std::max<int64_t>(0, PlatLength(fd)) / NOTE_RECORD_SIZE;
        // The newest notes are the last ones: a longer list shows its last 3000.
        const int64_t nFirst = std::max<int64_t>(0, nWhole - NOTES_SHOWN);
        // With 3200 records in the file and 3000 kept, nFirst is 200 and records 200 to 3199 are
        // read. This cap is what keeps the read within the buffer allocated in the constructor.
        const int64_t nTake = nWhole - nFirst;
        if (nTake > 0 && PlatSeek(fd, nFirst * NOTE_RECORD_SIZE, PF_SEEK_SET) == nFirst * NOTE_RECORD_SIZE) {
            const int64_t iRead = PlatRead(fd, m_pRecords.get(), size_t(nTake) * NOTE_RECORD_SIZE);
            // A short read counts only the records that came whole, so no row is made from stale
            // buffer bytes.
            m_nRecords = iRead > 0 ? int(iRead / NOTE_RECORD_SIZE) : 0;
        }
        PlatClose(fd);
    }
    AddNoteRows();
    if (g_pNormalClnt)
        g_pNormalClnt->RequestNoteList(iList);
}

void TZQNote::AddNoteRows()
{
    // Runs backwards so the last record becomes row 0. NoteListDblClick depends on this order.
    for (int i = m_nRecords; i-- > 0;)
        NoteList->Items()->Add(NoteRow(m_pRecords.get() + size_t(i) * NOTE_RECORD_SIZE));
}

void TZQNote::ShowTimesAgain()
{
    // The list read last, without reading or asking again; the pane keeps its place.
    if (NoteList->Count() == 0)
        return;
    // Taken before the clearing, which loses both. They stay valid because the same records give
    // the same rows.
    const int iRow = NoteList->ItemIndex(), iTop = NoteList->TopIndex();
    NoteList->Items()->Clear();
    AddNoteRows();
    NoteList->SetTopIndex(iTop);
    NoteList->SetItemIndex(iRow);
}

void TZQNote::NoteListDblClick(TObject*)
{
    const int iRow = NoteList->ItemIndex();
    if (iRow < 0 || iRow >= m_nRecords)
        return;
    BYTE abRecord[NOTE_RECORD_SIZE];
    // Undoes the reversed order: with 5 records, row 0 is record 4 and row 4 is record 0.
    std::memcpy(abRecord, m_pRecords.get() + size_t(m_nRecords - iRow - 1) * NOTE_RECORD_SIZE, sizeof abRecord);
    ShowNote(abRecord);
}

void TZQNote::ShowNote(const BYTE* pRecord)
{
    BYTE abRecord[NOTE_RECORD_SIZE];
    std::memcpy(abRecord, pRecord, sizeof abRecord);
    // Emptied first, so a refused name or a text still on its way shows a blank box and not the
    // previous note.
    RichEdit1->Lines()->Clear();
    NoteList->Hide();
    RichEdit1->Show();
    const std::string sName = NoteFileName(abRecord);
    // A name that is not a plain file name is neither opened nor asked for.
    if (!sName.empty()) {
        char szPath[MAX_PATH_LEN];
        std::snprintf(szPath, sizeof szPath, "%sdata\\notes\\%s", g_szRoot, sName.c_str());
        std::string sBytes;
        if (ReadTextFile(szPath, NOTE_TEXT_LIMIT, &sBytes)) {
            ShowPlainText(RichEdit1, sBytes);
            // A text asked for before arrives for the cache only, not over this note.
            std::memset(m_abPending, 0, sizeof m_abPending);
        } else if (g_pNormalClnt) {
            // Remembers which note the request is for. Bytes 2 and 3 form its number, low byte
            // first, so 0x34 0x12 gives 0x1234.
            std::memcpy(m_abPending, abRecord, sizeof m_abPending);
            const WORD wNote = WORD(abRecord[2] | abRecord[3] << 8);
            g_pNormalClnt->RequestNoteText(abRecord[1], sName.c_str(), wNote);
            m_nTextRequests++;
        }
    }
    if (RichEdit1->CanFocus())
        RichEdit1->SetFocus();
}

void TZQNote::RadioClick(TObject* Sender)
{
    if (Visible())
        MakeActive();
    // Comes before the test of the tag, so clicking the button of the list already shown still
    // closes an open note.
    BackToList();
    auto* pButton = dynamic_cast<TComponent*>(Sender);
    if (!pButton || pButton->Tag == m_iList)
        return;
    NoteList->Items()->Clear();
    m_iList = pButton->Tag;
    ShowNoteList(m_iList);
}

void TZQNote::BackToList()
{
    RichEdit1->Hide();
    NoteList->Show();
    if (NoteList->CanFocus())
        NoteList->SetFocus();
}

// A list other than the one shown is ignored here; its file is read when that list is chosen.
void TZQNote::OnNoteListArrived(int iList)
{
    if (iList == m_iList)
        ShowNoteList(iList);
}

void TZQNote::InitAfterShow()
{
    EnableTextLinks(RichEdit1);
    ShowNoteList(m_iList);
}

int TZQNote::Notify(int iCode, STKPTR, int iParam, void*)
{
    if (iCode == VN_SHOW) {
        if (iParam == 0 || iParam == 2) {
            // Set before the buttons, so a RadioClick caused by SetChecked would find its tag
            // equal to m_iList and not load the list a second time.
            m_iList = iParam;
            RadioButton1->SetChecked(iParam == 0);
            RadioButton2->SetChecked(iParam == 2);
            ShowNoteList(iParam);
        }
    } else if (iCode == VN_TIMER && iParam == 0 && IsNoteTextVisible()) {
        // Pages the open note down by posting the Page Down key to the text box; the list does not
        // react to the timer.
        PostMessage(RichEdit1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    } else if (iCode == VN_ZONE_CHANGED) {
        ShowTimesAgain();
    } else if (iCode == VN_ZOOM) {
        // Moves the font step by one whatever the size of iParam, and keeps it from passing 10
        // upwards or 0 downwards.
        const int iDelta = iParam > 0 && m_nFontStep <= 9 ? 1 : iParam < 0 && m_nFontStep >= 1 ? -1 : 0;
        if (iDelta) {
            m_nFontStep += iDelta;
            ApplyLook(true);
        }
    }
    return 0;
}

void TZQNote::FormActivate(TObject*)
{
    TWinControl* p = IsNoteTextVisible() ? static_cast<TWinControl*>(RichEdit1) : static_cast<TWinControl*>(NoteList);
    if (p->CanFocus())
        p->SetFocus();
}

COLORREF TZQNote::CmdBoxBackColor() const
{
    // The command strip keeps colours of its own.
    return ColorToRGB(clBtnFace);
}

void TZQNote::ApplyColors()
{
    ApplyLook(false);
}

// Calls the base class by its global name, since the plain name here means this class and would
// call itself again. Until the text box exists, only the base colours are applied.
void TZQNote::ApplyLook(bool bZoomed)
{
    ::TZQNote::ApplyColors();
    if (!RichEdit1)
        return;
    const FontSpec& f = FontScheme[1];
    // Step 1 gives the size of the font scheme itself, step 0 one less, and step 10 nine more.
    const int iSize = f.m_nSize + m_nFontStep - 1;
    for (TWinControl* p : {static_cast<TWinControl*>(RichEdit1), static_cast<TWinControl*>(NoteList)}) {
        p->SetColor(ColorScheme[26]);
        p->Font()->SetName(f.m_szFace);
        p->Font()->SetSize(iSize);
        p->Font()->SetColor(ColorScheme[27]);
    }
    // A zoom measures the rows by another character than a new scheme does.
    NoteList->SetItemHeight(ListTextHeight(NoteList, bZoomed ? "证" : "啊") + 8);
    Panel1->SetColor(ColorScheme[26]);
    RadioButton1->Font()->SetColor(ColorScheme[27]);
    RadioButton2->Font()->SetColor(ColorScheme[27]);
}

size_t TZQNote::PrintOn(CTextPage& page, int iYear)
{
    return PrintArticleOrList(page, iYear, IsNoteTextVisible(), RichEdit1, NoteList);
}

void TZQNote::PrintView()
{
    PrintTextJob(this, [this](CTextPage& page, int iYear) { return PrintOn(page, iYear); });
}

// Link messages of the text box are tried first and go no further once handled; the rest reach the
// base class.
void TZQNote::WndProc(TMessage& Message)
{
    if (RichEdit1 && HandleTextLink(this, RichEdit1, Message))
        return;
    ::TZQNote::WndProc(Message);
}

} // namespace boards

TMultiViewChild* MakeNotesView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                               EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    return new boards::TZQNote(pPage, pAttr, pViewData, pHistory, pNode);
}
