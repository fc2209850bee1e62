// A seeded random walk through the whole terminal: the main window started through its login
// on the loopback quote server with the demo tree, then thousands of steps drawn from a
// weighted table (the user's keys, clicks and commands, the server's quotes, answers and
// tables, the clock, the disk), each logged, with what must always hold checked after every
// step. A seed gives the same steps: timers and the tick count run on a stepped clock (the
// tick count from the start-up on, WalkTest), feed rounds and held answers go when the walk says.
#pragma once

#include "dio/StockRef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

class CQuoteServer;
class TForm;
class TMenuItem;
class TMFrame;
class TMultiViewChild;
class TMultiViewMain;
struct MSG;
class TTriggeredDeals;
class TAlarm;
class TTechForm;
class TQuoteOptionDlg;
class TSelNewsTypes;
class TDealForm;

struct WALKRESULT {
    bool bFound = false;
    int iStep = 0;            // the step the finding came after
    std::string sFinding;     // what did not hold
    std::vector<std::string> aLog; // every step, in order
    int nSteps = 0;           // steps run, nested ones included
    double dSeconds = 0;
    std::string sCounts;      // the settings dialogs changed and their files written and read back
};

// The text of a step's log line after its "#n" and indent.
inline std::string LineText(const std::string& s)
{
    const size_t i = s.find(' ');
    if (i == std::string::npos)
        return s;
    const size_t j = s.find_first_not_of(' ', i);
    return j == std::string::npos ? std::string() : s.substr(j);
}

// The alarms and conditions of a store, a line each, as the checks compare them.
std::vector<std::string> AlarmLines(const TAlarm& store);
// The code at an instrument's row of the current name table; empty without such a row.
std::string CodeOfRow(STKPTR s);
// Whether the current tables still list the code in the market.
bool StillListed(const std::string& sCode, int iMarket);

class CWalker {
public:
    CWalker(TMFrame& frame, CQuoteServer& server, const std::string& sServerRoot, uint32_t uSeed);
    ~CWalker();
    CWalker(const CWalker&) = delete;
    CWalker& operator=(const CWalker&) = delete;

    // Runs nSteps top-level steps, or until something does not hold. With aKeep (step numbers
    // of the top-level steps to take, ascending) only those are taken, the others drawn and
    // skipped: a shortened walk takes the same draws.
    // With aKinds (one name of the step table per kept step) each kept step is of that kind
    // whatever the table draws: the draws inside the step stay those of the walk it was kept
    // from when rows have been added to the table since.
    WALKRESULT Run(int nSteps, const std::vector<int>* pKeep = nullptr, const std::vector<std::string>* pKinds = nullptr);

private:
    struct STEP {
        const char* szName;
        int iWeight;
        void (CWalker::*pfn)();
    };

    uint32_t Next() { return m_rng(); }
    int Pick(int n) { return n > 0 ? int(Next() % uint32_t(n)) : 0; }
    bool Chance(int iPercent) { return Pick(100) < iPercent; }
    void Log(const std::string& s);
    void Fail(const std::string& s);
    void Settle();
    void RunTable(const std::vector<STEP>& table);

    // The user's steps.
    void KeyToPane();
    void TypeCode();
    void ClickPane();
    void DoubleClickPane();
    void DragOnPane();
    void WheelOnPane();
    void KeyUpElsewhere();
    void MainMenuCommand();
    void ContextMenuCommand();
    void ToolButton();
    void PaneCommand();
    void BorderDrag();
    // The server's, the clock's and the disk's.
    void FeedRounds();
    void ClockStep();
    void NameTableChange();
    void NewDayTables();
    void HeadlineList();
    void HoldAnswers();
    void ReleaseAnswers();
    void LoseAnswers();
    void Disconnect();
    void DiskFault();
    void DamageFile();

    // The answers of modal forms and boxes, with the steps that run under them.
    void OnModalForm(TForm& form);
    void WalkDialog(TForm* pForm, uintptr_t hForm, int iTry, unsigned uShowing);
    int OnBox(const std::string& sText, const std::string& sCaption, unsigned uType);
    void StepsUnderModal(const char* szWhat, TForm* pForm);
    void StepsUnderDesktopDialog();
    void DialogInput(TForm& form);
    void QuitKeyUnderModal(TForm* pForm);

    // Invariants.
    void CheckAll();
    void CheckCharts();
    void CheckPanes();
    void CheckDiskFault();
    void CheckAlarmFiles();
    void SnapshotCodes();
    void CheckCodesKept(bool bTablesCame = false);

    // Saves: the user files against what the program holds (WalkSaves.cpp).
    struct SAVES;
    SAVES* m_pSaves = nullptr;
    void SavesStart();
    void SavesEnd();
    void SavesBeforeStep();
    void SavesDamaged(const std::string& sPath, const std::string& sBytes, size_t nBefore);
    void SavesButton(const std::string& sCaption); // a dialog button the walker presses
    void CheckSaves();
    std::map<std::string, std::string> SavesHeld(int iKind);
    std::map<std::string, std::string> SavesRead(int iKind, const std::map<std::string, std::string>& held);

    // Saves at quit, the options dialog's defaults as last answered, and a step of the
    // commands that change the settings these checks read (WalkQuit.cpp, WalkSaves.cpp).
public:
    // Closes the main window as the quit does (fnClose frees it: the walker touches it no
    // more), then reads back what the close wrote against what was held just before.
    WALKRESULT Quit(const std::function<void()>& fnClose);

private:
    std::map<std::string, std::string> m_aOptionsAnswered; // keys of defui.ini, as the dialog showed them
    void SavesDialogAnswer(TForm& form);
    void SavesCommand(); // a step
    WALKRESULT Result() const; // but its seconds

    // Dialogs and the active pane (WalkDialogs.cpp): what a dialog's OK acts on, the pane made
    // active by a pane or page command, the tools of the active view.
    struct DLGWATCH;
    void WatchPanes();
    bool OnPaneMessage(MSG& msg);
    void NoteDialogAnswer(TForm& form);
    void DialogCommand(); // a step: one of the dialogs these checks read, opened
    unsigned Showing(uintptr_t hForm, bool bNew); // a form shown modally again counts anew
    void CheckDialogsAndPanes();
    void CheckDialogAnswers();
    void CheckActivePane();
    void CheckActiveTools();
    std::unique_ptr<DLGWATCH, void (*)(DLGWATCH*)> m_pDlgWatch {nullptr, nullptr};

    // Drawn figures and indicators changed through their dialogs and menus (WalkFigures.cpp):
    // the figure or indicator named is the one changed, on the chart that opened it.
    struct FIGWATCH;
    struct FIGANSWER;
    void FigWatchMake();
    void FigureDialog(int iWhich); // from DialogCommand: a figure's or an indicator's dialog
    bool DrawFigure(TTechForm& chart, int iTool);
    void NoteFigureOpen(TForm& form);
    void NoteFigureAnswer(TForm& form);
    void FigureSnapshot(FIGANSWER& a);
    void CheckFigureAnswers();
    std::unique_ptr<FIGWATCH, void (*)(FIGWATCH*)> m_pFigWatch {nullptr, nullptr};

    // Orders: the demo trading program installed, the user's placings, each order it got checked.
    struct ORDERS;
    ORDERS* m_pOrders = nullptr;
    void OrdersSetUp();
    void OrdersTearDown();
    void OrderForm();
    void PlaceTriggered();
    void QuickOrder();
    void CheckOrders(bool bStepEnd);
    void ExpectTriggeredPlacing(TTriggeredDeals& win, int iRow, const std::string& sHow, bool bMaySayNothing);
    int m_nBoxesOpen = 0; // boxes whose steps run: the dialogs under them wait
    std::map<uintptr_t, int> m_aBoxesUnder; // by dialog: the boxes open when it opened, below it

    TMFrame& m_frame;
    CQuoteServer& m_server;
    std::string m_sServerRoot;
    uint32_t m_uSeed;
    std::mt19937 m_rng;
    std::vector<std::string> m_aLog;
    int m_iStep = 0;        // top-level
    int m_nAllSteps = 0;
    const char* m_szKind = nullptr; // the kind the next top-level step takes, when given
    bool m_bTaking = true;  // a step drawn while shortening a walk may be skipped
    bool m_bFound = false;
    std::string m_sFinding;
    int m_iFoundAt = 0;
    int m_iModalDepth = 0;
    int m_nDiskFaultSteps = 0;   // steps left of a read-only or full user folder
    int m_iDiskFault = 0;        // 1 read-only, 2 full
    std::vector<std::pair<std::string, std::string>> m_aFilesBeforeFault;
    std::map<std::string, size_t> m_aSizesBeforeDamage; // of the files the walk damaged
    std::string m_sAlarmsSeen, m_sDealsSeen; // the alarm files as last checked
    std::vector<std::pair<uintptr_t, std::string>> m_aCodesBefore; // pane handle, code
    std::vector<std::string> m_aBoxes;   // boxes shown during the current step
    // The new trading day: a table changed for the day is asked for by the terminal itself.
    bool m_bTablesForTheDay = false;
    void ServerClockTo(int iMinute);

    // Pages (WalkPages.cpp): pages of several panes saved and opened again through the page
    // commands, what an opened page holds and which of its panes is active; the add-to-block
    // hot key counted with the dialog it opens.
    struct PAGEWALK;
    PAGEWALK* m_pPageWalk = nullptr;
    void PagesStart();
    void PagesEnd();
    void PageStep(); // a step: a page made and saved, or a saved page opened
    void MakeAndSavePage();
    bool PagesOnModalForm(TForm& form);
    void CheckPageOpened();
    // Whether the pane a page just opened leaves active is the one it should be: its first, or
    // with news views one of them (a news view makes itself active when first shown and when
    // its list is filled). *psWanted names it.
    static bool ActiveAfterOpenHolds(const TMultiViewMain& page, std::string* psWanted);
    // The page was opened again during the step: its file, if written, was written by the page
    // before (an automatic save), which CheckPageOpened compares with that page as it stood.
    bool PageReopenedInStep() const;
    // The enabled leaf of a menu whose caption holds szUtf8, depth first.
    static TMenuItem* MenuLeaf(TMenuItem* pItem, const char* szUtf8);

    // Dialogs at work (WalkDialogWork.cpp): a dialog carrying out an answer, or whose worker
    // thread runs, is waited for before it is answered again.
    bool DialogAtWork(TForm& form);

    // Reach (WalkReach.cpp): the values of the settings dialogs changed as a user changes them
    // before the answer (the default view options, the news types shown), and how often
    // their files were written and read back.
public:
    std::string ReachCounts() const;
    // Rows of the conditional-order form's waiting list deleted (bOn) or not, whatever
    // TELVARO_WALK_DEALS says.
    void ReachDealDeletes(bool bOn) { m_iDealDeletes = bOn ? 1 : 0; }

private:
    int m_iDealDeletes = -1; // 1 on, 0 off, -1 as TELVARO_WALK_DEALS says
    struct REACH;
    std::unique_ptr<REACH, void (*)(REACH*)> m_pReach {nullptr, nullptr};
    void ReachStart();
    int ReachPick(int n); // draws of these changes, apart from the walk's
    void ReachChange(TForm& form); // before a dialog's answer
    void ReachOptions(TQuoteOptionDlg& dlg);
    void ReachNewsTypes(TSelNewsTypes& dlg);
    void ReachDealDelete(TDealForm& form); // a row of its waiting list deleted
    // After the saves' check of a step: the files counted; an alarm list the step opened
    // may get a row deleted, checked by what follows.
    void ReachAfterStep();
    void ReachListDelete();

    // Blocks the user deleted (WalkBlockDel.cpp): "删除" in the block dialog noted with the
    // block selected; a damaged block file written again after the deletion may lack exactly
    // that block's section.
    struct BLOCKDEL;
    std::unique_ptr<BLOCKDEL, void (*)(BLOCKDEL*)> m_pBlockDel {nullptr, nullptr};
    void BlockDeletePressed(TForm& form, const std::string& sCaption); // before the press
    bool BlockDeletionKept(const std::string& sDamaged, const std::string& sNow, size_t nBefore);
    void BlockDeletionsChecked(const std::vector<std::string>& aChanged); // after the damaged files' check

    struct IMPL;
    IMPL* m_pImpl;
};
