/*
 * Builds a small modal form for one whole number and checks it on OK. SetAmount writes the value
 * to the edit and the spin button, while Amount reads only the edit's text, against the spin
 * button's range. That range, set in the constructor, is the single source for clamping, checking
 * and the warning text.
 */
#include "client/charts/BigAmount.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/TypedNumber.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <string>

TBigAmount::TBigAmount(TComponent* AOwner)
    : TForm(AOwner)
{
    SetCaption(GBK("大单提取"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(198);
    SetClientHeight(89);
    Label1 = new TLabel(this);
    Label1->SetBounds(20, 22, 64, 13);
    Label1->SetCaption(GBK("大单标准:"));
    Edit1 = new TXPEdit(this);
    Edit1->SetBounds(88, 18, 73, 21);
    Edit1->SetText("0");
    UpDown1 = new TXPUpDown(this);
    UpDown1->SetMin(0);
    UpDown1->SetMax(32767);
    UpDown1->SetThousands(false);
    UpDown1->SetWrap(false);
    UpDown1->SetAssociate(Edit1);
    Button1 = new TXPButton(this);
    Button1->SetBounds(62, 54, 75, 25);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    DoCreate();
}

void TBigAmount::SetAmount(int nAmount)
{
    // Out-of-range values are pulled to the nearest limit: 40000 shows as 32767, -5 as 0.
    nAmount = std::clamp(nAmount, UpDown1->Min(), UpDown1->Max());
    Edit1->SetText(std::to_string(nAmount));
    UpDown1->SetPosition(nAmount);
}

bool TBigAmount::Amount(int* pnAmount) const
{
    int64_t n = 0;
    // On failure *pnAmount keeps its old value.
    if (!ReadWholeNumber(Edit1->Text(), UpDown1->Min(), UpDown1->Max(), &n))
        return false;
    *pnAmount = int(n);
    return true;
}

void TBigAmount::Button1Click()
{
    int nAmount = 0;
    if (Amount(&nAmount)) {
        SetModalResult(mrOk);
        return;
    }
    // No modal result is set on this path, so the form stays open and focus returns to the edit.
    const std::string sText = "大单标准应为" + std::to_string(UpDown1->Min()) + "到" + std::to_string(UpDown1->Max()) +
                              "之间的整数。  ";
    MessageBox(Handle(), Utf8ToGbk(sText).c_str(), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    Edit1->SetFocus();
}
