/*
 * Edits an indicator's reference lines as sixteen numbered cells, eight in each of two grids. The
 * constructor copies the existing values into the cells, and nothing reaches the indicator until
 * OK, which empties its list and refills it from the cells in order. Each cell goes through
 * ScanRefLineNumber, which finds a number inside free text and counts its decimals, so the
 * precision typed is handed over with the value. The dialog keeps the indicator's pointer and
 * writes through it, so the indicator must outlive the dialog.
 */
#include "client/charts/IndexRefLineDlg.h"

#include "client/charts/FormulaDialogs.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/VirtualKey.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Collects the number's characters first and converts them once at the end. "abc-12.50x" gives
// -12.5 with 2 decimals; "1.2.3" stops at the second point and gives 1.2 with 1. When it returns
// false the outputs are left unwritten.
bool ScanRefLineNumber(std::string_view sCell, double* pdValue, int* pnDecimals)
{
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t i = 0;
    while (i < sCell.size() && !isDigit(sCell[i]) && sCell[i] != '+' && sCell[i] != '-' && sCell[i] != '.')
        i++;
    std::string sNumber;
    bool bPoint = false;
    int nDecimals = 0;
    for (; i < sCell.size(); i++) {
        const char c = sCell[i];
        // A sign counts only while nothing has been collected, so "5-3" reads as 5.
        if ((c == '+' || c == '-') && sNumber.empty()) {
            sNumber += c;
        } else if (c == '.' && !bPoint) {
            bPoint = true;
            sNumber += c;
        } else if (isDigit(c)) {
            sNumber += c;
            if (bPoint)
                nDecimals++;
        } else {
            break;
        }
    }
    if (sNumber.empty())
        return false;
    *pdValue = std::strtod(sNumber.c_str(), nullptr);
    *pnDecimals = nDecimals;
    return true;
}

TIndexRefLineDlg::TIndexRefLineDlg(TComponent* AOwner, CMqIndex* pIndex)
    : TForm(AOwner)
    , m_pIndex(pIndex)
{
    SetCaption(GBK("参考线"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(312);
    SetClientHeight(268);
    TStringGrid* apGrids[2];
    for (int g = 0; g < 2; g++) {
        TStringGrid* pGrid = new TStringGrid(this);
        pGrid->SetBounds(8 + g * 152, 8, 146, 9 * 24 + 10);
        pGrid->SetColCount(2);
        pGrid->SetRowCount(9);
        pGrid->SetBorderStyle(bsNone);
        pGrid->SetScrollBars(ssNone);
        pGrid->SetColWidths(0, 40);
        pGrid->SetColWidths(1, 100);
        pGrid->SetOptions(pGrid->Options() | goEditing);
        pGrid->SetCells(0, 0, GBK(" 序号"));
        pGrid->SetCells(1, 0, GBK(" 值"));
        for (int r = 1; r <= 8; r++) {
            char sz[8];
            std::snprintf(sz, sizeof sz, "%4d", g * 8 + r);
            pGrid->SetCells(0, r, sz);
        }
        // Both grids share one handler; it needs only the key, not which grid sent it.
        pGrid->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) { StringGrid1KeyDown(Key); };
        apGrids[g] = pGrid;
    }
    StringGrid1 = apGrids[0];
    StringGrid2 = apGrids[1];
    // Line i goes to grid i / 8, row i % 8 + 1, as row 0 holds the headings: i = 10 lands in the
    // second grid's row 3, which is numbered 11.
    for (UINT i = 0; i < pIndex->GetRefLineCount() && i < 16; i++)
        apGrids[i / 8]->SetCells(1, static_cast<int>(i % 8) + 1, NumberText(pIndex->GetRefLine(i)->m_dValue));

    Button1 = new TButton(this);
    Button1->SetBounds(148, 238, 75, 24);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    Button2 = new TButton(this);
    Button2->SetBounds(229, 238, 75, 24);
    Button2->SetCaption(GBK("取消"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);
    DoCreate();
}

// Enter and Escape in a grid act as on the dialog: its default and cancel buttons.
void TIndexRefLineDlg::StringGrid1KeyDown(WORD& Key)
{
    if (Key == VK_RETURN) {
        // Clearing the key keeps it from being handled further as a grid key. The message is
        // posted, not sent, so the dialog acts after this handler has returned.
        Key = 0;
        PostMessage(Handle(), CM_DIALOGKEY, VK_RETURN, 0);
    } else if (Key == VK_ESCAPE) {
        Key = 0;
        PostMessage(Handle(), CM_DIALOGKEY, VK_ESCAPE, 0);
    }
}

void TIndexRefLineDlg::Button1Click()
{
    // The count is reset because AddRefLine appends. Cells without a number are skipped, so the
    // lines close up: values in rows 1 and 3 alone become the first and second line.
    m_pIndex->m_uRefLineCount = 0;
    for (TStringGrid* pGrid : {StringGrid1, StringGrid2}) {
        // Leaves cell editing before this grid's cells are read.
        pGrid->SetEditorMode(false);
        for (int r = 1; r <= 8; r++) {
            double dValue = 0;
            int nDecimals = 0;
            if (ScanRefLineNumber(GbkPrefix(pGrid->Cells(1, r), 63), &dValue, &nDecimals))
                m_pIndex->AddRefLine(dValue, nDecimals);
        }
    }
    SetModalResult(mrOk);
}
