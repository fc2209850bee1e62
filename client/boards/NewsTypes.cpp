/*
 * Reads and writes the news type settings: a four-word bit mask of shown types, a name per type id
 * and numbered keyword branches. LoadNewsTypes combines them into g_NewsTypes, which FindNewsType
 * searches, while BuildNewsTypeTabs and the selection dialog read the file themselves. The dialog
 * moves ids between two lists and saves the mask only through Apply. The table keeps its old
 * content until LoadNewsTypes runs again, and that call destroys the records and branches others
 * may still point to.
 */
#include "client/boards/NewsTypes.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char g_szNewsTypeFile[] = "..\\CFG\\NewsType.INI";
std::vector<cls_msg_search> g_NewsTypes;
int32_t g_NewsTypeFilter[4] = {};

namespace {
const char NEWS_SECTION[] = "NEWSTYPE";

// A missing key gives an empty string, which callers take as no such name, branch or mask. The
// buffer limits a value to 255 bytes.
std::string ReadValue(const char* szKey, const char* szFile)
{
    char sz[256] = {};
    GetPrivateProfileString(NEWS_SECTION, szKey, "", sz, sizeof sz, szFile);
    return std::string(sz, strnlen(sz, sizeof sz));
}

std::string TypeName(int iType, const char* szFile)
{
    char szKey[16];
    std::snprintf(szKey, sizeof szKey, "ID%d", iType);
    return ReadValue(szKey, szFile);
}
} // namespace

// For "ab,c" the first call stores "ab" and returns 3, and a call on the rest stores "c" and
// returns 1. An empty field before a comma also returns 1, an empty last field 0.
size_t TakeCommaField(const char* szText, std::string* pField)
{
    const char* pComma = std::strchr(szText, ',');
    const size_t n = pComma ? size_t(pComma - szText) : std::strlen(szText);
    pField->assign(szText, n);
    return pComma ? n + 1 : n;
}

bool cls_msg_branch::Load(int iType, int iIndex, const char* szFile)
{
    char szKey[32];
    // Indexes start at 0 but keys at 1: type 3, index 0 reads ID3_BRANCH1.
    std::snprintf(szKey, sizeof szKey, "ID%d_BRANCH%d", iType, iIndex + 1);
    const std::string sValue = ReadValue(szKey, szFile);
    m_aKeywords.clear();
    std::string sField;
    size_t nUsed = TakeCommaField(sValue.c_str(), &sField);
    m_sName = " " + sField + " ";
    size_t nAt = nUsed;
    // A count of 1 means a lone comma, an empty field, and stops the loop. In "A,x,,y" the fields
    // use 2, 2 and 1 characters, so x is kept and y is not reached.
    while (nUsed > 1 && nAt < sValue.size()) {
        nUsed = TakeCommaField(sValue.c_str() + nAt, &sField);
        nAt += nUsed;
        if (!sField.empty())
            m_aKeywords.push_back(sField);
    }
    // The two added blanks alone make a length of 2, so a real name needs more.
    return m_sName.size() > 2 && !m_aKeywords.empty();
}

bool cls_msg_search::Load(int iType, const char* szFile)
{
    m_sName = TypeName(iType, szFile);
    if (m_sName.empty())
        return false;
    m_byType = uint8_t(iType);
    m_aBranches.clear();
    // No branch count is stored: the first one without a name or keyword ends the scan, and a gap
    // in the numbering hides the branches behind it.
    for (int i = 0;; i++) {
        cls_msg_branch branch;
        if (!branch.Load(iType, i, szFile))
            break;
        m_aBranches.push_back(std::move(branch));
    }
    return true;
}

void ReadNewsTypeFilter(int32_t aMask[4], const char* szFile)
{
    // Cleared first, so that an early return leaves the unread words without types: "5,x" gives
    // 5,0,0,0, that is types 1 and 3.
    for (int i = 0; i < 4; i++)
        aMask[i] = 0;
    const std::string sValue = ReadValue("Filter", szFile);
    const char* p = sValue.c_str();
    for (int i = 0; i < 4; i++) {
        char* pEnd = nullptr;
        // strtoll sets errno on overflow but does not reset it, so an older error would otherwise
        // look like a range error.
        errno = 0;
        const long long v = std::strtoll(p, &pEnd, 10);
        // A word that is missing, not a number or beyond 32 bits ends the mask.
        if (pEnd == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
            return;
        aMask[i] = int32_t(v);
        p = pEnd;
        if (*p != ',')
            return;
        p++;
    }
}

bool NewsTypeInMask(const int32_t aMask[4], int iType)
{
    if (iType < 1 || iType > NEWS_TYPE_MAX)
        return false;
    // Type 33 gives n = 32, so word 1, bit 0.
    const int n = iType - 1;
    return (uint32_t(aMask[n / 32]) >> (n % 32)) & 1u;
}

bool WriteNewsTypeFilter(const std::vector<int>& aTypes, const char* szFile)
{
    uint32_t auMask[4] = {};
    for (int t : aTypes)
        if (t >= 1 && t <= NEWS_TYPE_MAX)
            auMask[(t - 1) / 32] |= 1u << ((t - 1) % 32);
    // Words go out as signed decimals, the range ReadNewsTypeFilter accepts: type 32 alone makes
    // the first word -2147483648. Four such words and three commas need 47 characters.
    char sz[64];
    std::snprintf(sz, sizeof sz, "%d,%d,%d,%d", int32_t(auMask[0]), int32_t(auMask[1]), int32_t(auMask[2]),
                  int32_t(auMask[3]));
    return WritePrivateProfileString(NEWS_SECTION, "Filter", sz, szFile) != 0;
}

void LoadNewsTypes(const char* szFile)
{
    ReadNewsTypeFilter(g_NewsTypeFilter, szFile);
    g_NewsTypes.clear();
    // Type ids are kept in 8 bits with 127 the last: type 128 gets a tab but no record.
    for (int n = 1; n < NEWS_TYPE_MAX; n++) {
        if (!NewsTypeInMask(g_NewsTypeFilter, n))
            continue;
        cls_msg_search type;
        if (type.Load(n, szFile))
            g_NewsTypes.push_back(std::move(type));
    }
}

const cls_msg_search* FindNewsType(int iType)
{
    for (const cls_msg_search& t : g_NewsTypes)
        if (t.m_byType == iType)
            return &t;
    return nullptr;
}

// Works on its own copy of the mask and leaves g_NewsTypeFilter and g_NewsTypes untouched.
std::vector<NewsTypeTab> BuildNewsTypeTabs(const char* szFile)
{
    std::vector<NewsTypeTab> aTabs;
    aTabs.push_back({GBK("所有类型"), 0});
    int32_t aMask[4];
    ReadNewsTypeFilter(aMask, szFile);
    for (int n = 1; n <= NEWS_TYPE_MAX; n++) {
        if (!NewsTypeInMask(aMask, n))
            continue;
        std::string sName = TypeName(n, szFile);
        if (!sName.empty())
            aTabs.push_back({std::move(sName), n});
    }
    return aTabs;
}

TSelNewsTypes::TSelNewsTypes(TComponent* AOwner, const char* szFile)
    : TForm(AOwner)
    , m_sFile(szFile)
{
    SetCaption(GBK("选择新闻类型"));
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetPosition(poDesktopCenter);
    SetClientWidth(352);
    SetClientHeight(279);
    auto label = [this](const char* szUtf8, int x) {
        auto* p = new TLabel(this);
        p->SetParent(this);
        p->SetCaption(GBK(szUtf8));
        p->SetBounds(x, 14, 128, 16);
        return p;
    };
    Label1 = label("已选择的类型:", 10);
    Label2 = label("可供选择的类型:", 212);
    auto list = [this](int x) {
        auto* p = new TListBox(this);
        p->SetParent(this);
        p->SetBounds(x, 34, 128, 200);
        return p;
    };
    ListBox1 = list(10);
    ListBox2 = list(212);
    auto button = [this](const char* szUtf8, int x, int y, int w, int h) {
        auto* p = new TButton(this);
        p->SetParent(this);
        p->SetCaption(GBK(szUtf8));
        p->SetBounds(x, y, w, h);
        return p;
    };
    Button1 = button("添加 <-", 144, 94, 63, 21);
    Button2 = button("删除 ->", 144, 126, 63, 21);
    Button3 = button("确定", 196, 246, 70, 23);
    Button4 = button("取消", 270, 246, 70, 23);
    Button3->SetDefault(true);
    // The modal result only ends the dialog; nothing is saved until the caller runs Apply.
    Button3->SetModalResult(mrOk);
    Button4->SetCancel(true);
    Button4->SetModalResult(mrCancel);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    ListBox1->OnDblClick = [this](TObject* s) { ListBox1DblClick(s); };
    ListBox2->OnDblClick = [this](TObject* s) { ListBox2DblClick(s); };

    int32_t aMask[4];
    ReadNewsTypeFilter(aMask, szFile);
    for (int n = 1; n <= NEWS_TYPE_MAX; n++) {
        const std::string sName = TypeName(n, szFile);
        // An id without a name enters neither list, so its bit is cleared when Apply writes the
        // mask.
        if (sName.empty())
            continue;
        if (NewsTypeInMask(aMask, n)) {
            ListBox1->Items()->Add(sName);
            m_aChosen.push_back(n);
        } else {
            ListBox2->Items()->Add(sName);
            m_aAvailable.push_back(n);
        }
    }
    ListBox1->SetItemIndex(ListBox1->Count() > 0 ? 0 : -1);
    ListBox2->SetItemIndex(ListBox2->Count() > 0 ? 0 : -1);
}

// The row position is the only link between a list and its id vector, so both are changed
// together, and a moved type goes to the end of both targets.
void TSelNewsTypes::Move(TListBox* pFrom, std::vector<int>& aFrom, TListBox* pTo, std::vector<int>& aTo,
                         bool* pChanged)
{
    const int i = pFrom->ItemIndex();
    if (pFrom->Count() == 0 || i < 0 || i >= pFrom->Count() || size_t(i) >= aFrom.size())
        return;
    const std::string sName = pFrom->Items()->Get(i);
    const int iType = aFrom[size_t(i)];
    pFrom->Items()->Delete(i);
    aFrom.erase(aFrom.begin() + i);
    pTo->Items()->Add(sName);
    aTo.push_back(iType);
    // The row above becomes selected: after removing row 3 it is row 2, after row 0 the new row 0,
    // and -1 once the list is empty.
    pFrom->SetItemIndex(pFrom->Count() == 0 ? -1 : (i > 0 ? i - 1 : 0));
    *pChanged = true;
}

void TSelNewsTypes::Button1Click(TObject*)
{
    Move(ListBox2, m_aAvailable, ListBox1, m_aChosen, &m_bChanged);
}

void TSelNewsTypes::Button2Click(TObject*)
{
    Move(ListBox1, m_aChosen, ListBox2, m_aAvailable, &m_bChanged);
}

// False means either that nothing moved or that the write failed; a caller tells them apart by
// m_bChanged. Moving a type there and back still counts as a change.
bool TSelNewsTypes::Apply()
{
    if (!m_bChanged)
        return false;
    return WriteNewsTypeFilter(m_aChosen, m_sFile.c_str());
}
