#include "support/MsgBoxRecorder.h"

CMsgBoxRecorder::CMsgBoxRecorder(int iDefaultAnswer)
    : m_iDefaultAnswer(iDefaultAnswer)
{
    m_fnPrevious = SetMessageBoxRecorder([this](HWND hOwner, const std::string& sText, const std::string& sCaption, UINT uType) {
        m_aCalls.push_back(CALL{hOwner, sText, sCaption, uType});
        if (m_qAnswers.empty())
            return m_iDefaultAnswer;
        const int iAnswer = m_qAnswers.front();
        m_qAnswers.pop_front();
        return iAnswer;
    });
}

CMsgBoxRecorder::~CMsgBoxRecorder()
{
    SetMessageBoxRecorder(std::move(m_fnPrevious));
}
