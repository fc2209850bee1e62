/*
 * Builds and runs the form that edits one indicator's parameter values. The constructor makes a
 * fixed set of sixteen label and box pairs, fills and widens those the indicator uses, hides the
 * rest and stacks the other controls below the last used row. The restore button and the check on
 * OK both walk the same used range, given by UsedCount(). The form changes only its own boxes:
 * values go from the indicator into the boxes, and whoever opened the dialog takes them out
 * through Value() after OK. The indicator pointer is read again on each click, so the indicator
 * has to outlive the dialog.
 */
#include "client/charts/IndexParamDlg.h"

#include "client/charts/FormulaDialogs.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdio>

// Indexed by cycle code, so the order is fixed. The constructor passes an entry through GBK()
// before it goes into the caption.
const char* const g_szCycleNames[15] = {"即时", "1分",  "3分",  "任意分", "5分",    "15分",  "30分", "60分",
                                        "日线", "周线", "月线", "季线",   "任意天", "120分", "240分"};

namespace {

// The two columns of eight rows: odd parameters left, even right.
constexpr int kLabelLeft[2] = {10, 200};
// Starting positions only: the constructor moves the left edges of the used boxes to fit the
// widest label.
constexpr int kEditLeft[2] = {70, 260};
constexpr int kEditWidth = 120;
constexpr int kRowTop = 10;
constexpr int kRowStep = 26;
constexpr int kClientWidth = 392;

} // namespace

TIndexParamDlg::TIndexParamDlg(TComponent* AOwner, CMqIndex* pIndex, int nCycle)
    : TForm(AOwner)
    , m_pIndex(pIndex)
    , m_nCycle(nCycle)
{
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(kClientWidth);
    // Sixteen pairs are made whatever the indicator uses, so no entry of Labels or Edits is left
    // unset. Parameter i sits in column i % 2 and row i / 2: i = 5 (P6) goes to the right column,
    // third row, top 10 + 2 * 26 = 62.
    for (int i = 0; i < 16; i++) {
        const int iCol = i % 2;
        const int iRow = i / 2;
        char sz[8];
        std::snprintf(sz, sizeof sz, "P%d:", i + 1);
        Labels[i] = new TLabel(this);
        Labels[i]->SetBounds(kLabelLeft[iCol], kRowTop + iRow * kRowStep + 3, 40, 14);
        Labels[i]->SetCaption(sz);
        Labels[i]->Tag = i;
        Edits[i] = new TEdit(this);
        Edits[i]->SetBounds(kEditLeft[iCol], kRowTop + iRow * kRowStep, kEditWidth, 21);
        Edits[i]->SetMaxLength(63);
        Edits[i]->Tag = i;
    }
    CheckBox1 = new TCheckBox(this);
    CheckBox1->SetBounds(kLabelLeft[0], 0, 200, 17);
    CheckBox1->SetCaption(GBK("应用到所有周期"));
    Memo1 = new TMemo(this);
    Memo1->SetBounds(kLabelLeft[0], 0, kClientWidth - 2 * kLabelLeft[0], 90);
    Memo1->SetReadOnly(true);
    Memo1->SetScrollBars(ssVertical);
    Button3 = new TButton(this);
    Button3->SetBounds(kLabelLeft[0], 0, 90, 24);
    Button3->SetCaption(GBK("恢复默认值"));
    Button3->OnClick = [this](TObject*) { Button3Click(); };
    Button1 = new TButton(this);
    Button1->SetBounds(kClientWidth - 172, 0, 75, 24);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    // OK has no modal result of its own, unlike Cancel: Button1Click must be able to keep the
    // dialog open when a value fails.
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    Button2 = new TButton(this);
    Button2->SetBounds(kClientWidth - 87, 0, 75, 24);
    Button2->SetCaption(GBK("取消"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);

    char szCaption[128];
    // A cycle code outside 0-14 would read past the name table, so it shows as entry 8, "日线".
    const int iCycle = nCycle >= 0 && nCycle < 15 ? nCycle : 8;
    std::snprintf(szCaption, sizeof szCaption, GBK("%s 指标参数（%s）"), pIndex->GetName(), GBK(g_szCycleNames[iCycle]));
    SetCaption(szCaption);

    const int nCount = UsedCount();
    int nWidest = 0;
    for (int i = 0; i < nCount; i++) {
        const CMqIndexParam* pParam = pIndex->GetParam(static_cast<UINT>(i));
        Labels[i]->SetCaption(std::string(pParam->m_szName) + ":");
        Edits[i]->SetText(NumberText(pParam->m_dValue));
        nWidest = std::max(nWidest, Labels[i]->Width());
    }
    // The boxes keep their right edges; the first column's start 3 pixels after the widest label.
    const int d = Edits[0]->Left() - (Labels[0]->Left() + nWidest + 3);
    // With a widest label of 40, d = 70 - (10 + 40 + 3) = 17: the left box goes from 70 to 53 and
    // grows from 120 to 137, still ending at 190. The right column shifts by the same d, since its
    // labels and boxes lie 190 further right. Labels wider than 57 make d negative and the boxes
    // narrower.
    for (int i = 0; i < nCount; i++)
        Edits[i]->SetBounds(Edits[i]->Left() - d, Edits[i]->Top(), Edits[i]->Width() + d, Edits[i]->Height());
    for (int i = nCount; i < 16; i++) {
        Labels[i]->Hide();
        Edits[i]->Hide();
    }

    if (nCount > 0) {
        Memo1->SetText(pIndex->GetNotes());
        // The left box of the last used row, which exists for odd and even counts alike: 5 and 6
        // parameters both give index 4. The controls below hang from it.
        const TEdit* pLastLeft = Edits[((nCount - 1) / 2) * 2];
        CheckBox1->SetTop(pLastLeft->Top() + pLastLeft->Height() + 11);
        Memo1->SetTop(CheckBox1->Top() + 27);
        const int iButtons = Memo1->Top() + Memo1->Height() + 8;
        for (TButton* p : {Button1, Button2, Button3})
            p->SetTop(iButtons);
        SetHeight(iButtons + Button1->Height() + 40);
    } else {
        // The loop above has just hidden this label together with the others, so it must be shown
        // again to carry the message.
        Labels[0]->Show();
        Labels[0]->SetCaption(GBK("此指标无需设置参数。"));
        // Only OK stays. With no used box its check loop does nothing and the dialog closes with
        // mrOk.
        for (TControl* p : {static_cast<TControl*>(CheckBox1), static_cast<TControl*>(Memo1),
                            static_cast<TControl*>(Button2), static_cast<TControl*>(Button3)})
            p->Hide();
        Button1->SetBounds((Width() - Button1->Width()) / 2, Labels[0]->Top() + Labels[0]->Height() + 8,
                           Button1->Width(), Button1->Height());
        Button1->SetTabOrder(0);
        SetHeight(Button1->Top() + Button1->Height() + 40);
    }
    DoCreate();
}

int TIndexParamDlg::UsedCount() const
{
    // The cap is the size of Labels and Edits; parameters beyond the sixteenth are neither shown
    // nor checked.
    return static_cast<int>(std::min<UINT>(m_pIndex->GetParamCount(), 16));
}

void TIndexParamDlg::Button3Click()
{
    // Only the texts change; the indicator keeps its current values, and Cancel still discards the
    // defaults.
    for (int i = 0; i < UsedCount(); i++)
        Edits[i]->SetText(NumberText(m_pIndex->GetParam(static_cast<UINT>(i))->m_dDefault));
}

bool TIndexParamDlg::Value(int i, double* pdValue) const
{
    // The index is checked against the arrays, not against UsedCount(), so a hidden box simply
    // reports whatever its text gives.
    return i >= 0 && i < 16 && ReadNumberText(Edits[i]->Text(), pdValue);
}

void TIndexParamDlg::Button1Click()
{
    // Boxes are checked in order and the first one sent back to the user ends the pass.
    // Corrections already written into earlier boxes stay there.
    for (int i = 0; i < UsedCount(); i++) {
        const CMqIndexParam* pParam = m_pIndex->GetParam(static_cast<UINT>(i));
        const std::string sText = Edits[i]->Text();
        // An empty box is handled before the range question because it is never corrected
        // automatically; the user has to fill it.
        if (sText.empty()) {
            FormulaMessage(Handle(), "参数值不能留空。  ", "错误", MB_OK | MB_ICONERROR);
            Edits[i]->SetFocus();
            return;
        }
        double dValue = 0;
        // A text that is no number ("nan", "12abc") is out of range too, corrected to the maximum.
        const bool bNumber = Value(i, &dValue);
        // Written as a negated "inside the range" so that a NaN, for which both comparisons are
        // false, would also count as outside.
        if (!bNumber || !(dValue >= pParam->m_dMin && dValue <= pParam->m_dMax)) {
            char sz[256];
            std::snprintf(sz, sizeof sz, "参数 %d 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。", i + 1);
            if (FormulaMessage(Handle(), sz, "警告", MB_YESNO | MB_ICONWARNING) == IDYES) {
                Edits[i]->SetFocus();
                return;
            }
            // For a range of 1 to 100, "0" becomes 1 while "500" and "abc" become 100. The loop
            // then goes on to the next box, so declining each question still ends in OK.
            Edits[i]->SetText(NumberText(bNumber && dValue < pParam->m_dMin ? pParam->m_dMin : pParam->m_dMax));
        }
    }
    SetModalResult(mrOk);
}
