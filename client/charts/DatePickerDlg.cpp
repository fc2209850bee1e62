/*
 * Builds the whole dialog in its constructor: the controls first, then the window size and button
 * places reckoned from the controls' own sizes, then the starting date.
 */
#include "client/charts/DatePickerDlg.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatTime.h"
#include "platform/win/Display.h"

TDatePickerDlg::TDatePickerDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    SetCaption(GBK("选择日期"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    MonthCalendar1 = new TMonthCalendar(this);
    MonthCalendar1->SetBounds(0, 0, 267, 154);
    Button1 = new TXPButton(this);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    Button1->SetModalResult(mrOk);
    Button2 = new TXPButton(this);
    Button2->SetCaption(GBK("取消"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);

    // The window's size with its frame, as the layout is reckoned; the client area is that
    // less the caption and the dialog frame.
    const int nBorder = GetSystemMetrics(SM_CXBORDER);
    const int nCaption = GetSystemMetrics(SM_CYCAPTION);
    // With a calendar 267 wide and a border of 1 this gives 273.
    const int nWidth = MonthCalendar1->Width() + 2 * nBorder + 4;
    const int nHeight = MonthCalendar1->Height() + Button1->Height() + nBorder + nCaption + 18;
    SetClientWidth(nWidth - 2 * GetSystemMetrics(SM_CXDLGFRAME));
    SetClientHeight(nHeight - nCaption - 2 * GetSystemMetrics(SM_CYDLGFRAME));
    Button1->SetTop(MonthCalendar1->Height() + 7);
    Button2->SetTop(Button1->Top());
    // Both buttons are placed from the right edge: 12 pixels remain after the second, and 17 less
    // 12 leaves a gap of 5 between them.
    Button1->SetLeft(nWidth - Button2->Width() - Button1->Width() - 17);
    Button2->SetLeft(nWidth - Button2->Width() - 12);

    SYSTEMTIME stToday{};
    GetLocalTime(&stToday);
    MonthCalendar1->SetDate(stToday);
    // Comes last, when the controls exist and are laid out.
    DoCreate();
}
