// News types: names, keyword branches and the shown-type mask, kept in "..\CFG\NewsType.INI"
// section [NEWSTYPE]; the process-wide table of the shown types built from it, and the
// dialog in which the user picks the shown types.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern const char g_szNewsTypeFile[]; // "..\CFG\NewsType.INI"

enum : int {
    NEWS_TYPE_MAX = 128,     // type ids run 1..128
    NEWS_TYPE_TABS = 129,    // "all types" and every type
    NEWS_BRANCH_TABS = 130,  // "all" and at most 129 branches
};

// Copies the text up to the next ',' or its end into *pField; returns the characters
// consumed, the ',' included when there was one.
size_t TakeCommaField(const char* szText, std::string* pField);

// One keyword branch of a type: ID<n>_BRANCH<m> = "name,kw1,kw2,..."; an empty field ends
// the keywords.
struct cls_msg_branch {
    std::string m_sName; // stored with one blank before and after
    std::vector<std::string> m_aKeywords;
    // Branch iIndex (from 0) of type iType; true when it has a name and a keyword.
    bool Load(int iType, int iIndex, const char* szFile = g_szNewsTypeFile);
};

struct cls_msg_search {
    uint8_t m_byType = 0;
    std::string m_sName;
    std::vector<cls_msg_branch> m_aBranches; // up to the first invalid branch
    bool Load(int iType, const char* szFile = g_szNewsTypeFile);
};

// The shown types (1..127, id order) and the mask they were chosen by.
extern std::vector<cls_msg_search> g_NewsTypes;
extern int32_t g_NewsTypeFilter[4];

// The `Filter` mask: reading stops at the first word that is missing or not a number.
void ReadNewsTypeFilter(int32_t aMask[4], const char* szFile = g_szNewsTypeFile);
bool NewsTypeInMask(const int32_t aMask[4], int iType);
// Writes "%d,%d,%d,%d" of the types given; ids outside 1..128 are left out.
[[nodiscard]] bool WriteNewsTypeFilter(const std::vector<int>& aTypes, const char* szFile = g_szNewsTypeFile);
// Rebuilds g_NewsTypes and g_NewsTypeFilter from the file.
void LoadNewsTypes(const char* szFile = g_szNewsTypeFile);
// The table's record of a type, null when it is not there.
const cls_msg_search* FindNewsType(int iType);

// The type tabs: "所有类型" with type 0, then every shown type 1..128 with a name.
struct NewsTypeTab {
    std::string m_sTitle; // GBK
    int m_iType;
};
std::vector<NewsTypeTab> BuildNewsTypeTabs(const char* szFile = g_szNewsTypeFile);

// "选择新闻类型": chosen types on the left, the other named types on the right.
class TSelNewsTypes : public TForm {
public:
    explicit TSelNewsTypes(TComponent* AOwner, const char* szFile = g_szNewsTypeFile);

    void Button1Click(TObject* Sender); // "添加 <-": available -> chosen
    void Button2Click(TObject* Sender); // "删除 ->": chosen -> available
    void ListBox1DblClick(TObject* Sender) { Button2Click(Sender); }
    void ListBox2DblClick(TObject* Sender) { Button1Click(Sender); }
    // After a confirmed dialog: writes the chosen mask when something moved. True when it
    // wrote.
    bool Apply();

    TLabel* Label1;
    TLabel* Label2;
    TListBox* ListBox1; // chosen
    TListBox* ListBox2; // available
    TButton* Button1;
    TButton* Button2;
    TButton* Button3; // "确定"
    TButton* Button4; // "取消"
    bool m_bChanged = false;
    std::vector<int> m_aChosen;    // ids in ListBox1's order
    std::vector<int> m_aAvailable; // ids in ListBox2's order

private:
    static void Move(TListBox* pFrom, std::vector<int>& aFrom, TListBox* pTo, std::vector<int>& aTo, bool* pChanged);
    std::string m_sFile;
};
