#include "client/shell/InputTextDlg.h"

#include "platform/core/GbkCodec.h"

TInputTextDlg::TInputTextDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(300);
    SetClientHeight(112);
    Label1 = new TLabel(this);
    Label1->SetBounds(12, 12, 270, 14);
    Label1->SetCaption(GBK("请输入:"));
    Edit1 = new TEdit(this);
    Edit1->SetBounds(12, 32, 276, 21);
    CheckBox1 = new TCheckBox(this);
    CheckBox1->SetBounds(12, 60, 276, 17);
    CheckBox1->SetCaption(GBK("全部"));
    CheckBox1->SetChecked(true);
    Button1 = new TButton(this);
    Button1->SetBounds(132, 82, 75, 24);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    Button1->SetModalResult(mrOk);
    Button2 = new TButton(this);
    Button2->SetBounds(213, 82, 75, 24);
    Button2->SetCaption(GBK("取消"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);
    OnShow = [this](TObject*) { FormShow(); };
    DoCreate();
}

void TInputTextDlg::Prepare(const char* szCaption, const char* szPrompt, const char* szCheck, int iMode,
                            int iMaxLength)
{
    SetCaption(szCaption ? szCaption : "");
    Label1->SetCaption(szPrompt ? szPrompt : "");
    CheckBox1->SetVisible(szCheck != nullptr);
    if (szCheck)
        CheckBox1->SetCaption(szCheck);
    Edit1->SetText("");
    if (iMode == 1)
        Edit1->SetPasswordChar('*');
    Edit1->SetMaxLength(iMaxLength > 0 ? iMaxLength : 0);
}

void TInputTextDlg::FormShow()
{
    SetActiveControl(Edit1);
    if (Edit1->CanFocus())
        Edit1->SetFocus();
}
