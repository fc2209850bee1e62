#include "client/shell/InputTextDlg.h"

#include "client/shell/DialogBuild.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "platform/core/GbkCodec.h"

TInputTextDlg::TInputTextDlg(TComponent* AOwner, const char* szCaptionGbk, const char* szPromptGbk, int iMaxLength)
    : TForm(AOwner)
{
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetCaption(szCaptionGbk);
    SetClientWidth(240);
    SetClientHeight(96);
    Label1 = Place<TLabel>(this, 16, 12, 208, 16);
    Label1->SetCaption(szPromptGbk);
    Edit1 = Place<TXPEdit>(this, 16, 32, 208, 21);
    Edit1->SetMaxLength(iMaxLength);
    Button1 = Place<TXPButton>(this, 40, 64, 75, 23, "确定");
    Button1->SetModalResult(1);
    Button1->SetDefault(true);
    Button2 = Place<TXPButton>(this, 125, 64, 75, 23, "取消");
    Button2->SetModalResult(2);
    Button2->SetCancel(true);
    SetActiveControl(Edit1);
}
