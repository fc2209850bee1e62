// telvaro-mkpage PAGE: writes a page of a quote board beside a K-line chart, then reads it back.
// Run from the program folder after the system indicators are in "..\cfg\": the panes get
// the view data of a new pane (sub-charts, information window, overlays), with the defaults
// of the user's "defui.ini" when the tree has one.
#include "client/shell/PageFile.h"
#include "client/shell/ViewAttr.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kSystemIndicators[] = "..\\cfg\\MqIndexS.dat";

// The user folder the terminal will use, as "..\cfg\UserPath.INI" names it; the program
// folder without one.
void TakeUserFolder()
{
    char szPath[200] = {};
    GetPrivateProfileString("Path", "UserPath", "", szPath, sizeof szPath, "..\\cfg\\UserPath.INI");
    std::string sPath = szPath;
    if (!sPath.empty() && sPath.back() != '\\')
        sPath += '\\';
    std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s", sPath.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: telvaro-mkpage PAGE\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (!FileExists(kSystemIndicators)) {
        std::fprintf(stderr, "telvaro-mkpage: no system indicators at ..\\cfg\\MqIndexS.dat (run mkindexfile first)\n");
        return 1;
    }
    TakeUserFolder();
    g_IndexManager.LoadIndexFiles(); // 0 also for a user without indicators of his own
    if (!g_IndexManager.FindIndex("K")) {
        std::fprintf(stderr, "telvaro-mkpage: the system indicators do not read\n");
        return 1;
    }

    PageTree tree;
    std::strncpy(tree.m_szName, "Default", sizeof(tree.m_szName) - 1);
    PageNode top;
    top.m_bLeaf = false;
    top.m_iFirst = 1;
    top.m_iSecond = 2;
    tree.m_Nodes.push_back(top);
    for (auto [nSide, nType, fRatio] : {std::tuple{SIDE_LEFT, VIEW_REPORT, 0.55f}, std::tuple{SIDE_RIGHT, VIEW_TECH, 0.45f}}) {
        PageNode leaf;
        leaf.m_bLeaf = true;
        leaf.m_nSide = nSide;
        leaf.m_fRatio = fRatio;
        InitDefaultViewAttr(int16_t(nType), &leaf.m_Attr);
        leaf.m_Data = NewPaneViewData();
        tree.m_Nodes.push_back(leaf);
    }
    if (!WritePageFile(argv[1], tree)) {
        std::fprintf(stderr, "telvaro-mkpage: cannot write %s\n", argv[1]);
        return 1;
    }
    PageTree back;
    if (ReadPageFile(argv[1], &back) != PAGE_READ_OK || back.PaneCount() != 2) {
        std::fprintf(stderr, "telvaro-mkpage: %s does not read back as a page of two panes\n", argv[1]);
        return 1;
    }
    return 0;
}
