#include "support/ModalAnswer.h"

#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"

#include <QTimer>

#include <typeinfo>

CModalAnswer::CModalAnswer()
{
    m_fnPrevious = SetModalFormHook([this](TForm& form) { Shown(form); });
}

CModalAnswer::~CModalAnswer()
{
    SetModalFormHook(std::move(m_fnPrevious));
}

void CModalAnswer::Shown(TForm& form)
{
    SHOWN shown;
    shown.sClass = typeid(form).name();
    shown.sCaption = GbkToUtf8(form.Caption());
    m_aShown.push_back(shown);
    const size_t uIndex = m_aShown.size() - 1;
    Answer fnAnswer;
    if (!m_qAnswers.empty()) {
        fnAnswer = std::move(m_qAnswers.front());
        m_qAnswers.pop_front();
    }
    // The answer waits for the form's loop to turn.
    const HWND hForm = form.Handle();
    TForm* pForm = &form;
    QTimer::singleShot(0, &m_timerOwner, [this, hForm, pForm, uIndex, fnAnswer]() {
        if (!IsWindow(hForm) || !pForm->Modal())
            return;
        m_aShown[uIndex].bInLoop = true;
        m_aShown[uIndex].bAnswered = static_cast<bool>(fnAnswer);
        const int iResult = fnAnswer ? fnAnswer(*pForm) : int(mrCancel);
        if (iResult != mrNone && IsWindow(hForm) && pForm->Modal())
            pForm->SetModalResult(iResult);
    });
}
