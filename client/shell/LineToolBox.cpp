#include "client/shell/LineToolBox.h"

#include "client/shell/MFrame.h"
#include "platform/core/GbkCodec.h"

#include <string>

namespace {

// Short captions of the palette's buttons by tool code.
const char* const s_aszToolCaptions[LINE_TOOL_LAST + 1] = {
    "", "直", "段", "平", "弦", "黄", "百", "弧", "矩", "甘", "费", "周", "速", "线", "通", "文",
    "上", "下", "删", "全", "右", "右", "左", "水", "垂", "45", "45", "螺", "复",
};

TLineToolPaletteMaker g_pPaletteMaker = nullptr;

} // namespace

void SetLineToolPaletteMaker(TLineToolPaletteMaker pMaker)
{
    g_pPaletteMaker = pMaker;
}

TLineToolPalette* MakeLineToolPalette(TComponent* pOwner)
{
    return g_pPaletteMaker ? g_pPaletteMaker(pOwner) : new TLineToolPalette(pOwner);
}

TLineToolPalette::TLineToolPalette(TComponent* AOwner, BARE)
    : TForm(AOwner)
{
}

TLineToolPalette::TLineToolPalette(TComponent* AOwner)
    : TForm(AOwner)
{
    SetBorderStyle(bsNone);
    SetCaption(GBK("画线工具"));
    const int nRows = (LINE_TOOL_LAST + 2) / 3;
    SetBounds(0, 0, 83, nRows * 26 + 4);
    for (int iTool = LINE_TOOL_FIRST; iTool <= LINE_TOOL_LAST; iTool++) {
        auto* p = new TSpeedButton(this);
        p->SetParent(this);
        const int i = iTool - LINE_TOOL_FIRST;
        p->SetBounds(2 + (i % 3) * 26, 2 + (i / 3) * 26, 25, 25);
        p->SetCaption(GBK(s_aszToolCaptions[iTool]));
        p->SetFlat(true);
        p->Tag = iTool;
        // Tools are one group; the calendar line and deleting all stand alone.
        p->SetGroupIndex(iTool == LINE_TOOL_CALENDAR ? 2 : 1);
        p->SetAllowAllUp(true);
        m_apButtons[iTool] = p;
    }
}

TSpeedButton* TLineToolPalette::ToolButton(int iTool) const
{
    return iTool >= LINE_TOOL_FIRST && iTool <= LINE_TOOL_LAST ? m_apButtons[iTool] : nullptr;
}

bool TLineToolPalette::ButtonDown(int iTool) const
{
    const TSpeedButton* p = ToolButton(iTool);
    return p && p->Down();
}

void TLineToolPalette::SetButtonDown(int iTool, bool bDown)
{
    if (TSpeedButton* p = ToolButton(iTool))
        p->SetDown(bDown);
}

void TLineToolPalette::ReleaseToolButton()
{
    if (MFrame)
        SetButtonDown(MFrame->m_nLineTool, false);
}

void TLineToolPalette::PlaceOver(TForm* pFrame)
{
    SetParent(pFrame);
    SetBounds(pFrame->Width() - 204, 52, 83, Height());
}
