// The seven view kinds as far as the page and the main window reach them, until their own
// subsystems bring them whole: each paints its kind and instrument and offers the calls the
// shell makes of it. TDrawView is the base of the two charts.
#pragma once

#include "client/shell/MultiView.h"
#include "platform/forms/StdCtrls.h"

#include <cstdint>

// The view of a type code with the five view arguments; VIEW_NONE and unknown codes give an
// empty pane.
TMultiViewChild* CreateView(TMultiViewMain* pPage, int iType, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                            EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);

// The folders that build a view kind whole register its maker at start; CreateView prefers it
// to the least view. A null maker takes the registration back.
using TViewMaker = TMultiViewChild* (*)(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                                        EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
void SetViewMaker(int iType, TViewMaker pMaker);

// What every least view shares: the attributes copied (defaults of its type when none), the
// kind's caption and the instrument painted.
class TLeastView : public TChildView {
public:
    TLeastView(int16_t nType, const char* szKind, TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr,
               MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TLeastView() override;

    // VN_SHOW takes the instrument, the picked block and a shared list the record carries.
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    // The shown instrument.
    void CollectStocks(EArray<STKMS>* pList) override;

    // Calls counted for the callers' sake.
    int m_nShows = 0;
    int m_nInits = 0;
    void InitAfterShow() override { m_nInits++; }

protected:
    void Paint() override;
    bool CarriesList() const;
    const char* m_szKind;
};

// The chart base: Notify answers 1; its data reloads.
class TDrawView : public TLeastView {
public:
    using TLeastView::TLeastView;
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void ReloadData() { m_nReloads++; }
    int m_nReloads = 0;
    // Trend agent records to the per-minute form of the trend model (client/charts).
    static int ConvertTrendRecords(BYTE byMarket, const TrendRecord* pSource, int iCount, TrendRecord* pDest);
};

// What the main window asks of a quote board pane, whichever class builds it.
class CBoardPane {
public:
    virtual ~CBoardPane() = default;
    // Its instruments whose snapshot has not arrived, when no pane is zoomed or it is.
    virtual void CollectSnapshotStocks(EArray<STKMS>* pList) = 0;
    virtual void RemoveBlockTab(WORD uBlockId) = 0;
    // After a (re)connection: asks again for the server's ranking under a new serial.
    virtual void RenewSort() = 0;
    // Add a block tab, close the current tab.
    virtual void N1Click(TObject* Sender) { (void)Sender; }
    virtual void N3Click(TObject* Sender) { (void)Sender; }
};

// The least board: the first tab's block, rows of a fixed height.
class TLeastBoard : public TLeastView, public CBoardPane {
public:
    TLeastBoard(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    // The instruments of the rows of its current block that it shows (at most 256 in the
    // list, no duplicates).
    void CollectStocks(EArray<STKMS>* pList) override;
    int VisibleRows() const;
    static constexpr int BOARD_ROW_HEIGHT = 20; // the header row is one of them
    void CollectSnapshotStocks(EArray<STKMS>* pList) override;
    void RemoveBlockTab(WORD uBlockId) override;
    void RenewSort() override { m_nPendingSorts++; RequestSort(1); }
    // Asks again for the sort by its sort column; the caller counted the pending answer.
    void RequestSort(int iFlag) { (void)iFlag; m_nSortRequests++; }
    int m_nPendingSorts = 0;
    int m_nSortRequests = 0;
};

class TRendForm : public TDrawView {
public:
    TRendForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    // Toggles between the minute trend and the ticks (attribute flags bit 3).
    void N16Click(TObject* Sender);
    void ShowDate(uint32_t uDate) { m_uShownDate = uDate; Invalidate(); }
    void FormKeyDown(TObject* Sender, WORD wKey, TShiftState Shift);
    uint32_t m_uShownDate = 0;
    std::vector<std::pair<WORD, TShiftState>> m_aKeys;
};

class TTechForm : public TDrawView {
public:
    TTechForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    void SetPeriod(int iCycle);
    void SetIndex(const char* szName, int iMode);
    void FormKeyDown(TObject* Sender, WORD wKey, TShiftState Shift);
    // Deletes the chart's drawn lines.
    void DeleteAllLines() { m_nLinesDeleted++; Invalidate(); }
    std::vector<std::pair<WORD, TShiftState>> m_aKeys;

    // State the main window's menus read and write.
    enum { ADJUST_NONE, ADJUST_FORWARD, ADJUST_BACKWARD };
    int m_nAdjust = ADJUST_NONE;
    int m_nOverlays = 0;         // overlaid instruments
    bool m_bRelativeAxis = true; // the overlays' axis
    bool m_bCalendarLine = false;
    bool m_bLineToolChecked = false; // its own drawing-tool item
    int m_nLinesDeleted = 0;
};

class TInteSort : public TLeastView {
public:
    TInteSort(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
};

class TMsgForm : public TLeastView {
public:
    TMsgForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
             EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    // Rebuilds the headline list of the current news type.
    void RefreshNewsList() { m_nRefreshes++; Invalidate(); }
    int m_nRefreshes = 0;
    uint32_t m_uNewsType = 0; // selected news type, 0 all
    TListBox* NewsList;       // headlines; each line's object is the news id
};

class TTextForm : public TLeastView {
public:
    TTextForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
};

class TZQNote : public TLeastView {
public:
    TZQNote(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
            EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
};
