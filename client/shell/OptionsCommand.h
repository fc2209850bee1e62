// The options command's preparation of the display-options dialog.
#pragma once

class TQuoteOptionDlg;

constexpr int MAX_DETAIL_IDS = 26;

// The ids of a "DetailItem" text: up to 26 integers separated by commas into a zero-filled
// array; the count of those before the first 0.
int ParseDetailItems(const char* szText, int (&anIds)[32]);

// The dialog as the options command shows it: its caption, no instrument, the first page, no
// "save as default" box, and the controls from "%sSETTING.INI" and "%sdefui.ini".
void PrepareOptionsDialog(TQuoteOptionDlg& dialog);
