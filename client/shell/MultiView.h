// The page window and its panes as the main window reaches them: view type codes, the
// notification codes, the attribute record fields the main window reads, and the page with
// its pane list (walked last to first). This page holds no panes of its own making yet;
// the views add themselves to m_Panes.
#pragma once

#include "dio/PageViews.h"
#include "dio/StockRef.h"
#include "include/EArray.h"
#include "platform/forms/Forms.h"

#include <cstdint>
#include <string>
#include <vector>

// Codes of TMultiViewChild::Notify.
enum : int {
    VN_QUOTE = 0,
    VN_SHOW = 1,
    VN_TIMER = 8,
    VN_BLOCK = 10,
    VN_INFO_DATA = 14,
    VN_ZOOM = 15,
    VN_ADVICE_DATA = 16,
    VN_SNAPSHOT = 17,
    VN_WEIGHT_DATA = 18,
    VN_TREND_DAY = 19,
    VN_INFO_MINE = 20,
};

// Page open modes.
enum : int {
    PAGE_OPEN_NEW = 0,
    PAGE_OPEN_DEFAULT = 1,
    PAGE_OPEN_LAST = 2,
};
enum : int {
    PAGE_SAVE = 0,
    PAGE_SAVE_AS = 1,
};

// The attribute fields every pane carries (type, instrument, picked block, flags).
struct VIEW_ATTR_HEAD {
    int16_t m_nType;
    STKPTR m_stock;
    uint32_t m_uBlockId;
    uint32_t m_uFlags; // bit 3 tick mode
};

class TMultiViewMain;

// Sets g_bModalDialog for a modal dialog's run and puts the previous value back.
class CModalFlag {
public:
    explicit CModalFlag(BYTE bValue);
    ~CModalFlag();
    CModalFlag(const CModalFlag&) = delete;
    CModalFlag& operator=(const CModalFlag&) = delete;

private:
    BYTE m_bSaved;
};

// One pane.
class TMultiViewChild : public TForm {
public:
    TMultiViewChild(TMultiViewMain* pPage, int16_t nType, STKPTR stock);
    ~TMultiViewChild() override;

    // Results are not read.
    virtual int Notify(int iCode, STKPTR stock, int iParam, void* pData);
    // Appends the instruments the view needs live (right test, at most 256 in the list).
    virtual void CollectStocks(EArray<STKMS>* pList);

    VIEW_ATTR_HEAD m_Attr;
    bool m_bShown = true;
    bool m_bLinked = false;
    bool m_bActive = false;
    TMultiViewMain* m_pPage;
};

// The page: a borderless child form filling the main window's client area.
class TMultiViewMain : public TForm {
public:
    TMultiViewMain(TWinControl* pOwner, int iOpenMode, const char* szPath);
    ~TMultiViewMain() override;

    TMultiViewChild* ActivePane() const;
    bool HasZoomedPane() const { return false; }
    // False while the page has no pane file to write.
    bool SavePage(int iMode);

    std::vector<TMultiViewChild*> m_Panes;
    std::string m_strPath;
};
