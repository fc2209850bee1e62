// telvaro-mkpage PAGE: writes a page of a quote board beside a K-line chart, then reads it back.
// Run from the program folder, so that the view defaults come from its settings.
#include "client/shell/PageFile.h"
#include "client/shell/ViewAttr.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: telvaro-mkpage PAGE\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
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
        leaf.m_Data = MVCDATA_12();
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
