// The trading-program settings: four slots in TRADING.INI, the list of those in use, the
// entry dialog, and the main window's trading menu following every write.
#include "shell/ShellFixture.h"

#include "client/shell/Alarm.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/Register.h"
#include "client/trading/TradingSettings.h"
#include "client/trading/TradingViews.h"
#include "platform/core/Profile.h"
#include "platform/forms/Dialogs.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/TestServer.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QWidget>

#include <algorithm>
#include <functional>

#include <cstdlib>
#include <filesystem>

namespace {

const char* const kIni = "..\\CFG\\TRADING.INI";

class SettingsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        CreateFolderPath("..\\CFG");
        m_saved = Parts();
        RegisterTrading(Parts());
    }
    void TearDown() override
    {
        Parts() = m_saved;
        ShellTest::TearDown();
    }

    static void WriteSlot(int i, const char* szName, const char* szExe)
    {
        EXPECT_TRUE(WritePrivateProfileString("CONSIGN", ("Name" + std::to_string(i)).c_str(), szName, kIni));
        EXPECT_TRUE(WritePrivateProfileString("CONSIGN", ("Exe" + std::to_string(i)).c_str(), szExe, kIni));
    }
    static std::string Read(const char* szStem, int i)
    {
        char sz[1100] = {};
        GetPrivateProfileString("CONSIGN", (szStem + std::to_string(i)).c_str(), "", sz, sizeof sz, kIni);
        return sz;
    }
    // Answers the entry dialog the next button opens: fills its edits and presses 确定, or
    // 取消 when bOk is false. Records the name and path it was opened with.
    void AnswerEntry(TEditConsignDlg& dlg, std::string sName, std::string sExe, bool bOk = true)
    {
        Soon([this, &dlg, sName, sExe, bOk] {
            TDealOption* p = dlg.m_pEntry;
            ASSERT_NE(p, nullptr) << "no entry dialog open";
            m_sShownName = p->Edit2->Text();
            m_sShownExe = p->Edit1->Text();
            p->Edit2->SetText(sName);
            p->Edit1->SetText(sExe);
            PressDialogButton(*p, bOk ? p->Button2 : p->Button3);
        });
    }
    std::vector<std::string> Rows(TEditConsignDlg& dlg)
    {
        std::vector<std::string> v;
        for (int i = 0; i < dlg.ListBox1->Items()->Count(); i++)
            v.push_back(GbkToUtf8(dlg.ListBox1->Items()->Get(i)));
        return v;
    }

    PartRegistry m_saved;
    std::string m_sShownName, m_sShownExe;
};

// With four slots in use "新建" is off; deleting one turns it on, and the new entry lands in
// the freed slot with a full path, the menu listing it at once.
TEST_F(SettingsTest, FreedSlotIsReused)
{
    for (int i = 0; i < 4; i++)
        WriteSlot(i, ("P" + std::to_string(i)).c_str(), "/bin/true");
    TMFrame& frame = Frame();
    TEditConsignDlg dlg(&frame, *m_pTerminal);
    EXPECT_EQ(Rows(dlg), (std::vector<std::string> {"P0", "P1", "P2", "P3"}));
    EXPECT_FALSE(dlg.Button1->Enabled());
    dlg.Button1Click(nullptr);
    EXPECT_EQ(Read("Name", 0), "P0") << "nothing is written while all four are in use";

    dlg.ListBox1->SetItemIndex(2);
    CMsgBoxRecorder boxes(IDYES);
    dlg.Button4Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "删除下单程序 P2 ？  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "确认");
    EXPECT_TRUE(dlg.Button1->Enabled());
    EXPECT_EQ(dlg.ListBox1->ItemIndex(), 0);

    AnswerEntry(dlg, "New", "bin/trader.exe");
    dlg.Button1Click(nullptr);
    EXPECT_EQ(GbkToUtf8(m_sShownName), "下单程序 3");
    EXPECT_EQ(m_sShownExe, "");
    EXPECT_EQ(Read("Name", 2), "New");
    const std::string sExe = Read("Exe", 2);
    EXPECT_EQ(sExe, NativePath(GetCurrentDirectory().c_str()) + "/bin/trader.exe");
    EXPECT_EQ(Rows(dlg), (std::vector<std::string> {"P0", "P1", "New", "P3"}));
    EXPECT_FALSE(dlg.Button1->Enabled());
    ASSERT_EQ(TMFrameAccess::MenuItem142(frame)->Count(),
              9); // four programs, a line, 交易设置, a line, 下单精灵, 闪电手
    EXPECT_EQ(GbkToUtf8(TMFrameAccess::MenuItem142(frame)->Items(2)->Caption()), "New");
}

// Deleting slot 1 of three leaves 0 and 2; "修改" on the second row edits slot 2, and a
// cancelled edit writes nothing.
TEST_F(SettingsTest, RowsMapToSlotsInUse)
{
    WriteSlot(0, "A", "/bin/a");
    WriteSlot(1, "B", "/bin/b");
    WriteSlot(2, "C", "/bin/c");
    TEditConsignDlg dlg(&Frame(), Context());
    dlg.ListBox1->SetItemIndex(1);
    CMsgBoxRecorder boxes(IDYES);
    dlg.Button4Click(nullptr);
    EXPECT_EQ(Read("Name", 1), "");
    EXPECT_EQ(Read("Exe", 1), "");
    EXPECT_EQ(Rows(dlg), (std::vector<std::string> {"A", "C"}));

    dlg.ListBox1->SetItemIndex(1);
    AnswerEntry(dlg, "C2", "/bin/c2", false);
    dlg.Button2Click(nullptr);
    EXPECT_EQ(m_sShownName, "C");
    EXPECT_EQ(m_sShownExe, "/bin/c");
    EXPECT_EQ(Read("Name", 2), "C");

    AnswerEntry(dlg, "C2", "/bin/c2");
    dlg.Button2Click(nullptr);
    EXPECT_EQ(Read("Name", 2), "C2");
    EXPECT_EQ(Read("Exe", 2), "/bin/c2");
    EXPECT_EQ(Read("Name", 1), "");
    EXPECT_EQ(dlg.ListBox1->ItemIndex(), 1) << "the edited row stays selected";

    // "删除" answered no keeps the slot.
    CMsgBoxRecorder no(IDNO);
    dlg.Button4Click(nullptr);
    EXPECT_EQ(Read("Name", 2), "C2");
}

// A slot named but without a program is not listed, is what "新建" fills next, and still
// shows in the trading menu.
TEST_F(SettingsTest, NamedSlotWithoutProgram)
{
    WriteSlot(0, "A", "/bin/a");
    WriteSlot(1, "Half", "");
    TMFrame& frame = Frame();
    frame.BuildTradingMenu();
    EXPECT_EQ(GbkToUtf8(TMFrameAccess::MenuItem142(frame)->Items(1)->Caption()), "Half");
    TEditConsignDlg dlg(&frame, *m_pTerminal);
    EXPECT_EQ(Rows(dlg), (std::vector<std::string> {"A"}));
    AnswerEntry(dlg, "B", "/bin/b");
    dlg.Button1Click(nullptr);
    EXPECT_EQ(GbkToUtf8(m_sShownName), "下单程序 2");
    EXPECT_EQ(Read("Name", 1), "B");
    EXPECT_EQ(Rows(dlg), (std::vector<std::string> {"A", "B"}));
}

// The entry dialog refuses an empty name and an empty program, both messages in turn, and
// stays open; a name alone closes it but writes nothing.
TEST_F(SettingsTest, EntryNeedsNameAndProgram)
{
    TEditConsignDlg dlg(&Frame(), Context());
    TDealOption entry(&dlg);
    entry.Edit2->SetText("");
    CMsgBoxRecorder boxes;
    entry.Show();
    entry.Button2Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "请指定交易名称。  ");
    EXPECT_EQ(boxes.m_aCalls[1].sText, "请指定下单程序。  ");
    EXPECT_EQ(boxes.m_aCalls[1].sCaption, "提示");
    EXPECT_EQ(entry.ModalResult(), mrNone);
    entry.Edit2->SetText("X");
    entry.Button2Click(nullptr);
    EXPECT_EQ(boxes.m_aCalls.size(), 3u);
    EXPECT_EQ(boxes.m_aCalls[2].sText, "请指定下单程序。  ");
    EXPECT_EQ(entry.ModalResult(), mrNone);

    // "浏览" puts the chosen program in its edit, as a full path the system's way.
    PutFile(NativePath(GetCurrentDirectory().c_str()) + "/trader", "#!/bin/sh\n");
    std::filesystem::permissions(NativePath(GetCurrentDirectory().c_str()) + "/trader",
                                 std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    auto old = SetOpenDialogRunner([&](TOpenDialog& d) {
        EXPECT_EQ(GbkToUtf8(d.Title), "选择交易程序");
        EXPECT_TRUE(d.ExecutablesOnly);
        d.FileName = GetCurrentDirectory() + "\\..\\bin\\trader";
        return true;
    });
    entry.Button1Click(nullptr);
    SetOpenDialogRunner(old);
    EXPECT_EQ(entry.Edit1->Text(), NativePath(GetCurrentDirectory().c_str()) + "/trader");
    entry.Button2Click(nullptr);
    EXPECT_EQ(entry.ModalResult(), mrOk);
}

// A name or a program of blanks only is none: the file would give it back empty, the slot
// unlisted.
TEST_F(SettingsTest, EntryOfBlanksIsNoEntry)
{
    TEditConsignDlg dlg(&Frame(), Context());
    TDealOption entry(&dlg);
    entry.Edit2->SetText("   ");
    entry.Edit1->SetText(" \t");
    CMsgBoxRecorder boxes;
    entry.Show();
    entry.Button2Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "请指定交易名称。  ");
    EXPECT_EQ(boxes.m_aCalls[1].sText, "请指定下单程序。  ");
    EXPECT_EQ(entry.ModalResult(), mrNone);
}

// Full paths as the system writes them, from a path typed or chosen either way.
TEST_F(SettingsTest, ProgramPathsAreStoredFullInTheSystemsNotation)
{
    const std::string sHere = NativePath(GetCurrentDirectory().c_str());
    const std::string sUp = sHere.substr(0, sHere.rfind('/'));
    const struct {
        std::string sTyped;
        std::string sStored;
    } cases[] = {
        {"/opt/broker/trade", "/opt/broker/trade"},
        {"trader/trade", sHere + "/trader/trade"},
        {"..\\trader\\trade", sUp + "/trader/trade"},
        {"./a/../trade", sHere + "/trade"},
        {"", ""},
        {"/" + std::string(1100, 'x'), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FullProgramPath(c.sTyped), c.sStored) << c.sTyped;
}

// The real file dialog of "浏览" lists folders and the programs that can run here (a file
// named like a program elsewhere is not one), and the edit takes the chosen program's full
// path.
TEST_F(SettingsTest, BrowsingListsProgramsAndTheEditShowsTheFullPath)
{
    CTempFolder folder;
    PutFile(folder.Native("trader"), "#!/bin/sh\n");
    std::filesystem::permissions(folder.Native("trader"), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    PutFile(folder.Native("trade.exe"), "MZ");
    PutFile(folder.Native("notes.txt"), "");
    std::filesystem::create_directories(folder.Native("sub"));

    TEditConsignDlg dlg(&Frame(), Context());
    TDealOption entry(&dlg);
    entry.Show();
    std::vector<std::string> listed;
    std::string sTitle;
    // The dialog once it is up, in its own modal loop.
    int nTries = 0;
    std::function<void()> fnAnswer = [&] {
        QFileDialog* pDialog = nullptr;
        for (QWidget* p : QApplication::topLevelWidgets())
            if (auto* pFiles = qobject_cast<QFileDialog*>(p); pFiles && pFiles->isVisible())
                pDialog = pFiles;
        if (!pDialog) {
            if (++nTries < 1000)
                Soon(fnAnswer);
            else
                ADD_FAILURE() << "no file dialog";
            return;
        }
        sTitle = pDialog->windowTitle().toStdString();
        pDialog->setDirectory(QString::fromStdString(folder.Native()));
        auto* pView = pDialog->findChild<QListView*>("listView");
        auto names = [&] {
            std::vector<std::string> v;
            const QModelIndex root = pView->rootIndex();
            for (int r = 0; r < pView->model()->rowCount(root); r++)
                v.push_back(pView->model()->index(r, 0, root).data().toString().toStdString());
            std::sort(v.begin(), v.end());
            return v;
        };
        if (pView) {
            // The folder is read in the background.
            PumpMessagesUntil([&] { return names().size() >= 2; }, 5000);
            PumpMessagesUntil([] { return false; }, 300);
            listed = names();
        }
        // The user types the name and presses the open button.
        if (auto* pName = pDialog->findChild<QLineEdit*>("fileNameEdit"))
            pName->setText("trader");
        static_cast<QDialog*>(pDialog)->accept();
        if (pDialog->isVisible()) {
            ADD_FAILURE() << "the dialog took no file";
            pDialog->reject();
        }
    };
    Soon(fnAnswer);
    entry.Button1Click(nullptr);
    EXPECT_EQ(sTitle, "选择交易程序");
    EXPECT_EQ(listed, (std::vector<std::string> {"sub", "trader"}));
    EXPECT_EQ(entry.Edit1->Text(), folder.Native("trader"));
}

// "交易设置(&S)" in the trading menu opens the registered dialog, modally, and the shots of
// both dialogs go to the test output.
TEST_F(SettingsTest, MenuOpensTheDialog)
{
    WriteSlot(0, "Broker", "/bin/true");
    TMFrame& frame = Frame();
    frame.BuildTradingMenu();
    TMenuItem* pSettings = TMFrameAccess::MenuItem142(frame)->Items(TMFrameAccess::MenuItem142(frame)->Count() - 4);
    ASSERT_EQ(pSettings->Tag, 100);
    bool bSeen = false;
    Soon([&] {
        TEditConsignDlg* p = OpenTradingSettings();
        ASSERT_NE(p, nullptr);
        bSeen = true;
        EXPECT_EQ(g_bModalDialog, 1);
        EXPECT_EQ(Rows(*p), (std::vector<std::string> {"Broker"}));
        const std::string sDir = ShotFolder();
        p->Widget()->grab().save(QString::fromStdString(sDir + "/trading-settings.png"));
        TDealOption entry(p);
        entry.Edit2->SetText(GBK("下单程序 1"));
        entry.Show();
        entry.Widget()->grab().save(QString::fromStdString(sDir + "/trading-entry.png"));
        PressDialogButton(*p, p->Button3);
    });
    frame.MenuItem142Click(pSettings);
    EXPECT_TRUE(bSeen);
    EXPECT_EQ(OpenTradingSettings(), nullptr);
    EXPECT_EQ(g_bModalDialog, 0);
}

// A slot written by the dialog starts from the trading menu; a failed start names the slot
// with the message of its cause.
TEST_F(SettingsTest, MenuStartsTheWrittenSlot)
{
    TMFrame& frame = Frame();
    struct CASE {
        const char* szExe;
        const char* szBox; // empty: started
    };
    const CASE cases[] = {
        {"/bin/true", ""},
        {"", "无法运行下单程序 S 。  "},
        {"no-such-trader.exe", "无法运行下单程序 S 。  "},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szExe);
        WriteSlot(0, "", "");
        TEditConsignDlg dlg(&frame, *m_pTerminal);
        AnswerEntry(dlg, "S", c.szExe[0] ? c.szExe : "placeholder");
        dlg.Button1Click(nullptr);
        if (!c.szExe[0]) {
            EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Exe0", "", kIni));
        }
        frame.BuildTradingMenu();
        ASSERT_EQ(TMFrameAccess::MenuItem142(frame)->Items(0)->Tag, 1);
        CMsgBoxRecorder boxes;
        frame.MenuItem142Click(TMFrameAccess::MenuItem142(frame)->Items(0));
        if (!c.szBox[0]) {
            EXPECT_TRUE(boxes.m_aCalls.empty());
            continue;
        }
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        const std::string sWant = c.szExe[0] ? c.szBox : "无法运行下单程序 S ，程序路径为空。  ";
        EXPECT_EQ(boxes.m_aCalls[0].sText, sWant);
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    }
}

} // namespace
