// The ranking view: nine small ranking tables of one instrument category of the two stock
// markets, filled by a chain of six server rankings.
#pragma once

#include "client/shell/Views.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One ranked row of a pane.
struct ISCI {
    char m_szStockName[12];
    double m_dPrice;
    double m_dRankValue;
    uint32_t m_uColorFlags;
    STKPTR m_Stock;
};

// Colour flags of a ranked row.
enum : uint32_t {
    ISF_PRICE_UP = 0x20,
    ISF_PRICE_EQUAL = 0x80,
    ISF_PRICE_NONE = 0x40,
    ISF_VALUE_UP = 0x02,
    ISF_VALUE_ZERO = 0x08,
    ISF_VALUE_NEUTRAL = 0x04,
};

enum : int { RANK_PANES = 9, RANK_STEPS = 6, RANK_MIN_ROWS = 20 };

// The board column each step of the chain asks the server to rank by; index = step.
extern const int g_aRankStepColumns[RANK_STEPS + 1];
// The step after a step; 0 ends the chain (1, 6, 2, 3, 4, 5).
int NextRankStep(int iStep);
// The pane font's height for a view width: (W / 3 - 4) / 13 within 15..25.
int RankFontHeight(int nWidth);
// The pane that takes the selection from pane p on an arrow key, wrapping round the 3 x 3 grid.
int RankPaneAfterKey(int p, WORD wKey);

namespace boards {

// One of the nine panes.
struct InteSortChild {
    std::vector<ISCI> m_Items;
    std::string m_sTitle; // GBK
    int m_nSelRow = -1;
    RECT m_rc {};
};

class TInteSort : public ::TInteSort {
public:
    TInteSort(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TInteSort() override;

    void InitAfterShow() override;
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void ApplyColors() override;
    void WndProc(TMessage& Message) override;

    void FormResize();
    // Starts a new chain at step 1; false when nothing was sent.
    bool RequestRanking();
    // Takes a step's answer file; the caller deletes it.
    void LoadRankingAnswer(const char* szPath, int iStep);
    void SetBlock(WORD uBlockId);
    // One of the six category blocks: markets 0 and 1, classes 1, 2 and 5.
    static bool IsRankedBlock(WORD uBlockId);
    void FormKeyDown(WORD wKey);
    void ClickAt(int x, int y, bool bDouble);
    int RowFromPoint(int y) const;
    // Posts the selected row's chart to the main window; false when the row is empty.
    bool OpenSelected();
    // The popup menu's link item: toggles the pane's link flag; off also unchecks the main
    // window's link item.
    void NISS1Click(TObject* Sender);
    void PopupMenu1Popup(TObject* Sender);

    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* NISS1 = nullptr;

    WORD Block() const { return m_Attr.m_auTabIds[0]; }
    const InteSortChild& Pane(int i) const { return m_aPanes[size_t(i)]; }

    std::array<InteSortChild, RANK_PANES> m_aPanes;
    int m_nActivePane = 0;
    int m_nRows = 0;
    int m_nRowHeight = 0;
    int m_nNameWidth = 0;
    int m_nFontHeight = 0;
    bool m_bLaidOut = false;
    HFONT m_hFont = nullptr;
    uint32_t m_uGeneration = 0; // of the chain in flight; older answers are stale
    int m_nExpectedStep = 0;    // the step whose answer the chain waits for, 0 none
    int m_nRequests = 0;        // requests sent
    int m_nStaleAnswers = 0;    // answer files dropped unread
    std::vector<int> m_aStepsLoaded;
    VIEW_ATTR_12 m_OpenAttr;

protected:
    void Paint() override;
    void Resize() override;

private:
    bool SendStep(int iStep);
    void CopyMembers();
    void FillPane(int iPane, int iStep, bool bDescending);
    void SyncSelection();
    void PaintPane(HDC hdc, int i);

    std::vector<STKPTR> m_aRankStocks;
    std::vector<double> m_aRankKeys;
};

} // namespace boards

TMultiViewChild* MakeRankView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
