// The page writer as run.sh runs it: the system indicators written into a fresh tree by
// mkindexfile, then telvaro-mkpage in the tree's program folder; the page read back.
#include "client/shell/PageFile.h"
#include "client/shell/ViewAttr.h"
#include "support/TempFolder.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs a program in a folder; its exit code, -1 when it did not end by itself.
int RunIn(const char* szProgram, const QStringList& args, const std::string& folder)
{
    QProcess process;
    process.setWorkingDirectory(QString::fromStdString(folder));
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QString::fromUtf8(szProgram), args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

std::vector<std::string> AreaNames(const MVCDATA_12& d)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < d.m_uKAreas && i < VA_MAX_AREAS; i++)
        names.emplace_back(d.m_aszAreaNames[i]);
    return names;
}

} // namespace

TEST(MkPageTest, TheDefaultPageCarriesTheViewDataOfANewPane)
{
    const struct {
        const char* what;
        const char* szDefUi; // the user's defui.ini, or none
        std::vector<std::string> areas;
        int nInfoWindow;
        const char* szOverlay;
    } cases[] = {
        {"the program's defaults", nullptr, {"K", "VOL", "MACD"}, 1, "MA"},
        {"the user's defaults", "[UI]\r\nMainGraph=K,BOLL\r\nSubGraph=KDJ,NOSUCH,RSI,VOL\r\nInfoVisible=0\r\n",
         {"K", "KDJ", "RSI", "VOL"}, 0, "BOLL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTempFolder tree;
        const std::string root = tree.Native().substr(0, tree.Native().size() - 1);
        ASSERT_EQ(RunIn(MKINDEXFILE, {TELVARO_INDICATOR_SOURCES, QString::fromStdString(root)}, tree.Native()), 0);
        PutFile(tree.Native("cfg/UserPath.INI"), "[Path]\r\nUserPath=..\\user\r\n");
        PutFile(tree.Native("bin/.keep"), "");
        if (c.szDefUi)
            PutFile(tree.Native("user/defui.ini"), c.szDefUi);
        ASSERT_EQ(RunIn(MKPAGE, {"../cfg/Default.ppg"}, tree.Native("bin")), 0);

        PageTree page;
        ASSERT_EQ(ReadPageFile(tree.Program("cfg/Default.ppg").c_str(), &page), PAGE_READ_OK);
        ASSERT_EQ(page.PaneCount(), 2);
        int nCharts = 0;
        for (const PageNode& node : page.m_Nodes) {
            if (!node.m_bLeaf)
                continue;
            // Both panes carry the same defaults: a pane switched to a chart shows them.
            EXPECT_EQ(AreaNames(node.m_Data), c.areas);
            EXPECT_EQ(node.m_Data.m_byInfoWindow, c.nInfoWindow);
            EXPECT_STREQ(node.m_Data.m_aszOverlayNames[0], c.szOverlay);
            EXPECT_STREQ(node.m_Data.m_aszOverlayNames[1], "");
            EXPECT_TRUE(node.m_Data.m_aOverlayStocks[0].IsEnd());
            EXPECT_GE(node.m_Data.m_uTabs, 1u);
            if (node.m_Attr.m_nType == VIEW_TECH) {
                nCharts++;
                EXPECT_EQ(node.m_Attr.m_uAreas, c.areas.size());
            }
        }
        EXPECT_EQ(nCharts, 1);
    }
}

TEST(MkPageTest, WithoutTheSystemIndicatorsNoPageIsWritten)
{
    CTempFolder tree;
    PutFile(tree.Native("bin/.keep"), "");
    PutFile(tree.Native("cfg/.keep"), "");
    EXPECT_EQ(RunIn(MKPAGE, {"../cfg/Default.ppg"}, tree.Native("bin")), 1);
    EXPECT_FALSE(IsFile(tree.Native("cfg/Default.ppg")));
}
