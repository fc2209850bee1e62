// The dialogs of the drawing tools: the text and font of a new text label, and the dates,
// prices and colour of a drawn figure's anchors.
#pragma once

#include "client/charts/LineTool.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <functional>

class TPanel;
class TDateTimePicker;
class TXPButton;

// Tests run these dialogs here instead of ShowModal: the function gets the built dialog and
// returns its modal result. Empty: ShowModal.
extern std::function<int(TForm& Dialog)> g_fnRunLineDialog;
// Shows a dialog modally with the modal-dialog flag set.
int RunLineDialog(TForm& Dialog);

// The label's members it fills: text, text extent, font height, style bits (1 bold, 2 italic,
// 4 underline, 8 strike-out), colour and face, the texts GBK in buffers of the label's sizes.
// The dialog works on its own copies and writes them out only on OK with a text.
class TTextLineDlg : public TForm {
public:
    TTextLineDlg(char (&szText)[kLabelTextBytes], SIZE* pExtent, int32_t* pnHeight, uint32_t* puStyle,
                 uint32_t* pcrColor, char (&szFace)[kLabelFaceBytes]);

    // "字体": the font dialog with the current colour; its choice becomes the label's font.
    void Button3Click(TObject* Sender);
    // "确定": keeps the text and measures it; an empty text cancels.
    void Button1Click(TObject* Sender);

    TEdit* Edit1;
    TButton* Button3;
    TButton* Button1;
    TButton* Button2;
    TFontDialog* FontDialog;

    // The font chosen so far: a new label's defaults until the font dialog changes them.
    int32_t m_nHeight = 15;
    uint32_t m_uStyle = 0;
    uint32_t m_crColor = 0;
    char m_szFace[kLabelFaceBytes] = {};

private:
    char* m_pszText;
    SIZE* m_pExtent;
    int32_t* m_pnHeight;
    uint32_t* m_puStyle;
    uint32_t* m_pcrColor;
    char* m_pszFace;
};

// Extent of a label's text with its font: weight 700 when bold, the other style bits as the
// font's, half the absolute height wider when italic.
SIZE MeasureLabelText(const char* szText, int32_t nHeight, uint32_t uStyle, const char* szFace);

class TLinePropertyDlg : public TForm {
public:
    TLinePropertyDlg(const TLine* pLine, TComponent* AOwner);

    // "颜色": the colour dialog; its choice becomes the figure's colour.
    void XPButton1Click(TObject* Sender);
    // "确定": the anchors' copies take the dates, times and prices shown.
    void XPButton2Click(TObject* Sender);
    // The copies' times and prices and the colour into a figure of the same anchors; its
    // screen points are the caller's to recompute.
    void CopyTo(TLine* pLine) const;

    TLabel *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    TDateTimePicker *DateTimePicker1, *DateTimePicker2, *DateTimePicker3, *DateTimePicker4;
    TEdit *Edit1, *Edit2;
    TPanel *Panel1, *Panel2;
    TXPButton *XPButton1, *XPButton2, *XPButton3;
    TColorDialog* ColorDialog1;

    uint32_t m_uType;
    int m_nAnchors;
    LinePoint m_aPoints[2];
    COLORREF m_crColor;
};

// A price as the property dialog reads it: the whole text a decimal number within the range
// of a price; else 0.
float ReadPriceText(const std::string& sText);

// The text-label question of a new label (TLine's text asker).
bool AskTextLabel(TLine* pLine);
