// Places of the main-window, tool-bar and page handlers that the command dispatcher and the
// key filter call. The menus, the tool bar and the page commands bring them; until then each
// notes its call (m_aPendingCalls) and does the least its callers rely on.
#include "client/shell/MFrame.h"

void TMFrame::MenuItem95Click(TObject*)
{
    m_aPendingCalls.push_back("MenuItem95Click");
    MenuItem95->SetChecked(!MenuItem95->Checked());
    if (N4)
        N4->SetChecked(MenuItem95->Checked());
}

void TMFrame::MenuItem109Click(TObject*)
{
    m_aPendingCalls.push_back("MenuItem109Click");
}

void TMFrame::MenuItem142Click(TObject*)
{
    m_aPendingCalls.push_back("MenuItem142Click");
}

void TMFrame::N55Click(TObject*)
{
    m_aPendingCalls.push_back("N55Click");
}

void TMFrame::ToolButton9Click(TObject*)
{
    m_aPendingCalls.push_back("ToolButton9Click");
}

void TMFrame::ToolButton22Click(TObject*)
{
    m_aPendingCalls.push_back("ToolButton22Click");
}

void TMFrame::S1Click(TObject*)
{
    m_aPendingCalls.push_back("S1Click");
}

void TMFrame::Y1Click(TObject*)
{
    m_aPendingCalls.push_back("Y1Click");
}

void TMFrame::ToolButton23Click(TObject*)
{
    m_aPendingCalls.push_back("ToolButton23Click");
}

void TMFrame::OpenPageClick(TObject*)
{
    m_aPendingCalls.push_back("OpenPageClick");
}

void TMFrame::BuildUserBlockMenu()
{
    m_aPendingCalls.push_back("BuildUserBlockMenu");
}

void TMFrame::BuildTradingMenu()
{
    m_aPendingCalls.push_back("BuildTradingMenu");
}

void TMFrame::SetToolButtonHint(const char* szButton, std::string_view sHint)
{
    m_aPendingCalls.push_back(std::string("SetToolButtonHint ") + szButton + " " + std::string(sHint));
}
