// Helpers of the formula dialog tests: indicators built in code, pictures of the dialogs,
// and a small installation tree (bin as the current folder, cfg, the user folder) whose
// indicator manager the test fills.
#pragma once

#include "client/charts/FormulaDialogs.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/msg/MsgCore.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace ftest {

// Pictures go under "formula-dialogs" in the folder the test program started in.
inline const QString g_sShotFolder = QDir::currentPath() + "/formula-dialogs";

// Shows the form when hidden and saves its picture; true when saved.
inline bool SaveShot(TForm& form, const char* szName)
{
    if (!form.Visible())
        form.Show();
    ProcessMessages();
    const QImage image = form.Widget()->grab().toImage();
    QDir().mkpath(g_sShotFolder);
    return !image.isNull() && image.save(g_sShotFolder + "/" + QString::fromUtf8(szName) + ".png", "PNG");
}

inline CMqIndexParam Param(const char* szNameUtf8, double dDefault, double dMin, double dMax)
{
    CMqIndexParam p {};
    std::snprintf(p.m_szName, sizeof p.m_szName, "%s", Utf8ToGbk(szNameUtf8).c_str());
    p.m_dMin = dMin;
    p.m_dMax = dMax;
    p.m_dDefault = dDefault;
    p.m_dExtra = 1;
    p.m_dValue = dDefault;
    return p;
}

// A compiled definition (texts UTF-8).
inline CMqIndex* MakeIndex(const char* szName, const char* szFormula, UINT uFlags = 0,
                           std::initializer_list<CMqIndexParam> params = {}, const char* szNotes = "")
{
    auto* p = new CMqIndex;
    p->SetName(Utf8ToGbk(szName).c_str());
    for (const CMqIndexParam& param : params)
        p->AddParam(param);
    EXPECT_TRUE(p->CompileFormula(Utf8ToGbk(szFormula).c_str(), MQ_MODE_LOADING)) << szName;
    p->SetNotes(Utf8ToGbk(szNotes).c_str());
    p->SetFlags(uFlags);
    return p;
}

inline CMqIndexGroup* AddGroup(const char* szNameUtf8)
{
    auto* pGroup = new CMqIndexGroup;
    pGroup->SetName(Utf8ToGbk(szNameUtf8).c_str());
    g_IndexManager.AddGroup(pGroup);
    return pGroup;
}

// The names of a group's definitions in list order, UTF-8, joined by blanks; and its count.
inline std::string Names(const CMqIndexGroup* pGroup)
{
    std::string s;
    for (const CMqIndex* p = pGroup->GetFirstIndex(); p; p = p->GetNext())
        s += (s.empty() ? "" : " ") + GbkToUtf8(p->GetName());
    return s + " #" + std::to_string(pGroup->GetCount());
}

inline std::string GroupNames()
{
    std::string s;
    for (const CMqIndexGroup* p = g_IndexManager.GetFirstGroup(); p; p = p->GetNext())
        s += (s.empty() ? "" : "|") + GbkToUtf8(p->GetName());
    return s;
}

// An installation tree entered as the program folder, with the user folder set; the
// manager is emptied before and after.
class TreeFixture : public ::testing::Test {
protected:
    TreeFixture()
    {
        m_sOldDir = GetCurrentDirectory();
        CreateDirectory(m_tmp.Program("bin").c_str());
        CreateDirectory(m_tmp.Program("cfg").c_str());
        CreateDirectory(m_tmp.Program("user").c_str());
        SetCurrentDirectory(m_tmp.Program("bin").c_str());
        std::memcpy(m_szOldUser, g_szUserPath, sizeof m_szOldUser);
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s\\", m_tmp.Program("user").c_str());
        g_IndexManager.FinishSaves();
        g_IndexManager.Clear();
    }
    ~TreeFixture() override
    {
        g_fnRunFormulaDialog = nullptr;
        g_IndexManager.FinishSaves();
        g_IndexManager.Clear();
        SetCurrentDirectory(m_sOldDir.c_str());
        std::memcpy(g_szUserPath, m_szOldUser, sizeof m_szOldUser);
    }

    CTempFolder m_tmp;
    std::string m_sOldDir;
    char m_szOldUser[sizeof g_szUserPath];
};

} // namespace ftest
