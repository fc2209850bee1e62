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

std::vector<std::string> CMsgBoxRecorder::Texts() const
{
    std::vector<std::string> a;
    for (const CALL& c : m_aCalls)
        a.push_back(c.sText);
    return a;
}

std::vector<std::string> BoxTexts(const char* szText)
{
    if (!szText || !*szText)
        return {};
    return {szText};
}
