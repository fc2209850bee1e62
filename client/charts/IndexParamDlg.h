// "指标参数": the values of one chart indicator's parameters for the chart's period, with
// range checks, "恢复默认值" and "应用到所有周期". The caller reads the boxes after OK.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class CMqIndex;

// The captions of the cycle codes 0-14.
extern const char* const g_szCycleNames[15];

class TIndexParamDlg : public TForm {
public:
    // nCycle is the chart's cycle code 0-14.
    TIndexParamDlg(TComponent* AOwner, CMqIndex* pIndex, int nCycle);

    // The range check; closes with OK when every box passes.
    void Button1Click();
    // Each used box shows its parameter's default.
    void Button3Click();
    // The number in box i; false when it holds none.
    bool Value(int i, double* pdValue) const;

    TLabel* Labels[16];
    TEdit* Edits[16];
    TCheckBox* CheckBox1;
    TMemo* Memo1;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;

    CMqIndex* m_pIndex;
    int m_nCycle;

private:
    int UsedCount() const;
};
