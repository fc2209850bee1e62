// Answers the modal forms a test opens, one after the other, from inside each form's own
// modal loop: an answer sets the form's controls and returns the modal result the form ends
// with. A form shown with no answer left ends with mrCancel and is counted as unanswered.
// Nothing waits for ever: a form still open m_iTimeoutMs after its answer fails the test and
// ends with mrCancel; WaitForForms gives up on forms that never come; answers never taken
// fail the test when the helper goes.
#pragma once

#include "platform/forms/Forms.h"

#include <QObject>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class CModalAnswer {
public:
    // Sets the form's controls; returns its ModalResult, or mrNone when the answer has closed
    // the form itself (a button that checks and sets the result).
    typedef std::function<int(TForm& Form)> Answer;

    struct SHOWN {
        std::string sClass;   // the form's class name, as typeid gives it
        std::string sCaption; // UTF-8
        HWND hForm = nullptr;
        bool bInLoop = false; // the answer ran while the form's modal loop was running
        bool bAnswered = false;
    };

    CModalAnswer();
    ~CModalAnswer();
    CModalAnswer(const CModalAnswer&) = delete;
    CModalAnswer& operator=(const CModalAnswer&) = delete;

    void Queue(Answer fnAnswer) { m_qAnswers.push_back(std::move(fnAnswer)); }
    // An answer for a form of class T; another class is cancelled and noted in m_aWrongClass.
    template <class T>
    void QueueFor(std::function<int(T& Form)> fnAnswer)
    {
        Queue([this, fnAnswer](TForm& form) {
            if (T* p = dynamic_cast<T*>(&form))
                return fnAnswer(*p);
            m_aWrongClass.push_back(m_aShown.empty() ? std::string() : m_aShown.back().sClass);
            return int(mrCancel);
        });
    }
    // Answers not used yet.
    size_t Pending() const { return m_qAnswers.size(); }

    // Handles messages until every queued answer has been taken by a form (one opened by a
    // posted message or a timer), for at most iTimeoutMs. When time runs out the test fails
    // and the answers left are dropped: a later form must not take an answer meant for one
    // that never came. True when all were taken.
    bool WaitForForms(int iTimeoutMs);
    bool WaitForForms() { return WaitForForms(m_iTimeoutMs); }

    std::vector<SHOWN> m_aShown;
    std::vector<std::string> m_aWrongClass;
    int m_iTimeoutMs = 2000;

private:
    void Shown(TForm& form);
    // Ends the form with mrCancel when its shown session uIndex is still running.
    void Watch(TForm* pForm, size_t uIndex);

    std::deque<Answer> m_qAnswers;
    ModalFormHook m_fnPrevious;
    QObject m_timerOwner; // its timers die with the helper
};
