/*
 * Drives the program's main window through a seeded random series of user, server, clock and disk
 * steps, and after each step checks invariants that must hold whatever was done. Run seeds the
 * generator for the step, RunTable draws a step by weight, Settle pumps messages until the step's
 * effects have arrived, and CheckAll looks at panes, charts, codes and user files. Dialogs and
 * message boxes that open meanwhile come in through hooks set by the constructor, which run
 * further steps under them and then answer them. The first broken rule is kept by Fail and ends
 * the walk. The destructor puts back what the constructor and a disk fault replaced, so the walker
 * must outlive the steps that use its hooks.
 */
#include "Walker.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/DrawView.h"
#include "client/charts/TechForm.h"
#include "client/shell/Alarm.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Terminal.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmStore.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/RequestQueue.h"
#include "dio/StockRef.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"
#include "platform/win/VirtualKey.h"
#include "support/FormInput.h"
#include "support/ReadOnlyFolder.h"
#include "support/TempFolder.h"
#include "tools/quoteserver/QuoteServer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <typeinfo>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Commands left out: they end the program, print, or start another program.
const char* const g_aszLeftOut[] = {"退出", "打印", "交易程序", "委托", "消息", "升级", "更新", "网站", "帮助主题", "关于"};

// The table above is UTF-8 while captions come in GBK, so the caption is converted before the
// search. A substring is enough: a caption such as "退出系统" is left out because it contains "退出".
// Menus, tool-button hints and dialog buttons all go through this test.
bool LeftOut(const std::string& sCaptionGbk)
{
    const std::string s = GbkToUtf8(sCaptionGbk);
    for (const char* sz : g_aszLeftOut)
        if (s.find(sz) != std::string::npos)
            return true;
    return false;
}

bool Exists(const std::string& sPath)
{
    // The error_code overload keeps a path that cannot be read from throwing; such a path counts
    // as absent.
    std::error_code ec;
    return fs::exists(sPath, ec);
}

// The controls of a window, depth first.
void Collect(TWinControl* pParent, std::vector<TControl*>* pOut)
{
    for (int i = 0; i < pParent->ControlCount(); i++) {
        TControl* p = pParent->Controls(i);
        // A hidden parent is skipped with all it holds, since the recursion below is then never
        // reached.
        if (!p->Visible())
            continue;
        // The parent goes in before its children. The order matters, because callers choose from
        // the list by a drawn index, and the same seed must meet the same control.
        pOut->push_back(p);
        if (auto* pWin = dynamic_cast<TWinControl*>(p))
            Collect(pWin, pOut);
    }
}

// The leaves of a menu that a user can reach: visible and enabled along the path.
void MenuLeaves(TMenuItem* pItem, std::vector<TMenuItem*>* pOut)
{
    for (int i = 0; i < pItem->Count(); i++) {
        TMenuItem* p = pItem->Items(i);
        // The test also covers sub-menus: one that is disabled, hidden or left out by its caption
        // takes its whole branch with it.
        if (p->IsLine() || !p->Visible() || !p->Enabled() || LeftOut(p->Caption()))
            continue;
        // Count is read again by the recursive call, after the click, so items the opening added
        // are found. An item without children is a leaf and is only collected here, not clicked.
        if (p->Count() > 0) {
            p->Click(); // a sub-menu opening may fill it
            MenuLeaves(p, pOut);
        } else {
            pOut->push_back(p);
        }
    }
}

// One key as the walk sends it: the Qt key code, the text the key event carries (empty for a key
// sent without a character), the modifiers, and a name used only in the log.
struct KEYDEF {
    int iQtKey;
    const char* szText;
    Qt::KeyboardModifiers mods;
    const char* szName;
};

// Drawn from by index, so adding, removing or moving an entry changes which key a given seed
// presses.
const KEYDEF g_aPaneKeys[] = {
    {Qt::Key_Up, "", Qt::NoModifier, "Up"},
    {Qt::Key_Down, "", Qt::NoModifier, "Down"},
    {Qt::Key_Left, "", Qt::NoModifier, "Left"},
    {Qt::Key_Right, "", Qt::NoModifier, "Right"},
    {Qt::Key_PageUp, "", Qt::NoModifier, "PgUp"},
    {Qt::Key_PageDown, "", Qt::NoModifier, "PgDn"},
    {Qt::Key_Home, "", Qt::NoModifier, "Home"},
    {Qt::Key_End, "", Qt::NoModifier, "End"},
    {Qt::Key_Return, "\r", Qt::NoModifier, "Enter"},
    {Qt::Key_Escape, "\x1b", Qt::NoModifier, "Esc"},
    {Qt::Key_Delete, "", Qt::NoModifier, "Del"},
    {Qt::Key_Insert, "", Qt::NoModifier, "Ins"},
    {Qt::Key_Tab, "\t", Qt::NoModifier, "Tab"},
    {Qt::Key_Space, " ", Qt::NoModifier, "Space"},
    {Qt::Key_F1, "", Qt::NoModifier, "F1"},
    {Qt::Key_F2, "", Qt::NoModifier, "F2"},
    {Qt::Key_F3, "", Qt::NoModifier, "F3"},
    {Qt::Key_F5, "", Qt::NoModifier, "F5"},
    {Qt::Key_F6, "", Qt::NoModifier, "F6"},
    {Qt::Key_F7, "", Qt::NoModifier, "F7"},
    {Qt::Key_F8, "", Qt::NoModifier, "F8"},
    {Qt::Key_F10, "", Qt::NoModifier, "F10"},
    {Qt::Key_F11, "", Qt::NoModifier, "F11"},
    {Qt::Key_F12, "", Qt::NoModifier, "F12"},
    {Qt::Key_Plus, "+", Qt::NoModifier, "+"},
    {Qt::Key_Minus, "-", Qt::NoModifier, "-"},
    {Qt::Key_Asterisk, "*", Qt::NoModifier, "*"},
    {Qt::Key_Slash, "/", Qt::NoModifier, "/"},
    {Qt::Key_Period, ".", Qt::NoModifier, "."},
    {Qt::Key_Z, "", Qt::ControlModifier, "Ctrl+Z"},
    {Qt::Key_R, "", Qt::ControlModifier, "Ctrl+R"},
    {Qt::Key_P, "", Qt::ControlModifier, "Ctrl+P"},
    {Qt::Key_W, "", Qt::ControlModifier, "Ctrl+W"},
    {Qt::Key_Tab, "", Qt::ControlModifier, "Ctrl+Tab"},
    {Qt::Key_Up, "", Qt::ControlModifier, "Ctrl+Up"},
    {Qt::Key_Down, "", Qt::ControlModifier, "Ctrl+Down"},
    {Qt::Key_Left, "", Qt::AltModifier, "Alt+Left"},
    {Qt::Key_Right, "", Qt::AltModifier, "Alt+Right"},
    {Qt::Key_1, "1", Qt::AltModifier, "Alt+1"},
    {Qt::Key_X, "", Qt::AltModifier, "Alt+X"},
    {Qt::Key_F5, "", Qt::ControlModifier, "Ctrl+F5"},
};

// Text typed into dialogs, absurd values among them.
const char* const g_aszTyped[] = {"", "0", "1", "-1", "12.5", "99999999999", "1e308", "-0", "abc", "000001",
                                  "600000", "100003", "测试", "   ", "1,2,3", "\\..\\x", "2147483648", "0.0001"};

} // namespace

// State kept out of the header: the hooks to put back, what the watchdog thread shares with the
// GUI thread, and the file and limit records of the disk steps.
struct CWalker::IMPL {
    // Context object of the single-shot timers that call WalkDialog. When it is destroyed with
    // IMPL, Qt drops the calls still pending, so none reaches a walker that is gone.
    QObject timerOwner;
    QTimer popupCloser; // a pop-up menu shown by a click is closed again, nothing chosen
    // This and the next five hold what was installed before the walker; each Set call in the
    // constructor returned it, and the destructor hands it back.
    ModalFormHook fnSavedHook;
    SaveDialogRunner fnSavedSave;
    OpenDialogRunner fnSavedOpen;
    ColorDialogRunner fnSavedColor;
    FontDialogRunner fnSavedFont;
    MessageBoxRecorder fnSavedBoxes;
    // Steady-clock time of the latest sign of progress. The GUI thread writes it in Settle and
    // WalkDialog and the watchdog reads it, hence the atomic.
    std::atomic<int64_t> iProgressMs {0};
    std::atomic<bool> bStop {false};
    std::thread watchdog;
    // Guards sLast, which Log rewrites on the GUI thread while the watchdog may want to print it.
    std::mutex csLast;
    std::string sLast; // the latest steps, for the watchdog
    // The user folder as a native path. Unless empty it ends in '/', and file names are appended
    // to it directly.
    std::string sUserNative;
    std::optional<CReadOnlyFolder> readOnly; // while the user folder is read-only
    std::vector<std::pair<std::string, uintmax_t>> aSizes; // the user files after the last step, sorted
    // The file-size limit and the SIGXFSZ handler in force before the "full" disk fault;
    // CheckDiskFault restores both.
    struct rlimit savedLimit {};
    void (*pfnSavedXfsz)(int) = nullptr;
    std::chrono::steady_clock::time_point tStart;
};

// Present in sanitized builds only.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

namespace {

// Set by the constructor before the watchdog starts. The signal must go to this thread, or the
// stack printed would not be the one that hangs.
pthread_t g_guiThread;

// The stack of the thread that got the signal: the GUI thread, when the watchdog sees a hang.
void PrintStack(int)
{
    // A weak symbol that nothing defines has a null address, so the test keeps an ordinary build
    // from calling through null.
    if (__sanitizer_print_stack_trace)
        __sanitizer_print_stack_trace();
}

} // namespace

// The steady clock, so a change of the system time can neither fake a hang nor cut short the waits
// in Settle.
static int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The generator's seed here serves only until Run, which seeds it afresh for each step. The hooks
// capture this, and the destructor therefore has to take them out again before the object goes.
CWalker::CWalker(TMFrame& frame, CQuoteServer& server, const std::string& sServerRoot, uint32_t uSeed)
    : m_frame(frame), m_server(server), m_sServerRoot(sServerRoot), m_uSeed(uSeed), m_rng(uSeed), m_pImpl(new IMPL)
{
    IMPL& d = *m_pImpl;
    d.sUserNative = NativePath(g_szUserPath);
    // The emptiness test comes first because back() on an empty string is undefined.
    if (!d.sUserNative.empty() && d.sUserNative.back() != '/')
        d.sUserNative += '/';
    d.fnSavedHook = SetModalFormHook([this](TForm& form) { OnModalForm(form); });
    // The desktop's dialogs: steps under them, then a name, a colour or a font chosen, or not.
    d.fnSavedSave = SetSaveDialogRunner([this](TSaveDialog& dlg) {
        // The line is logged before the steps under the dialog, so a finding among them can be
        // read in its context.
        Log("save dialog \"" + GbkToUtf8(dlg.Title) + "\"");
        StepsUnderDesktopDialog();
        // False leaves the dialog without a choice, as if the user had cancelled it; half of the
        // dialogs end so.
        if (Chance(50))
            return false;
        dlg.FileName = std::string(g_szUserPath) + "walk.txt";
        Log("  saves as " + GbkToUtf8(dlg.FileName));
        return true;
    });
    d.fnSavedOpen = SetOpenDialogRunner([this](TOpenDialog& dlg) {
        Log("open dialog \"" + GbkToUtf8(dlg.Title) + "\"");
        StepsUnderDesktopDialog();
        if (Chance(50))
            return false;
        static const char* const kFiles[] = {"ALARM.SET", "blocks.ini", "SETTING.INI", "walk.txt"};
        // Pick(4) must match the number of names in kFiles. The file is drawn without regard to
        // what the dialog is for, so a reader may be handed a file of another kind.
        dlg.FileName = std::string(g_szUserPath) + kFiles[Pick(4)];
        Log("  opens " + GbkToUtf8(dlg.FileName));
        return true;
    });
    d.fnSavedColor = SetColorDialogRunner([this](TColorDialog& dlg) {
        Log("colour dialog");
        StepsUnderDesktopDialog();
        // The mask keeps the low 24 bits, three colour components of eight bits. The colour is set
        // even when the draw below then reports that nothing was chosen.
        dlg.Color = Next() & 0xFFFFFF;
        return Chance(50);
    });
    d.fnSavedFont = SetFontDialogRunner([this](TFontDialog&) {
        Log("font dialog");
        StepsUnderDesktopDialog();
        // Steps still run under the font dialog, but it is always declined and no font is ever
        // applied.
        return false;
    });
    // The recorder stands in for the box itself: OnBox runs steps as if the box were open and its
    // return value is the button pressed.
    d.fnSavedBoxes = SetMessageBoxRecorder([this](HWND, const std::string& sText, const std::string& sCaption, UINT uType) {
        return OnBox(sText, sCaption, uType);
    });
    // A hang prints the seed and the last steps: a step, with the steps under its dialogs,
    // has a minute.
    d.iProgressMs = NowMs();
    // Stored before the thread below is created, because that thread uses it as the target of its
    // signal.
    g_guiThread = pthread_self();
    // Installed before the watchdog starts: the default action of SIGUSR2 would end the process
    // without a stack.
    signal(SIGUSR2, PrintStack);
    d.watchdog = std::thread([this] {
        IMPL& w = *m_pImpl;
        while (!w.bStop) {
            // A short sleep, so that the destructor's join waits little longer than 200 ms after
            // bStop is set.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (NowMs() - w.iProgressMs > 60000) {
                // Without the lock the text could be rewritten by Log in the middle of the print.
                std::lock_guard<std::mutex> lock(w.csLast);
                std::fprintf(stderr, "WALK HANG seed=%u step=%d: no step ended within 60 s\n%s\n", m_uSeed, m_iStep,
                             w.sLast.c_str());
                std::fflush(stderr);
                // The hung thread prints its own stack in the signal handler. The two seconds that
                // follow give it time to do so before the abort ends the process.
                pthread_kill(g_guiThread, SIGUSR2);
                std::this_thread::sleep_for(std::chrono::seconds(2));
                std::abort();
            }
        }
    });
    // A pop-up menu runs its own event loop inside the click that opened it, and the step would
    // not return until the menu closes. The timer still fires within that loop and closes it.
    QObject::connect(&d.popupCloser, &QTimer::timeout, [] {
        if (QWidget* p = QApplication::activePopupWidget())
            p->close();
    });
    d.popupCloser.start(5);
    // From here the walk drives the program's timers through StepTimers, in ClockStep and
    // Disconnect. The pop-up closer is a plain QTimer and keeps running in real time.
    TTimer::SetStepped(true);
    WatchPanes();
    OrdersSetUp();
    PagesStart();
}

CWalker::~CWalker()
{
    // The pages and the orders are ended in the reverse of the order in which the constructor
    // started them, while the hooks and IMPL are still in place.
    PagesEnd();
    OrdersTearDown();
    IMPL& d = *m_pImpl;
    d.bStop = true;
    // The thread uses IMPL and this, so it must have ended before either goes. Destroying a
    // std::thread that is still joinable would also terminate the process.
    d.watchdog.join();
    // A walk may end in the middle of a disk fault. It is lifted here, since the file-size limit
    // belongs to the process and would otherwise outlast the walker. CheckDiskFault logs, so this
    // has to come before IMPL is deleted.
    if (m_nDiskFaultSteps > 0) {
        m_nDiskFaultSteps = 1;
        CheckDiskFault();
    }
    // Answers the walk held back are let go, so that requests do not stay open on its account.
    if (m_server.Holding())
        m_server.ReleaseAnswers();
    // Each hook set by the constructor holds a pointer to this walker; from here on the former
    // ones take over.
    SetModalFormHook(std::move(d.fnSavedHook));
    SetMessageBoxRecorder(std::move(d.fnSavedBoxes));
    SetSaveDialogRunner(std::move(d.fnSavedSave));
    SetOpenDialogRunner(std::move(d.fnSavedOpen));
    SetColorDialogRunner(std::move(d.fnSavedColor));
    SetFontDialogRunner(std::move(d.fnSavedFont));
    TTimer::SetStepped(false);
    SavesEnd();
    // Last of all, because the calls above still read the saved hooks and may log.
    delete m_pImpl;
}

void CWalker::Log(const std::string& s)
{
    // A line starts with '#', the step number and at least one space, then two spaces for each
    // modal level: "#12 clock" at the top, "#12    clock" at depth 2. CheckCodesKept looks for the
    // "#12 " prefix, so the format must stay in line with it.
    const std::string sLine = "#" + std::to_string(m_iStep) + (m_iModalDepth ? std::string(size_t(m_iModalDepth) * 2, ' ') : " ") + s;
    m_aLog.push_back(sLine);
    if (std::getenv("TELVARO_WALK_TRACE"))
        std::fprintf(stderr, "%s\n", sLine.c_str());
    // Taken only for the copy below. m_aLog itself is used by the GUI thread alone, and the
    // watchdog sees just sLast.
    std::lock_guard<std::mutex> lock(m_pImpl->csLast);
    std::string& last = m_pImpl->sLast;
    last.clear();
    // Rebuilds the text from the latest 30 lines: with 45 lines logged it starts at index 15. The
    // comparison comes before the subtraction because size_t would wrap below zero.
    for (size_t i = m_aLog.size() > 30 ? m_aLog.size() - 30 : 0; i < m_aLog.size(); i++)
        last += m_aLog[i] + "\n";
}

void CWalker::Fail(const std::string& s)
{
    // Only the first finding counts. Checks may go on after calling Fail, and what they report
    // then is often a result of the first, so it is dropped.
    if (m_bFound)
        return;
    // The flag ends the loops in Run, StepsUnderModal and Disconnect, and makes open dialogs be
    // cancelled without more steps under them.
    m_bFound = true;
    m_sFinding = s;
    m_iFoundAt = m_iStep;
    Log("FINDING: " + s);
}

// Until nothing the step started is still on its way: no request unanswered (but those held),
// no feed round to go, no message waiting.
void CWalker::Settle()
{
    // Tells the watchdog that the walk moves. Every taken step and every step under a dialog comes
    // through here.
    m_pImpl->iProgressMs = NowMs();
    // Two limits end the wait: 1.5 s in all, and below 250 ms without any change in the counts.
    // The first stops a step that keeps causing new requests, the second one whose answer never
    // comes.
    const int64_t tEnd = NowMs() + 1500;
    int64_t tChanged = NowMs();
    int nLastReqs = g_nReqCount, nLastRounds = m_server.FeedRoundsToGo();
    for (;;) {
        ProcessMessages();
        const int nReqs = g_nReqCount, nRounds = m_server.FeedRoundsToGo();
        // While the server holds its answers, open requests cannot be finished by waiting, so only
        // the feed rounds count then.
        const bool bWaiting = (nReqs > 0 && !m_server.Holding()) || nRounds > 0;
        if (!bWaiting || NowMs() > tEnd)
            break;
        // Any change in either count restarts the 250 ms, so a slow but steady series of answers
        // is not cut off.
        if (nReqs != nLastReqs || nRounds != nLastRounds) {
            nLastReqs = nReqs;
            nLastRounds = nRounds;
            tChanged = NowMs();
        } else if (NowMs() - tChanged > 250) {
            break; // a request lost, or no feed to take the rounds: nothing more comes
        }
        Sleep(2);
    }
    // Rounds no feed took (the line is down) are not kept for the next connection.
    if (m_server.FeedRoundsToGo() > 0)
        m_server.AllowFeedRounds(-m_server.FeedRoundsToGo());
    // A few more turns after the counts reached zero: handling the last answer may itself have
    // posted messages or started very short timers.
    for (int i = 0; i < 3; i++) {
        Sleep(1);
        ProcessMessages();
    }
}

// Runs one step of a table, chosen by weight or, when m_szKind is set, by name. Both the main
// table and the one for steps under a window come through here.
void CWalker::RunTable(const std::vector<STEP>& table)
{
    int nTotal = 0;
    for (const STEP& s : table)
        nTotal += s.iWeight;
    // Drawn even when the step is given by name, so the generator stands at the same place as in
    // the walk that drew it and the step's own draws come out the same.
    int r = Pick(nTotal);
    // Taken and cleared in one go: the name is for this table only. A step that opens a dialog
    // gets here again from beneath, and must then draw by weight.
    const char* szKind = std::exchange(m_szKind, nullptr);
    for (const STEP& s : table) {
        // Walks down the weights: with "key" 14 and "code" 6, a draw of 17 is not below 14,
        // becomes 3, and 3 is below 6, so "code" runs.
        if (szKind ? std::strcmp(szKind, s.szName) == 0 : r < s.iWeight) {
            m_nAllSteps++;
            // The order checks run with false just before the step and with true from CheckAll
            // after it.
            CheckOrders(false);
            (this->*s.pfn)();
            return;
        }
        r -= s.iWeight;
    }
    // A drawn r is below the total and always meets a step, so only a given name that matches none
    // gets this far.
    if (szKind)
        Fail(std::string("the step table has no step ") + szKind);
}

// Takes steps 1 to nSteps until a finding. pKeep, if given, lists the step numbers to take, and
// pKinds the step names that go with them by position. That lets a long walk be repeated with only
// a few of its steps.
WALKRESULT CWalker::Run(int nSteps, const std::vector<int>* pKeep, const std::vector<std::string>* pKinds)
{
    // The weights are relative; they add up to 116, so "key" comes about 12 times in 100. The
    // names are also what pKinds is matched against. Changing an entry or its place changes what
    // an existing seed does.
    static const std::vector<STEP> kTable = {
        {"key", 14, &CWalker::KeyToPane},
        {"code", 6, &CWalker::TypeCode},
        {"click", 8, &CWalker::ClickPane},
        {"dblclick", 3, &CWalker::DoubleClickPane},
        {"drag", 4, &CWalker::DragOnPane},
        {"wheel", 2, &CWalker::WheelOnPane},
        {"keyup-elsewhere", 2, &CWalker::KeyUpElsewhere},
        {"menu", 10, &CWalker::MainMenuCommand},
        {"context", 7, &CWalker::ContextMenuCommand},
        {"toolbutton", 4, &CWalker::ToolButton},
        {"pane", 4, &CWalker::PaneCommand},
        {"border", 2, &CWalker::BorderDrag},
        {"feed", 10, &CWalker::FeedRounds},
        {"clock", 8, &CWalker::ClockStep},
        {"nametable", 2, &CWalker::NameTableChange},
        {"newday", 1, &CWalker::NewDayTables},
        {"headlines", 2, &CWalker::HeadlineList},
        {"hold", 2, &CWalker::HoldAnswers},
        {"release", 2, &CWalker::ReleaseAnswers},
        {"lose", 1, &CWalker::LoseAnswers},
        {"disconnect", 1, &CWalker::Disconnect},
        {"disk", 1, &CWalker::DiskFault},
        {"damage", 1, &CWalker::DamageFile},
        {"dialog", 4, &CWalker::DialogCommand},
        {"order-form", 3, &CWalker::OrderForm},
        {"place", 4, &CWalker::PlaceTriggered},
        {"quick-order", 3, &CWalker::QuickOrder},
        {"page", 3, &CWalker::PageStep},
        {"saves", 2, &CWalker::SavesCommand},
    };
    m_pImpl->tStart = std::chrono::steady_clock::now();
    // The starting point for CheckAlarmFiles, which compares only after a file differs from what
    // was last seen.
    m_sAlarmsSeen = TakeFile(m_pImpl->sUserNative + "ALARM.SET");
    m_sDealsSeen = TakeFile(m_pImpl->sUserNative + "DEALLIST.SET");
    // Index of the next entry in pKeep and pKinds, moved on only when a step is taken. The numbers
    // in pKeep must rise: with {3, 7} steps 1 and 2 are passed over, 3 matches, then 7 is waited
    // for. A number already passed would never match and would block those after it.
    size_t uKeep = 0;
    for (m_iStep = 1; m_iStep <= nSteps && !m_bFound; m_iStep++) {
        // A shortened walk draws every step the same, from a generator of the step's own,
        // and takes only the steps kept.
        m_rng.seed(m_uSeed * 1000003u + uint32_t(m_iStep));
        m_bTaking = !pKeep || (uKeep < pKeep->size() && (*pKeep)[uKeep] == m_iStep);
        // A step not taken costs nothing and changes nothing; the seeding above makes the later
        // ones independent of it. With seed 2, step 5 draws from 2 * 1000003 + 5 = 2000011 whether
        // or not steps 1 to 4 ran.
        if (!m_bTaking)
            continue;
        // Points into the caller's string, which stays in place during the step; null means a draw
        // by weight.
        m_szKind = pKinds && uKeep < pKinds->size() ? (*pKinds)[uKeep].c_str() : nullptr;
        uKeep++;
        // Boxes and chart codes are recorded per step, so the checks afterwards compare with the
        // state just before this step and not an older one.
        m_aBoxes.clear();
        SnapshotCodes();
        SavesBeforeStep();
        RunTable(kTable);
        // The checks need a state at rest: a chart halfway through a change of instrument would be
        // reported though its answer was still on the way.
        Settle();
        CheckAll();
        // Counted down after CheckAll, so the last step of a fault is still checked as one under
        // the fault. The step that began it counts too: set to 2 in step 10, it is lifted after
        // step 11.
        if (m_nDiskFaultSteps > 0 && --m_nDiskFaultSteps == 0)
            CheckDiskFault();
    }
    WALKRESULT r = Result();
    r.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_pImpl->tStart).count();
    return r;
}

// ---- the user's steps ---------------------------------------------------------------------

namespace {

TMultiViewMain* PageOf(TMFrame& f)
{
    // Read afresh whenever it is needed. A command may replace the page, so a pointer kept over
    // ProcessMessages is only compared, or used after a new look here.
    return TMFrameAccess::m_pPage(f);
}

} // namespace

// Declares pPage and leaves the calling step when there is no page or it has no pane. After it
// m_Panes[0] exists and Pick gets a range above zero. It returns without a value, so it fits void
// methods only.
#define PAGE_OR_RETURN                                                                                                 \
    TMultiViewMain* pPage = PageOf(m_frame);                                                                           \
    if (!pPage || pPage->m_Panes.empty()) {                                                                            \
        Log("(no page)");                                                                                              \
        return;                                                                                                        \
    }

void CWalker::KeyToPane()
{
    PAGE_OR_RETURN
    const KEYDEF& k = g_aPaneKeys[Pick(int(std::size(g_aPaneKeys)))];
    // With no pane active the first one takes the key; the macro above has made sure there is one.
    TMultiViewChild* pPane = pPage->ActivePane() ? pPage->ActivePane() : pPage->m_Panes[0];
    Log(std::string("key ") + k.szName + " to the active pane");
    PressKey(pPane, k.iQtKey, QString::fromUtf8(k.szText), k.mods);
}

void CWalker::TypeCode()
{
    PAGE_OR_RETURN
    // A code of a listed instrument, or one that is not.
    std::string sCode;
    // Without any market the range is still 1, as a draw needs something to draw from; the test
    // below then goes to the invented code.
    const int iMarket = Pick(g_nMarketCount > 0 ? g_nMarketCount : 1);
    if (Chance(80) && iMarket < g_nMarketCount && g_apMarkets[iMarket] && g_apMarkets[iMarket]->m_uStockCount > 0) {
        const int iRow = Pick(int(g_apMarkets[iMarket]->m_uStockCount));
        sCode = CodeOfRow(STKPTR(BYTE(iMarket), 0, WORD(iRow)));
    } else {
        // A number below 1000000 without leading zeros, such as 42, so shorter codes are typed as
        // well.
        sCode = std::to_string(Pick(1000000));
    }
    Log("types \"" + sCode + "\" and Enter to the active pane");
    // The pane each key goes to: what the wizard chose under its steps may have replaced it.
    auto activePane = [this]() -> QWidget* {
        // Looks up the page at every call, and returns null when no page or pane is left; the
        // typing then stops.
        TMultiViewMain* p = PageOf(m_frame);
        TMultiViewChild* pPane = !p ? nullptr : p->ActivePane() ? p->ActivePane() : p->m_Panes.empty() ? nullptr : p->m_Panes[0];
        return pPane ? pPane->Widget() : nullptr;
    };
    // The first key opens the keyboard wizard; what follows goes where the focus went.
    for (char c : sCode) {
        QWidget* pFocus = QApplication::focusWidget();
        // A digit gets its own key code, so '6' is sent as Key_0 + 6. Any other character is sent
        // under Key_A, and its text tells what was typed.
        QKeyEvent press(QEvent::KeyPress, c >= '0' && c <= '9' ? Qt::Key_0 + (c - '0') : Qt::Key_A, Qt::NoModifier, QString(QChar(c)));
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(QChar(c)));
        // Focus in a window other than the main one means the wizard, or whatever opened, now
        // takes the keys. Otherwise they go to the active pane, even if some other control of the
        // main window has the focus.
        QWidget* pTo = pFocus && pFocus->window() != m_frame.Widget()->window() ? pFocus : activePane();
        if (!pTo)
            return;
        QApplication::sendEvent(pTo, &press);
        QApplication::sendEvent(pTo, &release);
        // Pumped after every key, since the first one opens the wizard and the focus has to move
        // there before the next is sent.
        ProcessMessages();
    }
    QWidget* pFocus = QApplication::focusWidget();
    // Enter goes to the focused widget wherever it is, unlike the characters above; only without
    // any focus does the pane get it.
    QWidget* pTo = pFocus ? pFocus : activePane();
    if (!pTo)
        return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(pTo, &press);
    QApplication::sendEvent(pTo, &release);
}

// Clicks a drawn point of a drawn pane. A left click must also leave that pane active, unless it
// changed the page or opened a window.
void CWalker::ClickPane()
{
    PAGE_OR_RETURN
    const int i = Pick(int(pPage->m_Panes.size()));
    TMultiViewChild* pPane = pPage->m_Panes[size_t(i)];
    // A pane may have no width or height; the range is then 1 and the point 0.
    const int x = Pick(std::max(1, pPane->Width())), y = Pick(std::max(1, pPane->Height()));
    const bool bRight = Chance(15);
    Log("click " + std::string(bRight ? "right " : "") + "pane " + std::to_string(i) + " at " + std::to_string(x) + "," +
        std::to_string(y));
    // Kept because the press may destroy the pane. The handle can still be asked about with
    // IsWindow, while the pointer could not be used.
    const HWND hPane = pPane->Handle();
    if (bRight) {
        // Its menu is closed again at once: the commands are taken by their own step.
        MousePress(pPane, QPoint(x, y), Qt::RightButton);
        if (IsWindow(hPane))
            MouseRelease(pPane, QPoint(x, y), Qt::RightButton);
        return;
    }
    ClickAt(pPane, QPoint(x, y));
    // Activation may be finished by posted messages, so they are handled before the check below.
    ProcessMessages();
    // The pane clicked is the active one, unless the click replaced or closed it or opened a
    // window over it.
    if (IsWindow(hPane) && PageOf(m_frame) == pPage && std::count(pPage->m_Panes.begin(), pPage->m_Panes.end(), pPane) &&
        pPage->ActivePane() != pPane && !m_iModalDepth && m_aBoxes.empty() && QApplication::activeModalWidget() == nullptr)
        Fail("a click on pane " + std::to_string(i) + " left another pane active");
}

void CWalker::DoubleClickPane()
{
    PAGE_OR_RETURN
    const int i = Pick(int(pPage->m_Panes.size()));
    TMultiViewChild* pPane = pPage->m_Panes[size_t(i)];
    const int x = Pick(std::max(1, pPane->Width())), y = Pick(std::max(1, pPane->Height()));
    Log("double-click pane " + std::to_string(i) + " at " + std::to_string(x) + "," + std::to_string(y));
    MouseDoubleClick(pPane, QPoint(x, y));
}

void CWalker::DragOnPane()
{
    PAGE_OR_RETURN
    const int i = Pick(int(pPage->m_Panes.size()));
    TMultiViewChild* pPane = pPage->m_Panes[size_t(i)];
    const int w = std::max(1, pPane->Width()), h = std::max(1, pPane->Height());
    // Braces: the draws in their written order whatever the compiler.
    QPoint a {Pick(w), Pick(h)}, b {Pick(w), Pick(h)};
    Log("drag on pane " + std::to_string(i) + " from " + std::to_string(a.x()) + "," + std::to_string(a.y()) + " to " +
        std::to_string(b.x()) + "," + std::to_string(b.y()));
    // Any of the events that follow may close the pane, so the handle is tested before each
    // further use of the pointer.
    const HWND hPane = pPane->Handle();
    MousePress(pPane, a);
    // Three moves on the line from a to b, the last exactly at b. From (10,10) to (40,70) they are
    // (20,30), (30,50) and (40,70).
    for (int s = 1; s <= 3 && IsWindow(hPane); s++)
        MouseMoveTo(pPane, a + (b - a) * s / 3, Qt::LeftButton);
    if (IsWindow(hPane))
        MouseRelease(pPane, b);
}

void CWalker::WheelOnPane()
{
    PAGE_OR_RETURN
    const int i = Pick(int(pPage->m_Panes.size()));
    TMultiViewChild* pPane = pPage->m_Panes[size_t(i)];
    // 120 is one notch of a wheel in Qt and Windows; the sign is the direction.
    const int iDelta = Chance(50) ? 120 : -120;
    Log("wheel " + std::to_string(iDelta) + " on pane " + std::to_string(i));
    WheelAt(pPane, QPoint(pPane->Width() / 2, pPane->Height() / 2), iDelta);
}

// Sends the press of a key to one window and its release to another, as happens when the focus
// moves while the key is held down.
void CWalker::KeyUpElsewhere()
{
    PAGE_OR_RETURN
    const KEYDEF& k = g_aPaneKeys[Pick(int(std::size(g_aPaneKeys)))];
    TMultiViewChild* pPane = pPage->ActivePane() ? pPage->ActivePane() : pPage->m_Panes[0];
    // One more than the number of panes: with three panes a draw of 3 stands for the main window.
    const int j = Pick(int(pPage->m_Panes.size()) + 1);
    Log(std::string("key ") + k.szName + " down on the active pane, up on " +
        (j < int(pPage->m_Panes.size()) ? "pane " + std::to_string(j) : std::string("the main window")));
    // Long runs may leave out the walks of a finding already reported, to find others.
    if (std::getenv("TELVARO_WALK_SKIP_KNOWN") && (k.iQtKey == Qt::Key_PageUp || k.iQtKey == Qt::Key_PageDown)) {
        Log("  left out: a finding already reported");
        return;
    }
    // The key goes down where the focus is; its key-up reaches another window only when the
    // focus went there while the key was held.
    pPane->SetFocus();
    // The focus change is completed before the key goes down, as its handlers may post messages.
    ProcessMessages();
    QKeyEvent press(QEvent::KeyPress, k.iQtKey, k.mods, QString::fromUtf8(k.szText));
    QApplication::sendEvent(pPane->Widget(), &press);
    ProcessMessages();
    // The key may have replaced the page or closed panes, so page and index are both checked
    // again. If the pane drawn is gone, the main window gets the focus instead.
    pPage = PageOf(m_frame);
    if (pPage && j < int(pPage->m_Panes.size()))
        pPage->m_Panes[size_t(j)]->SetFocus();
    else
        m_frame.Widget()->setFocus(Qt::OtherFocusReason);
    ProcessMessages();
    // The release goes where the focus really ended, which may be a window the key opened and not
    // the target drawn above.
    QWidget* pTo = QApplication::focusWidget() ? QApplication::focusWidget() : m_frame.Widget();
    QKeyEvent release(QEvent::KeyRelease, k.iQtKey, k.mods, QString::fromUtf8(k.szText));
    QApplication::sendEvent(pTo, &release);
}

void CWalker::MainMenuCommand()
{
    std::vector<TMenuItem*> aItems;
    // Gathered anew each time, because what is visible and enabled depends on the state of the
    // program. The gathering itself clicks sub-menus open.
    MenuLeaves(TMFrameAccess::MainMenu1(m_frame)->Items(), &aItems);
    if (aItems.empty())
        return;
    TMenuItem* p = aItems[size_t(Pick(int(aItems.size())))];
    std::string sPath = GbkToUtf8(p->Caption());
    // Builds "menu > sub-menu > item" upwards and stops below the root, which has no parent and no
    // caption of use. It is done before the click, as the command may rebuild the menu.
    for (TMenuItem* q = p->Parent(); q && q->Parent(); q = q->Parent())
        sPath = GbkToUtf8(q->Caption()) + " > " + sPath;
    Log("menu " + sPath);
    p->Click();
}

void CWalker::ContextMenuCommand()
{
    PAGE_OR_RETURN
    const int i = Pick(int(pPage->m_Panes.size()));
    TMultiViewChild* pPane = pPage->m_Panes[size_t(i)];
    // The pane's pop-up menus, and those of the forms it holds.
    std::vector<TPopupMenu*> aMenus;
    // Follows components and not child controls, since a pop-up menu is no control and would not
    // be among those. The list works as a stack, so forms nested to any depth are reached.
    std::vector<TComponent*> aTodo {pPane};
    while (!aTodo.empty()) {
        TComponent* c = aTodo.back();
        aTodo.pop_back();
        for (int k = 0; k < c->ComponentCount(); k++) {
            TComponent* p = c->Components(k);
            if (auto* pMenu = dynamic_cast<TPopupMenu*>(p))
                aMenus.push_back(pMenu);
            else
                aTodo.push_back(p);
        }
    }
    if (aMenus.empty()) {
        Log("context menu on pane " + std::to_string(i) + ": none");
        return;
    }
    TPopupMenu* pMenu = aMenus[size_t(Pick(int(aMenus.size())))];
    // The pane is made active first, so a command that acts on the active pane acts on the one
    // drawn.
    pPane->MakeActive();
    ProcessMessages();
    if (!IsWindow(pPane->Handle()))
        return;
    // The menu is never shown here, so its OnPopup is called by hand. It may enable, hide or add
    // items, and has to run before the leaves are gathered.
    if (pMenu->OnPopup)
        pMenu->OnPopup(pMenu);
    std::vector<TMenuItem*> aItems;
    MenuLeaves(pMenu->Items(), &aItems);
    if (aItems.empty()) {
        Log("context menu on pane " + std::to_string(i) + ": nothing enabled");
        return;
    }
    TMenuItem* p = aItems[size_t(Pick(int(aItems.size())))];
    std::string sPath = GbkToUtf8(p->Caption());
    for (TMenuItem* q = p->Parent(); q && q->Parent(); q = q->Parent())
        sPath = GbkToUtf8(q->Caption()) + " > " + sPath;
    Log("context menu on pane " + std::to_string(i) + ": " + sPath);
    p->Click();
}

void CWalker::ToolButton()
{
    TToolBar* pBar = TMFrameAccess::ToolBar1(m_frame);
    std::vector<TToolButton*> a;
    for (int i = 0; i < pBar->ButtonCount(); i++) {
        TToolButton* p = pBar->Buttons(i);
        // Separators and buttons without a handler are left out, so every button drawn does
        // something. LeftOut is given the hint.
        if (p->Visible() && p->Enabled() && p->Style() != tbsSeparator && !LeftOut(p->Hint()) && p->OnClick)
            a.push_back(p);
    }
    if (a.empty())
        return;
    TToolButton* p = a[size_t(Pick(int(a.size())))];
    Log("tool button " + std::to_string(p->Index()) + " \"" + GbkToUtf8(p->Hint()) + "\"");
    p->Click();
}

void CWalker::PaneCommand()
{
    PAGE_OR_RETURN
    static const struct {
        UINT uMsg;
        const char* szName;
    } kCommands[] = {
        {UM_PANE_SPLIT_H, "split below"}, {UM_PANE_SPLIT_V, "split right"}, {UM_PANE_CLOSE, "close"},
        {UM_PANE_ZOOM, "zoom"},           {UM_PANE_RESTORE, "restore"},      {UM_PANE_BACK, "back"},
        {UM_PANE_SHOW_BOARD, "board"},    {UM_PANE_SHOW_TREND, "trend"},     {UM_PANE_SHOW_KLINE, "K-line"},
        {UM_PANE_SHOW_TICK, "ticks"},     {UM_PANE_SHOW_NEWS, "news"},
    };
    const auto& c = kCommands[Pick(int(std::size(kCommands)))];
    const int i = Pick(int(pPage->m_Panes.size()));
    TMultiViewChild* pPane = pPage->m_Panes[size_t(i)];
    // Splitting stops at six panes, or a long walk would fill the page with ever smaller ones. The
    // draws are already made at this point.
    if (c.uMsg == UM_PANE_SPLIT_H || c.uMsg == UM_PANE_SPLIT_V) {
        if (pPage->m_Panes.size() >= 6) {
            Log(std::string("pane ") + c.szName + ": six panes already");
            return;
        }
    }
    Log(std::string("pane ") + std::to_string(i) + " " + c.szName);
    // Posted to the page with the pane in LPARAM; the page handles it in the ProcessMessages
    // below.
    PostMessage(pPage->Handle(), c.uMsg, 0, reinterpret_cast<LPARAM>(pPane));
    ProcessMessages();
    TMultiViewMain* pNow = PageOf(m_frame);
    // The pointers are compared before pPage is used: if the frame now has another page, the old
    // one may be gone.
    if (pNow == pPage && !pPage->m_Panes.empty() && pPage->ActivePane() &&
        !std::count(pPage->m_Panes.begin(), pPage->m_Panes.end(), pPage->ActivePane()))
        Fail(std::string("after the pane command ") + c.szName + " the active pane is not one of the page's");
}

void CWalker::BorderDrag()
{
    PAGE_OR_RETURN
    if (pPage->m_Panes.size() < 2) {
        Log("border drag: one pane");
        return;
    }
    // A press just beside a pane's edge, in the page, dragged.
    const int i = Pick(int(pPage->m_Panes.size()));
    TMultiViewChild* pPane = pPage->m_Panes[size_t(i)];
    const bool bRight = Chance(50);
    // One pixel outside the pane, in the page's coordinates, at the middle of the edge. For a pane
    // of 400 by 300 at the origin that is (401,150) on the right or (200,301) below.
    QPoint pt = pPane->Widget()->mapTo(pPage->Widget(), bRight ? QPoint(pPane->Width() + 1, pPane->Height() / 2)
                                                                 : QPoint(pPane->Width() / 2, pPane->Height() + 1));
    // From -150 to 149, so the border moves either way and may be pushed past a small neighbour.
    const int d = Pick(300) - 150;
    Log("drag the " + std::string(bRight ? "right" : "lower") + " border of pane " + std::to_string(i) + " by " + std::to_string(d));
    MousePress(pPage, pt);
    MouseMoveTo(pPage, pt + (bRight ? QPoint(d, 0) : QPoint(0, d)), Qt::LeftButton);
    MouseRelease(pPage, pt + (bRight ? QPoint(d, 0) : QPoint(0, d)));
}

// ---- the server's, the clock's and the disk's steps ---------------------------------------

void CWalker::FeedRounds()
{
    // Mostly a single round, else 2 to 9 at once. The rounds are only allowed here; Settle waits
    // until the feed has taken them.
    const int n = Chance(70) ? 1 : 2 + Pick(8);
    Log("feed " + std::to_string(n) + " round(s)");
    m_server.AllowFeedRounds(n);
}

void CWalker::ClockStep()
{
    // 1000 stands twice, which gives it two chances in seven.
    static const unsigned kSteps[] = {100, 500, 1000, 1000, 3000, 10000, 60000};
    const unsigned u = kSteps[Pick(int(std::size(kSteps)))];
    Log("clock +" + std::to_string(u) + " ms");
    // A minute in seconds, each with the messages its timers posted.
    for (unsigned at = 0; at < u; at += 1000) {
        // At most one second at a time: 3000 makes three calls, 100 makes one of 100. A single
        // jump of a minute would not let the program handle what one second posted before the next
        // began.
        TTimer::StepTimers(std::min(1000u, u - at));
        ProcessMessages();
    }
}

namespace {

// The file the server reads for a market. The root must end with its separator, as "data/" is
// appended directly; iMarket must be a valid index.
std::string ServerNameTable(const std::string& sRoot, int iMarket)
{
    const MarketInfo& info = g_apMarkets[iMarket]->m_sInfo;
    return sRoot + "data/" + info.m_szCode + "/nametbl." + info.m_szExt;
}

} // namespace

// Rewrites a market's name table on the server by removing, adding or exchanging a row, then has
// the client ask for it. Rows move under the open charts, and CheckCodesKept makes sure each still
// shows its instrument.
void CWalker::NameTableChange()
{
    if (g_nMarketCount <= 0)
        return;
    const int m = Pick(g_nMarketCount);
    const std::string sPath = ServerNameTable(m_sServerRoot, m);
    std::string s = TakeFile(sPath);
    // Whole rows only.
    const size_t n = s.size() / sizeof(NameTableRow);
    const int iOp = Pick(3);
    // A row from 1 to n-1, so row 0 is never the one drawn: with n = 5, Pick(4) gives 0 to 3 and r
    // is 1 to 4. The max keeps the unsigned subtraction from wrapping when the table is empty.
    const size_t r = 1 + size_t(Pick(int(std::max<size_t>(n, 2) - 1)));
    std::string sWhat;
    if (n < 3) {
        Log("name table of market " + std::to_string(m) + ": too short");
        return;
    }
    if (iOp == 0) {
        NameTableRow row;
        std::memcpy(&row, s.data() + r * sizeof row, sizeof row);
        sWhat = "delists " + std::string(row.m_szCode, strnlen(row.m_szCode, sizeof row.m_szCode));
        s.erase(r * sizeof row, sizeof row);
    } else if (iOp == 1) {
        NameTableRow row;
        std::memcpy(&row, s.data() + r * sizeof row, sizeof row);
        // A code no row of the table has.
        char sz[16];
        for (bool bTaken = true; bTaken;) {
            // The last digit of the market, an 8 and four drawn digits: market 1 and 42 give
            // "180042". It is drawn again until no row of the table has it.
            std::snprintf(sz, sizeof sz, "%d8%04d", m % 10, Pick(10000));
            bTaken = false;
            for (size_t k = 0; k < n && !bTaken; k++)
                bTaken = std::strncmp(s.data() + k * sizeof row + offsetof(NameTableRow, m_szCode), sz, sizeof row.m_szCode) == 0;
        }
        // The new row is a copy of row r with another code. The field is cleared first, as the
        // copy brings no terminator and the rest of the old code would stay behind a shorter one.
        std::memset(row.m_szCode, 0, sizeof row.m_szCode);
        std::memcpy(row.m_szCode, sz, std::min(sizeof row.m_szCode, std::strlen(sz)));
        sWhat = "lists " + std::string(sz) + " at row " + std::to_string(r);
        // Inserted before row r, so that row and all after it move down by one.
        s.insert(r * sizeof row, reinterpret_cast<const char*>(&row), sizeof row);
    } else {
        // The neighbour below, or the one above when r is the last row: with n = 5 and r = 4 the
        // rows exchanged are 4 and 3.
        const size_t r2 = r + 1 < n ? r + 1 : r - 1;
        std::string a = s.substr(r * sizeof(NameTableRow), sizeof(NameTableRow));
        std::string b = s.substr(r2 * sizeof(NameTableRow), sizeof(NameTableRow));
        s.replace(r * sizeof(NameTableRow), sizeof(NameTableRow), b);
        s.replace(r2 * sizeof(NameTableRow), sizeof(NameTableRow), a);
        sWhat = "exchanges rows " + std::to_string(r) + " and " + std::to_string(r2);
    }
    // CheckCodesKept recognises this step by the words "name table of market" at work in its first
    // log line; with other words here that check would no longer run.
    Log("name table of market " + std::to_string(m) + " " + sWhat + ", asked again");
    // Written before the request goes out, so the answer comes from the new table.
    PutFile(sPath, s);
    if (g_pNormalClnt && !m_bTablesForTheDay)
        g_pNormalClnt->RequestNameTable(m);
}

void CWalker::HeadlineList()
{
    // From no headline up to all DEMO_NEWS_COUNT of them, both ends included.
    const uint32_t n = uint32_t(Pick(DEMO_NEWS_COUNT + 1));
    Log("headline list of " + std::to_string(n) + " items from now on");
    m_server.SetListedNews(n);
    // In the other half the client is left with its old list, and the new length shows only when
    // something asks for it.
    if (g_pNormalClnt && Chance(50)) {
        Log("  and asked for");
        g_pNormalClnt->RequestNewsList(0, 0);
    }
}

void CWalker::HoldAnswers()
{
    Log("server holds its answers");
    // Until the answers are released or lost, Settle no longer waits for open requests, and the
    // steps that follow run with them unanswered.
    m_server.HoldAnswers();
}

void CWalker::ReleaseAnswers()
{
    Log("server releases its " + std::to_string(m_server.HeldCount()) + " held answer(s)");
    m_server.ReleaseAnswers();
}

void CWalker::LoseAnswers()
{
    Log("server loses its " + std::to_string(m_server.HeldCount()) + " held answer(s)");
    // Requests whose answers are lost may stay counted as open; Settle then stops waiting after
    // 250 ms without a change.
    m_server.LoseAnswers();
}

void CWalker::Disconnect()
{
    Log("the line drops; the clock runs on for the silent reconnection");
    m_server.DropConnections();
    // The loss of the line is handled fully before the clock moves on.
    Settle();
    // Fifteen seconds of program time, one at a time, each settled so that a connection attempt
    // started by a timer can be answered before the next second.
    for (int i = 0; i < 15 && !m_bFound; i++) {
        TTimer::StepTimers(1000);
        Settle();
    }
}

void CWalker::DiskFault()
{
    IMPL& d = *m_pImpl;
    // One fault at a time: a second would overwrite the saved limit and the file contents recorded
    // for the first.
    if (m_nDiskFaultSteps > 0)
        return;
    m_iDiskFault = Chance(50) ? 1 : 2;
    // Two to seven steps, this one included.
    m_nDiskFaultSteps = 2 + Pick(6);
    Log(std::string("the user folder turns ") + (m_iDiskFault == 1 ? "read-only" : "full") + " for " +
        std::to_string(m_nDiskFaultSteps) + " steps");
    // The contents are recorded while the files can still be trusted to be as the last step left
    // them; CheckAll measures every step of the fault against them.
    m_aFilesBeforeFault.clear();
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(d.sUserNative, ec))
        if (e.is_regular_file())
            m_aFilesBeforeFault.emplace_back(e.path().string(), TakeFile(e.path().string()));
    if (m_iDiskFault == 1) {
        d.readOnly.emplace(d.sUserNative);
        if (!d.readOnly->IsSet())
            Fail("cannot give up the right to pass file modes");
    } else {
        // A full disk is imitated by a limit on file size: no write may take a file past 8 bytes.
        // The limit holds for the whole process, not just for this folder.
        getrlimit(RLIMIT_FSIZE, &d.savedLimit);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, the
        // write fails with an error the program has to deal with.
        d.pfnSavedXfsz = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = d.savedLimit;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without special rights.
        limit.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

void CWalker::CheckDiskFault()
{
    IMPL& d = *m_pImpl;
    // No fault is on, so there is nothing to lift, and the saved limit may never have been filled.
    if (m_iDiskFault == 0)
        return;
    if (m_iDiskFault == 1) {
        // Destroying the object ends the read-only state of the folder.
        d.readOnly.reset();
    } else {
        setrlimit(RLIMIT_FSIZE, &d.savedLimit);
        signal(SIGXFSZ, d.pfnSavedXfsz);
    }
    Log(std::string("the user folder is ") + (m_iDiskFault == 1 ? "writable" : "no longer full") + " again");
    m_iDiskFault = 0;
}

void CWalker::DamageFile()
{
    IMPL& d = *m_pImpl;
    // Not during a fault: the damage could not be written as meant, and the contents recorded at
    // the start of the fault would no longer be the ones to compare with.
    if (m_nDiskFaultSteps > 0)
        return;
    std::vector<std::string> aFiles;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(d.sUserNative, ec))
        if (e.is_regular_file())
            aFiles.push_back(e.path().string());
    // A directory is listed in no fixed order, so the names are sorted before the draw; the same
    // seed then damages the same file.
    std::sort(aFiles.begin(), aFiles.end());
    if (aFiles.empty())
        return;
    const std::string& sFile = aFiles[size_t(Pick(int(aFiles.size())))];
    std::string s = TakeFile(sFile);
    const size_t nBefore = s.size();
    const int iHow = Pick(3);
    if (iHow == 0 && !s.empty())
        s.resize(size_t(Pick(int(s.size()))));
    else if (iHow == 1 && !s.empty())
        for (int k = 0; k < 8; k++)
            s[size_t(Pick(int(s.size())))] = char(Next());
    else {
        // Appends 1 to 300 copies of one drawn byte. An empty file comes here whichever way was
        // drawn, as it has nothing to cut or change.
        const size_t n = size_t(1 + Pick(300));
        s += std::string(n, char(Next()));
    }
    Log("user file " + fs::path(sFile).filename().string() + " damaged (" + (iHow == 0 ? "cut" : iHow == 1 ? "bytes changed" : "grown") +
        ")");
    PutFile(sFile, s);
    SavesDamaged(sFile, s, nBefore);
    m_aSizesBeforeDamage.emplace(sFile, nBefore); // the first damage's
    // Without this, CheckAll would see a file cut to nothing here and report the program for
    // emptying it.
    for (auto& [sPath, uSize] : d.aSizes)
        if (sPath == sFile)
            uSize = s.size(); // the walk's own damage
    // The damage is noted as already seen, so CheckAlarmFiles does not take it for a save by the
    // program and compare it with the alarms in memory.
    if (sFile.find("ALARM") != std::string::npos || sFile.find("DEALLIST") != std::string::npos) {
        m_sAlarmsSeen = TakeFile(d.sUserNative + "ALARM.SET");
        m_sDealsSeen = TakeFile(d.sUserNative + "DEALLIST.SET");
        if (g_pAlarm && Chance(50)) {
            Log("  and the alarms read again");
            g_pAlarm->Load();
        }
    }
}

// ---- modal forms and boxes ----------------------------------------------------------------

void CWalker::OnModalForm(TForm& form)
{
    // The page steps may claim a form of their own; the general walk then leaves it alone.
    if (PagesOnModalForm(form))
        return;
    TForm* pForm = &form;
    // Kept as a number so that later calls can ask whether the window exists before they touch the
    // form pointer.
    const uintptr_t hForm = reinterpret_cast<uintptr_t>(form.Handle());
    Log("dialog " + GbkToUtf8(form.Caption()) + " opens");
    // WalkDialog compares this number at each call. A timer left over from an earlier showing
    // finds another one and stops, instead of answering the new showing a second time.
    const unsigned uShowing = Showing(hForm, true);
    // How many boxes were open already when the form came up. Only boxes beyond that number lie
    // over it.
    m_aBoxesUnder[hForm] = m_nBoxesOpen;
    NoteFigureOpen(form);
    // The form is not yet in its modal loop while the hook runs. The timer fires once that loop
    // turns, and the walk of the dialog starts there.
    QTimer::singleShot(0, &m_pImpl->timerOwner, [this, pForm, hForm, uShowing] { WalkDialog(pForm, hForm, 0, uShowing); });
}

void CWalker::QuitKeyUnderModal(TForm* pForm)
{
    if (!pForm) {
        // A message box is no window of the program's: its keys never reach the filter.
        Log("quit key (Alt+F4) to the open box, which takes it");
        return;
    }
    Log("quit key (Alt+F4) under the open window");
    // Only the boxes from this index on belong to the key; earlier ones of the same step are not
    // held against it.
    const size_t nBoxes = m_aBoxes.size();
    TMultiViewMain* pPage = PageOf(m_frame);
    // A key message as Windows sends it for Alt+F4: VK_F1 + 3 is VK_F4, and bit 29 of the LPARAM
    // says that Alt is down.
    MSG msg {pForm->Handle(), WM_SYSKEYDOWN, VK_F1 + 3 /* F4 */, LPARAM(1) << 29, 0, {}};
    // Given straight to the application's message filter, the place where a shortcut is caught
    // before the focused window gets the key.
    if (Application && Application->OnMessage) {
        bool bHandled = false;
        Application->OnMessage(msg, bHandled);
    }
    // The filter may only post its command, so the queue is emptied before looking for
    // consequences.
    ProcessMessages();
    for (size_t i = nBoxes; i < m_aBoxes.size(); i++)
        if (m_aBoxes[i].find("退出") != std::string::npos)
            Fail("the quit key under an open window asked to quit: " + m_aBoxes[i]);
    if (!m_frame.Visible() || TMFrameAccess::m_bExiting(m_frame) || PageOf(m_frame) != pPage)
        Fail("the quit key under an open window closed the main window or its page");
}

void CWalker::StepsUnderModal(const char* szWhat, TForm* pForm)
{
    // The view the window was opened over stays while it is open.
    TMultiViewMain* pPage = PageOf(m_frame);
    // Pane and handle are both kept: the handle tells whether the view was freed, the pointer
    // whether it is still one of the page's panes.
    TMultiViewChild* pActive = pPage ? pPage->ActivePane() : nullptr;
    const HWND hActive = pActive ? pActive->Handle() : nullptr;
    // Null for a message box and a desktop dialog, which are no forms of the program.
    const HWND hForm = pForm ? pForm->Handle() : nullptr;
    // Server and clock steps only. A user cannot reach the main window while a modal one is open,
    // but answers and timers go on arriving.
    static const std::vector<STEP> kUnder = {
        {"feed", 10, &CWalker::FeedRounds},  {"clock", 8, &CWalker::ClockStep},     {"nametable", 2, &CWalker::NameTableChange},
        {"newday", 1, &CWalker::NewDayTables}, {"headlines", 2, &CWalker::HeadlineList}, {"hold", 2, &CWalker::HoldAnswers},
        {"release", 2, &CWalker::ReleaseAnswers}, {"lose", 1, &CWalker::LoseAnswers},
    };
    // None to three steps.
    const int n = Pick(4);
    for (int k = 0; k < n && !m_bFound; k++) {
        // An earlier step may have closed the window. IsWindow comes first, as the form may only
        // be used while it exists.
        if (hForm && (!IsWindow(hForm) || !pForm->Modal()))
            return;
        // Of ten draws, 0 and 1 press the quit key, 2 to 5 put something into the form, and the
        // rest go to the table. Without a form 2 to 5 go to the table as well.
        const int iKind = Pick(10);
        if (iKind < 2) {
            QuitKeyUnderModal(pForm);
        } else if (iKind < 6 && pForm) {
            DialogInput(*pForm);
        } else {
            RunTable(kUnder);
        }
        Settle();
        // Checked after each step, so the finding names the step that did it. Freed and replaced
        // are told apart: a pane can be taken off the page with its window still there.
        if (hActive && !IsWindow(hActive))
            Fail(std::string("the view under the open ") + szWhat + " was freed");
        else if (hActive && PageOf(m_frame) == pPage && pPage &&
                 !std::count(pPage->m_Panes.begin(), pPage->m_Panes.end(), pActive))
            Fail(std::string("the view under the open ") + szWhat + " was replaced");
    }
}

void CWalker::DialogInput(TForm& form)
{
    std::vector<TControl*> a;
    Collect(&form, &a);
    std::vector<TControl*> aInput;
    // Windowed controls that can take input. Buttons are kept out, since pressing one is an answer
    // and belongs to WalkDialog.
    for (TControl* p : a)
        if (p->Enabled() && !dynamic_cast<TButton*>(p) && dynamic_cast<TWinControl*>(p))
            aInput.push_back(p);
    if (aInput.empty())
        return;
    TControl* p = aInput[size_t(Pick(int(aInput.size())))];
    // Typing and keys have one chance in four each, a click has two.
    const int iHow = Pick(4);
    const std::string sName = typeid(*p).name();
    if (iHow == 0) {
        const char* sz = g_aszTyped[Pick(int(std::size(g_aszTyped)))];
        Log("  types \"" + std::string(sz) + "\" into " + sName);
        // Ctrl+A and Delete clear the field first, so the value typed is the whole content; the
        // empty entry of the table leaves the field empty.
        PressKey(p, Qt::Key_A, "", Qt::ControlModifier);
        PressKey(p, Qt::Key_Delete);
        TypeText(p, QString::fromUtf8(sz));
    } else if (iHow == 1) {
        static const KEYDEF kKeys[] = {{Qt::Key_Up, "", Qt::NoModifier, "Up"},     {Qt::Key_Down, "", Qt::NoModifier, "Down"},
                                       {Qt::Key_Space, " ", Qt::NoModifier, "Space"}, {Qt::Key_Delete, "", Qt::NoModifier, "Del"},
                                       {Qt::Key_Tab, "\t", Qt::NoModifier, "Tab"},    {Qt::Key_Home, "", Qt::NoModifier, "Home"}};
        const KEYDEF& k = kKeys[Pick(int(std::size(kKeys)))];
        Log(std::string("  key ") + k.szName + " to " + sName);
        PressKey(p, k.iQtKey, QString::fromUtf8(k.szText), k.mods);
    } else {
        const int x = Pick(std::max(1, p->Width())), y = Pick(std::max(1, p->Height()));
        Log("  click " + sName + " at " + std::to_string(x) + "," + std::to_string(y));
        ClickAt(p, QPoint(x, y));
    }
}

// Answers an open dialog, one try per call, and queues itself for the next. iTry counts the
// answers given; uForm and uShowing say which showing the chain belongs to. The chain ends by
// itself at the first call that finds the dialog closed.
void CWalker::WalkDialog(TForm* pForm, uintptr_t uForm, int iTry, unsigned uShowing)
{
    const HWND hForm = reinterpret_cast<HWND>(uForm);
    // The order matters: the handle is tested before pForm is used, because the form may have been
    // deleted since the timer was set.
    if (!IsWindow(hForm) || !pForm->Modal() || Showing(uForm, false) != uShowing)
        return;
    const auto itUnder = m_aBoxesUnder.find(uForm);
    // A dialog opened while one box was up has 1 recorded and waits only when two or more are
    // open. The wait passes iTry on unchanged, so it uses up no try.
    if (m_nBoxesOpen > (itUnder != m_aBoxesUnder.end() ? itUnder->second : 0)) {
        // A box over it: its buttons are out of reach until the box is answered. A dialog a
        // step under a box opened is over that box.
        QTimer::singleShot(10, &m_pImpl->timerOwner, [this, pForm, uForm, iTry, uShowing] { WalkDialog(pForm, uForm, iTry, uShowing); });
        return;
    }
    // The dialog is busy with work of its own; it is asked again in 10 ms, likewise without using
    // up a try.
    if (DialogAtWork(*pForm)) {
        QTimer::singleShot(10, &m_pImpl->timerOwner, [this, pForm, uForm, iTry, uShowing] { WalkDialog(pForm, uForm, iTry, uShowing); });
        return;
    }
    // Tries 0 to 5 have been made by now and the last of them always used the close box, so a
    // dialog still open ignores even that. The result is set once more so that its modal loop can
    // end and the walk can report.
    if (iTry >= 6) {
        Fail("the dialog " + GbkToUtf8(pForm->Caption()) + " does not close, not even with its close box");
        pForm->SetModalResult(mrCancel);
        return;
    }
    // Stays raised while a button is pressed below, so a dialog opened by that button counts as
    // one level deeper.
    m_iModalDepth++;
    m_pImpl->iProgressMs = NowMs();
    const std::string sCaption = GbkToUtf8(pForm->Caption());
    // Steps run under a dialog only before its first answer and no deeper than three levels, which
    // keeps dialogs opened from dialogs from going on without end.
    if (iTry == 0 && m_iModalDepth <= 3 && !m_bFound)
        StepsUnderModal("dialog", pForm);
    // Answered: OK, Cancel, another of its buttons, Esc or Enter; a dialog that stays open
    // (it refused what was typed, say) is answered again when its loop has turned, at last
    // cancelled as a user would.
    if (IsWindow(hForm) && pForm->Modal()) {
        // These three look at the dialog before it is answered, while its fields can still be
        // read.
        ReachChange(*pForm);
        NoteDialogAnswer(*pForm);
        SavesDialogAnswer(*pForm);
        std::vector<TControl*> a;
        // Gathered after the steps above, which may have shown, hidden or enabled controls.
        Collect(pForm, &a);
        TControl* pOk = nullptr;
        TControl* pCancel = nullptr;
        std::vector<TControl*> aOther;
        for (TControl* p : a) {
            auto* pButton = dynamic_cast<TButton*>(p);
            if (!pButton || !p->Enabled())
                continue;
            const std::string s = GbkToUtf8(p->Caption());
            // Known by modal result or by caption. The first that fits is kept, and further ones
            // are not added to the others.
            if (pButton->ModalResult() == mrOk || s.find("确") != std::string::npos || s.find("OK") != std::string::npos)
                pOk = pOk ? pOk : p;
            else if (pButton->ModalResult() == mrCancel || s.find("取") != std::string::npos || s.find("关闭") != std::string::npos)
                pCancel = pCancel ? pCancel : p;
            else if (!LeftOut(p->Caption()))
                aOther.push_back(p);
        }
        // From the fourth try, after a finding, or too deep, the value 99 passes over the random
        // answers and goes to Cancel or the close box.
        const int r = iTry >= 3 || m_bFound || m_iModalDepth > 3 ? 99 : Pick(100);
        // A branch whose button is missing falls through to the next: a draw of 30 without an OK
        // button presses another button, and without any of those sends Esc, as 30 is below 70.
        if (r < 45 && pOk) {
            Log("  OK in " + sCaption);
            PressDialogButton(*pForm, pOk);
        } else if (r < 60 && !aOther.empty()) {
            TControl* p = aOther[size_t(Pick(int(aOther.size())))];
            Log("  button \"" + GbkToUtf8(p->Caption()) + "\" in " + sCaption);
            // The button is announced before it is pressed, since the press may close the form and
            // what it showed would be gone.
            SavesButton(GbkToUtf8(p->Caption()));
            BlockDeletePressed(*pForm, GbkToUtf8(p->Caption()));
            PressDialogButton(*pForm, p);
        } else if (r < 70) {
            Log("  Esc in " + sCaption);
            PressKey(pForm, Qt::Key_Escape, "\x1b");
        } else if (r < 78) {
            Log("  Enter in " + sCaption);
            // Sent to the form and not to a button, so the form decides what Enter does.
            PressKey(pForm, Qt::Key_Return, "\r");
        } else if (pCancel && iTry < 5) {
            Log("  Cancel in " + sCaption);
            PressDialogButton(*pForm, pCancel);
        } else {
            Log("  closed with its close box: " + sCaption);
            pForm->SetModalResult(mrCancel);
        }
    }
    m_iModalDepth--;
    // Queued even if the dialog has just closed; the test at the top of the next call notices. As
    // a timer it runs after the dialog's loop has had its turn to act on the answer.
    QTimer::singleShot(0, &m_pImpl->timerOwner,
                       [this, pForm, uForm, iTry, uShowing] { WalkDialog(pForm, uForm, iTry + 1, uShowing); });
}

void CWalker::StepsUnderDesktopDialog()
{
    // The depth is raised around the steps, so that dialogs opened beneath count from there and
    // the nesting stays bounded.
    if (m_iModalDepth < 3 && !m_bFound) {
        m_iModalDepth++;
        StepsUnderModal("file dialog", nullptr);
        m_iModalDepth--;
    }
}

// Answers a message box with the button id the program gets back. The steps run inside this call,
// so for the program the box is open all that time.
int CWalker::OnBox(const std::string& sText, const std::string& sCaption, unsigned uType)
{
    const std::string s = sCaption + ": " + sText; // UTF-8 as recorded
    // Recorded before the steps, as QuitKeyUnderModal and the check in ClickPane look at the boxes
    // of the current step.
    m_aBoxes.push_back(s);
    Log("box " + s);
    if (m_iModalDepth < 3 && !m_bFound) {
        m_iModalDepth++;
        // Dialogs that were open before the box see the higher count in WalkDialog and wait until
        // it is answered.
        m_nBoxesOpen++;
        StepsUnderModal("message box", nullptr);
        m_nBoxesOpen--;
        m_iModalDepth--;
    }
    // The low four bits hold the set of buttons, the higher ones icon and default button: MB_YESNO
    // with a question icon is 0x24, and 0x24 & 0xF is 4, MB_YESNO. The answer is always a button
    // that such a box has.
    switch (uType & 0xF) {
    case MB_OKCANCEL: return Chance(50) ? IDOK : IDCANCEL;
    case MB_YESNO: return Chance(50) ? IDYES : IDNO;
    case MB_YESNOCANCEL: {
        const int r = Pick(3);
        return r == 0 ? IDYES : r == 1 ? IDNO : IDCANCEL;
    }
    default: return IDOK;
    }
}

// ---- invariants ---------------------------------------------------------------------------

void CWalker::CheckAll()
{
    // Something was already found during the step; the state after it may be broken in ways that
    // follow from that.
    if (m_bFound)
        return;
    CheckPanes();
    CheckCharts();
    CheckCodesKept();
    CheckSaves();
    ReachAfterStep();
    CheckOrders(true);
    if (m_nDiskFaultSteps > 0) {
        // While the folder is read-only or full no user file is cut or emptied.
        for (const auto& [sPath, sBefore] : m_aFilesBeforeFault) {
            // A file that is gone is passed over here; only files cut short are looked for.
            if (!Exists(sPath))
                continue;
            const std::string s = TakeFile(sPath);
            // A file the walk damaged may be saved back whole, as short as it was before.
            const auto itDamaged = m_aSizesBeforeDamage.find(sPath);
            // Say the walk had grown a file from 200 to 350 bytes before the fault began. The
            // program may save its 200 good bytes back, so the least allowed is min(350, 200) =
            // 200, and only a shorter file is a finding.
            const size_t uLeast =
                itDamaged == m_aSizesBeforeDamage.end() ? sBefore.size() : std::min(sBefore.size(), itDamaged->second);
            if (s.size() < uLeast && s != sBefore)
                Fail("user file " + fs::path(sPath).filename().string() + " was cut from " + std::to_string(sBefore.size()) +
                     " to " + std::to_string(s.size()) + " bytes while the folder was " +
                     (m_iDiskFault == 1 ? "read-only" : "full"));
        }
    } else {
        // Only without a fault: during one a save may fail, and file and memory then rightly
        // differ.
        CheckAlarmFiles();
    }
    // No user file that held something is ever left empty.
    IMPL& d = *m_pImpl;
    std::error_code ec;
    std::vector<std::pair<std::string, uintmax_t>> aSizes;
    for (const auto& e : fs::recursive_directory_iterator(d.sUserNative, ec))
        if (e.is_regular_file(ec))
            aSizes.emplace_back(e.path().string(), e.file_size(ec));
    // Sorted for the binary search below, which the next step makes in this list.
    std::sort(aSizes.begin(), aSizes.end());
    for (const auto& [sPath, uSize] : aSizes) {
        // A pair with size 0 sorts before every other pair of the same path, so the search lands
        // on that path's entry if there is one, and on a different path otherwise.
        auto it = std::lower_bound(d.aSizes.begin(), d.aSizes.end(), std::make_pair(sPath, uintmax_t(0)));
        if (uSize == 0 && it != d.aSizes.end() && it->first == sPath && it->second > 0 &&
            fs::path(sPath).filename() != "walk.txt") // the walk's own exports may be empty
            Fail("user file " + fs::path(sPath).filename().string() + " of " + std::to_string(it->second) + " bytes was left empty");
    }
    // Becomes the record for the next step. A file that is new, or was empty before, is therefore
    // not reported.
    d.aSizes = std::move(aSizes);
    CheckDialogsAndPanes();
    CheckPageOpened();
}

void CWalker::CheckPanes()
{
    TMultiViewMain* pPage = PageOf(m_frame);
    if (!m_frame.Visible())
        Fail("the main window is gone");
    // There may be no page, and then nothing further to check.
    if (!pPage)
        return;
    for (TMultiViewChild* p : pPage->m_Panes)
        if (!IsWindow(p->Handle()))
            Fail("a pane of the page is no longer a window");
    if (pPage->ActivePane() && !std::count(pPage->m_Panes.begin(), pPage->m_Panes.end(), pPage->ActivePane()))
        Fail("the active pane is not one of the page's panes");
    // The tools are those of the active pane's kind.
    const TMultiViewChild* pActive = pPage->ActivePane();
    // Without an active pane the type is VIEW_NONE, which matches none of the kinds below, so all
    // four tools must be hidden.
    const int t = pActive ? pActive->m_Attr.m_nType : int(VIEW_NONE);
    // Each row pairs what is shown with what the type asks for, and a difference either way is a
    // finding. For VIEW_TECH the drawing tools, the K-line menu and the information button must
    // show and the block menu must not.
    const struct {
        const char* szTool;
        bool bShown, bWanted;
    } aTools[] = {
        {"the drawing-tool button", TMFrameAccess::LineBtn(m_frame)->Visible(), t == VIEW_TECH},
        {"the K-line menu", TMFrameAccess::MenuItem117(m_frame)->Visible(), t == VIEW_TECH},
        {"the block menu", TMFrameAccess::N2(m_frame)->Visible(), t == VIEW_REPORT},
        {"the information button", TMFrameAccess::ToolButton22(m_frame)->Visible(), t == VIEW_REND || t == VIEW_TECH},
    };
    for (const auto& x : aTools)
        if (x.bShown != x.bWanted)
            Fail(std::string(x.szTool) + (x.bShown ? " shows" : " is hidden") + " while the active pane is of type " +
                 std::to_string(t));
}

// Compares each chart with the data agents it holds handles to. The agent must exist, be in use
// and hold the same instrument as the chart, or the chart would draw another's data.
void CWalker::CheckCharts()
{
    TMultiViewMain* pPage = PageOf(m_frame);
    if (!pPage)
        return;
    for (size_t i = 0; i < pPage->m_Panes.size(); i++) {
        auto* pView = dynamic_cast<TDrawView*>(pPage->m_Panes[i]);
        if (!pView)
            continue;
        const STKPTR s = pView->Stock();
        const std::string sCode = CodeOfRow(s);
        struct AGENT {
            const char* szName;
            int iHandle;
        } aAgents[] = {{"tick", pView->m_nTickAgent}, {"trend", pView->m_nTrendAgent}, {"bar", -1}};
        // Only a K-line chart has a bar agent; for other charts the entry keeps -1. A negative
        // handle means no agent and is passed over below.
        auto* pTech = dynamic_cast<TTechForm*>(pView);
        if (pTech)
            aAgents[2].iHandle = pTech->m_hAgent;
        for (const AGENT& a : aAgents) {
            if (a.iHandle < 0)
                continue;
            const CDataAgent* pAgent = AgentOf(a.iHandle);
            if (!pAgent) {
                Fail("chart in pane " + std::to_string(i) + " holds a " + a.szName + " agent handle out of range");
                continue;
            }
            // The slot exists but has been given up, so it could be handed to another chart at any
            // time.
            if (!pAgent->IsInUse()) {
                Fail("chart in pane " + std::to_string(i) + " (" + sCode + ") holds a " + a.szName + " agent no longer in use");
                continue;
            }
            // Market and row are compared, as they are what identifies the instrument in the
            // tables; the codes are only for the message.
            if (pAgent->m_stock.m_byMarket != s.m_byMarket || pAgent->m_stock.m_wRow != s.m_wRow)
                Fail("chart in pane " + std::to_string(i) + " shows " + sCode + " (market " + std::to_string(s.m_byMarket) +
                     " row " + std::to_string(s.m_wRow) + ") but its " + a.szName + " agent holds " + CodeOfRow(pAgent->m_stock) +
                     " (market " + std::to_string(pAgent->m_stock.m_byMarket) + " row " + std::to_string(pAgent->m_stock.m_wRow) +
                     ")");
        }
        std::string sMarket, sFigureCode;
        // Drawn figures are stored under a code. It has to be the code of the instrument shown, or
        // figures would turn up on another chart. A chart whose row gives no code is passed over.
        if (pTech && pTech->FigureKey(&sMarket, &sFigureCode) && !sCode.empty() && sFigureCode != sCode)
            Fail("K-line chart in pane " + std::to_string(i) + " shows " + sCode + " but keys its figures by " + sFigureCode);
    }
}

void CWalker::SnapshotCodes()
{
    // Cleared before the page is looked up, so without a page nothing is left from the step
    // before.
    m_aCodesBefore.clear();
    TMultiViewMain* pPage = PageOf(m_frame);
    if (!pPage)
        return;
    // Kept by window handle: a pane closed during the step is simply not met again, and no stale
    // pointer is used.
    for (TMultiViewChild* p : pPage->m_Panes)
        if (dynamic_cast<TDrawView*>(p))
            m_aCodesBefore.emplace_back(reinterpret_cast<uintptr_t>(p->Handle()), CodeOfRow(p->Stock()));
}

// After a step of the server alone, every chart shows the instrument it showed, wherever its
// row went, unless the instrument left the tables.
void CWalker::CheckCodesKept(bool bTablesCame)
{
    if (m_aLog.empty())
        return;
    TMultiViewMain* pPage = PageOf(m_frame);
    if (!pPage)
        return;
    // Only after the name-table steps, with nothing of the user's under them.
    bool bTables = bTablesCame;
    // Goes back over the lines of this step, each one replacing bTables, so the step's first line
    // decides. A name table that came under a menu command's dialog does not count, because the
    // first line is then the menu's and the user may have changed the chart. The space in the
    // prefix keeps step 1 apart from step 12.
    for (size_t i = m_aLog.size(); i-- > 0 && !bTablesCame;) {
        const std::string& s = m_aLog[i];
        if (s.rfind("#" + std::to_string(m_iStep) + " ", 0) != 0)
            break;
        bTables = s.find("name table of market") != std::string::npos || s.find("new day") != std::string::npos;
    }
    if (!bTables)
        return;
    for (TMultiViewChild* p : pPage->m_Panes) {
        const uintptr_t h = reinterpret_cast<uintptr_t>(p->Handle());
        for (const auto& [hBefore, sBefore] : m_aCodesBefore) {
            if (h != hBefore || sBefore.empty())
                continue;
            // The code is looked up in the market the pane shows now; a copy is passed because the
            // function takes a pointer.
            WORD wMarket = p->Stock().m_byMarket;
            const bool bListed = FindNameRowByCode(sBefore.c_str(), &wMarket, false) != nullptr;
            const std::string sNow = CodeOfRow(p->Stock());
            // An instrument that has left the tables may be replaced by any other; one still
            // listed must be followed to its new row.
            if (bListed && sNow != sBefore)
                Fail("a chart showing " + sBefore + " shows " + sNow + " after a new name table (" + sBefore + " is still listed)");
        }
    }
}

std::string CodeOfRow(STKPTR s)
{
    const NameTableRow* pRow = GetNameRow(s);
    // The code may fill its field without a terminator, so its length is bounded by the field. A
    // row that does not exist gives an empty string.
    return pRow ? std::string(pRow->m_szCode, strnlen(pRow->m_szCode, sizeof pRow->m_szCode)) : std::string();
}

bool StillListed(const std::string& sCode, int iMarket)
{
    WORD wMarket = WORD(iMarket);
    // An empty code, which CodeOfRow gives for a missing row, counts as not listed without a
    // search.
    return !sCode.empty() && FindNameRowByCode(sCode.c_str(), &wMarket, false) != nullptr;
}

// Turns a store into lines of text that can be compared and shown in a finding. Rows are written
// as codes, and the words "alarm " and "condition " at the start are what CheckAlarmFiles filters
// by.
std::vector<std::string> AlarmLines(const TAlarm& store)
{
    std::vector<std::string> a;
    for (int i = 0; i < store.m_aAlarms.GetSize(); i++) {
        const AlarmData& x = store.m_aAlarms.GetAt(i);
        a.push_back("alarm " + CodeOfRow(x.stkStock) + " " + std::to_string(x.fPriceHigh) + " " + std::to_string(x.fPriceLow));
    }
    for (int i = 0; i < store.m_aDeals.GetSize(); i++) {
        const DealData& x = store.m_aDeals.GetAt(i);
        a.push_back("condition " + CodeOfRow(x.stk1) + " " + std::to_string(x.fTrigger) + " " + std::to_string(x.uLots1));
    }
    return a;
}

// After the program has written an alarm file, reads it into a second store and compares that with
// the one in memory, so a save that loses or alters an entry is found at once.
void CWalker::CheckAlarmFiles()
{
    IMPL& d = *m_pImpl;
    if (!g_pAlarm)
        return;
    const std::string sAlarms = TakeFile(d.sUserNative + "ALARM.SET");
    const std::string sDeals = TakeFile(d.sUserNative + "DEALLIST.SET");
    // Nothing was written since the last look, and the comparison is spared.
    if (sAlarms == m_sAlarmsSeen && sDeals == m_sDealsSeen)
        return;
    // Only the file written is compared: the other may still hold what the walk damaged.
    const bool bAlarmsWritten = sAlarms != m_sAlarmsSeen, bDealsWritten = sDeals != m_sDealsSeen;
    m_sAlarmsSeen = sAlarms;
    m_sDealsSeen = sDeals;
    // Saved: read into a store of its own, the files equal what the program holds.
    const std::string sCopyNative = d.sUserNative.substr(0, d.sUserNative.size() - 1) + "-copy/";
    std::error_code ec;
    // Remains of an earlier comparison would otherwise be read along with the new copies.
    fs::remove_all(sCopyNative, ec);
    fs::create_directories(sCopyNative, ec);
    PutFile(sCopyNative + "ALARM.SET", sAlarms);
    PutFile(sCopyNative + "DEALLIST.SET", sDeals);
    std::string sCopyPath = g_szUserPath;
    // The same folder in the program's own notation, which the store expects; a closing separator
    // of either kind is taken off before the suffix is added.
    if (!sCopyPath.empty() && (sCopyPath.back() == '\\' || sCopyPath.back() == '/'))
        sCopyPath.pop_back();
    sCopyPath += "-copy\\";
    std::vector<std::string> aHeld = AlarmLines(*g_pAlarm);
    std::vector<std::string> aRead;
    {
        // In a block of its own, so the second store is gone before its folder is removed.
        TAlarmStore copy(sCopyPath.c_str(), nullptr);
        aRead = AlarmLines(copy);
    }
    fs::remove_all(sCopyNative, ec);
    // With only ALARM.SET written the "condition " lines are dropped from both lists, with only
    // DEALLIST.SET the "alarm " lines; with both written nothing is dropped.
    for (std::vector<std::string>* p : {&aHeld, &aRead})
        std::erase_if(*p, [&](const std::string& x) {
            return x.rfind(bAlarmsWritten ? "condition " : "alarm ", 0) == 0 && !(bAlarmsWritten && bDealsWritten);
        });
    // The order counts as well: the same entries in another order are a finding.
    if (aHeld != aRead) {
        std::string s = "the alarm files saved differ from what the program holds: held {";
        for (const std::string& x : aHeld)
            s += x + "; ";
        s += "} read {";
        for (const std::string& x : aRead)
            s += x + "; ";
        Fail(s + "}");
    }
}
