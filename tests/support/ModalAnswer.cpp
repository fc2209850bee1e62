#include "support/ModalAnswer.h"

#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"
#include "platform/msg/TickClock.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <typeinfo>

CModalAnswer::CModalAnswer()
{
    m_fnPrevious = SetModalFormHook([this](TForm& form) { Shown(form); });
}

CModalAnswer::~CModalAnswer()
{
    SetModalFormHook(std::move(m_fnPrevious));
    if (!m_qAnswers.empty())
        ADD_FAILURE() << m_qAnswers.size() << " modal answer(s) never taken: the forms they expect never came";
}

bool CModalAnswer::WaitForForms(int iTimeoutMs)
{
    const DWORD uStart = GetRealTickCount();
    while (!m_qAnswers.empty()) {
        if (GetRealTickCount() - uStart >= static_cast<DWORD>(iTimeoutMs)) {
            ADD_FAILURE() << m_qAnswers.size() << " modal answer(s) dropped after " << iTimeoutMs
                          << " ms: the forms they expect never came";
            m_qAnswers.clear();
            return false;
        }
        ProcessMessages();
        Sleep(2);
    }
    return true;
}

void CModalAnswer::Shown(TForm& form)
{
    SHOWN shown;
    shown.sClass = typeid(form).name();
    shown.sCaption = GbkToUtf8(form.Caption());
    shown.hForm = form.Handle();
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
        if (IsWindow(hForm) && pForm->Modal())
            Watch(pForm, uIndex);
    });
}

void CModalAnswer::Watch(TForm* pForm, size_t uIndex)
{
    const HWND hForm = m_aShown[uIndex].hForm;
    QTimer::singleShot(m_iTimeoutMs, &m_timerOwner, [this, hForm, pForm, uIndex]() {
        if (!IsWindow(hForm) || !pForm->Modal())
            return;
        // Shown again since: that session has its own watch.
        for (size_t i = uIndex + 1; i < m_aShown.size(); i++)
            if (m_aShown[i].hForm == hForm)
                return;
        ADD_FAILURE() << "modal form " << m_aShown[uIndex].sClass << " \"" << m_aShown[uIndex].sCaption
                      << "\" stayed open " << m_iTimeoutMs << " ms after its answer";
        pForm->SetModalResult(mrCancel);
    });
}
