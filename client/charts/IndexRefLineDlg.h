// "参考线": up to 16 reference-line values of an indicator in two grids; OK replaces the
// indicator's reference lines.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"

#include <string_view>

class CMqIndex;

// The number a reference-line cell holds: leading characters up to a digit, sign or point are
// skipped; the number runs over digits, one point and a sign only as its first character.
// False when there is none; *pnDecimals counts the characters after the point.
bool ScanRefLineNumber(std::string_view sCell, double* pdValue, int* pnDecimals);

class TIndexRefLineDlg : public TForm {
public:
    TIndexRefLineDlg(TComponent* AOwner, CMqIndex* pIndex);

    // Replaces the indicator's reference lines and closes with OK.
    void Button1Click();

    TStringGrid* StringGrid1;
    TStringGrid* StringGrid2;
    TButton* Button1;
    TButton* Button2;

    CMqIndex* m_pIndex;

private:
    void StringGrid1KeyDown(WORD& Key);
};
