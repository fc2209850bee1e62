#include "client/charts/BigAmount.h"

#include "platform/core/GbkCodec.h"

#include <algorithm>
#include <cctype>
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
    Button1->SetModalResult(mrOk);
    DoCreate();
}

void TBigAmount::SetAmount(int nAmount)
{
    nAmount = std::clamp(nAmount, UpDown1->Min(), UpDown1->Max());
    Edit1->SetText(std::to_string(nAmount));
    UpDown1->SetPosition(nAmount);
}

int TBigAmount::Amount() const
{
    const std::string sText = Edit1->Text();
    size_t i = 0;
    while (i < sText.size() && std::isspace(static_cast<unsigned char>(sText[i])))
        i++;
    bool bNegative = false;
    if (i < sText.size() && (sText[i] == '-' || sText[i] == '+'))
        bNegative = sText[i++] == '-';
    // Read no further than the range needs: long texts cannot overflow.
    long long llValue = 0;
    for (; i < sText.size() && std::isdigit(static_cast<unsigned char>(sText[i])); i++)
        llValue = std::min<long long>(llValue * 10 + (sText[i] - '0'), 1000000);
    if (bNegative)
        llValue = -llValue;
    return static_cast<int>(std::clamp<long long>(llValue, UpDown1->Min(), UpDown1->Max()));
}
