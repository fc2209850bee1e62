// Answers message boxes in a test instead of showing them, and keeps what they said.
#pragma once

#include "platform/win/MsgBox.h"

#include <deque>
#include <string>
#include <vector>

class CMsgBoxRecorder {
public:
    struct CALL {
        HWND hOwner;
        std::string sText; // UTF-8
        std::string sCaption;
        UINT uType;
    };

    // Every box is answered with iDefaultAnswer unless answers were queued.
    explicit CMsgBoxRecorder(int iDefaultAnswer = IDOK);
    ~CMsgBoxRecorder();
    CMsgBoxRecorder(const CMsgBoxRecorder&) = delete;
    CMsgBoxRecorder& operator=(const CMsgBoxRecorder&) = delete;

    // The next boxes get these answers, in order.
    void QueueAnswer(int iAnswer) { m_qAnswers.push_back(iAnswer); }

    std::vector<CALL> m_aCalls;

    // The texts of the boxes shown, in order.
    std::vector<std::string> Texts() const;

private:
    int m_iDefaultAnswer;
    std::deque<int> m_qAnswers;
    MessageBoxRecorder m_fnPrevious;
};

// The box texts a case expects: szText alone, or none for nullptr or "".
std::vector<std::string> BoxTexts(const char* szText);
