// The news view: headlines of the news index by type and keyword branch, newest first with
// day separators, articles from the cache or the quote service, a search with a history of
// five, and copy, save and print of what it shows.
#pragma once

#include "client/shell/PaneMessages.h"

#include "client/boards/NewsTypes.h"
#include "client/shell/Views.h"
#include "dio/NewsIndex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextPage;
class TMQPageTab;
class TPanel;
class TPopupMenu;
class TRichEdit;
class TTimer;
class TXPButton;
class TXPComboBox;


enum : int {
    NEWS_ROW_SEPARATOR = -3,
    NEWS_ROW_MORE = -2,
    NEWS_SEARCH_KEPT = 5,
    NEWS_ARTICLE_WAIT_MS = 20000, // for an asked article, before the view says it did not come
};

// Whether sNeedle occurs in sText starting at a character of it (never at a trail byte).
bool ContainsGbk(std::string_view sText, std::string_view sNeedle);

namespace boards {

class TMsgForm : public ::TMsgForm {
public:
    TMsgForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
             EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TMsgForm() override;

    void InitAfterShow() override;
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void PrintView() override;
    void ApplyColors() override;
    COLORREF CmdBoxBackColor() const override;
    // The view taking the focus hands it to the list, or to the text box when that is shown.
    void FormActivate(TObject* Sender);
    void WndProc(TMessage& Message) override;
    void RefreshNewsList() override;
    // New headlines the pane did not ask for: its rows are made again as ShowTimesAgain does.
    void RefreshNewsRows() override;
    void OnArticleArrived(uint32_t uId) override;

    void BuildTypeTabs();
    void FillBranchTabs(const cls_msg_search* pType);
    void SearchPageTabChange(int iTab);
    void BranchPageTabTitleChange(int iTab);
    void FillNewsList();
    void SearchNews(const std::string& sText);
    // The rows of the list shown made again (with their times in the zone shown now): the
    // pane, an open article, a search, the selected row and the scrolling stay.
    void ShowTimesAgain();
    void XPButton1Click(TObject* Sender);
    void NewsListDblClick(TObject* Sender);
    void ShowArticle();
    // The asked article has not come: the view says so, and shows it should it come still.
    void ArticleWaitOver();
    void BackToList();
    void N8Click(TObject*) override { BackToList(); }
    void NSelTypesClick(TObject* Sender);
    void LoadSearchMru();
    [[nodiscard]] bool SaveSearchMru() const; // false when SETTING.INI could not be written
    bool ArticleShown() const;
    // Prints the article or the list's visible rows on a page.
    size_t PrintOn(CTextPage& page, int iYear);

    TPanel* Panel1 = nullptr;
    TPanel* Panel2 = nullptr; // the search box's panel
    TPanel* Panel3 = nullptr; // right of the type tabs
    TMQPageTab* SearchPageTab = nullptr;
    TMQPageTab* BranchPageTab = nullptr;
    TXPComboBox* ComboBox1 = nullptr;
    TXPButton* XPButton1 = nullptr;
    TRichEdit* RichEdit1 = nullptr;
    TPopupMenu* ArticleMenu = nullptr; // the article box's
    TTimer* ArticleTimer = nullptr;    // the wait for an asked article
    TPopupMenu* ListMenu = nullptr;    // the list's and the view's

    const cls_msg_branch* m_pBranch = nullptr;
    std::vector<int> m_aTabTypes;                     // tab -> type
    std::vector<const cls_msg_branch*> m_aTabBranches; // tab -> branch, tab 0 none
    std::string m_sArticleName;                       // "%08u.txt"
    std::string m_aSearchMru[NEWS_SEARCH_KEPT];
    int m_nArticleRequests = 0;

private:
    // The scheme's colours and the font step on the controls; the list's row height as a zoom
    // or as a new scheme sets it.
    void ApplyLook(bool bZoomed);
    // Rows of the working buffer's items that pass the rights and the filter.
    void AddRows(uint32_t nItems, const std::function<bool(const NewsIndexRecord&)>& fnKeep);
    // The rows of the current list from the index: the type and branch, or the search.
    void AddListRows();
    bool m_bSearched = false;  // the list holds a search's rows
    std::string m_sSearched;   // the text searched for, cut to 127 bytes
    std::unique_ptr<NewsIndexRecord[]> m_pBuffer;
    uint32_t m_uLastPress = 0;
};

} // namespace boards

TMultiViewChild* MakeNewsView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
