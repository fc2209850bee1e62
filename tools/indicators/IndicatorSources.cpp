/*
 * Turns line-based UTF-8 text into indicator groups inside a manager, compiling each formula as it
 * is met. A line's first word picks the step: GROUP opens a group, INDICATOR starts a definition,
 * and further keys fill it in until FORMULA, whose lines up to END are compiled before the
 * indicator joins the current group. Order matters, since a parameter given after the formula is
 * outside the indicator. The first error ends the reading with a message.
 */
#include "IndicatorSources.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

// The word after the key and the rest of the line after it.
bool SplitKey(const std::string& sLine, std::string* psKey, std::string* psRest)
{
    // Only a space divides key and rest, and a run of spaces counts as one: "MODE   2" gives MODE
    // and 2.
    size_t n = sLine.find(' ');
    *psKey = sLine.substr(0, n);
    *psRest = n == std::string::npos ? "" : sLine.substr(sLine.find_first_not_of(' ', n));
    return !psKey->empty();
}

bool ParseParam(const std::string& sRest, CMqIndexParam* pParam)
{
    std::istringstream in(sRest);
    std::string sName;
    double dMin = 0;
    double dMax = 0;
    double dDefault = 0;
    // Reading stops after the third number, so further words on the line are ignored. "N 1 100 5"
    // passes since 1 <= 5 <= 100, while "N 1 100 0" is refused.
    if (!(in >> sName >> dMin >> dMax >> dDefault) || sName.size() > 31 || dMin > dDefault || dDefault > dMax)
        return false;
    *pParam = CMqIndexParam {};
    std::snprintf(pParam->m_szName, sizeof(pParam->m_szName), "%s", sName.c_str());
    pParam->m_dMin = dMin;
    pParam->m_dMax = dMax;
    pParam->m_dDefault = dDefault;
    pParam->m_dExtra = 1.0;
    pParam->m_dValue = dDefault;
    return true;
}

} // namespace

bool ReadIndicatorSources(const std::string& sText, CMqIndexManager* pManager, std::string* psError)
{
    std::istringstream in(sText);
    std::string sLine;
    int nLine = 0;
    CMqIndexGroup* pGroup = nullptr;
    // Owns the indicator being read, so a failure part way frees it. It is empty between
    // indicators, which is how the checks below tell inside from outside.
    std::unique_ptr<CMqIndex> pIndex;
    std::string sNotes;
    auto Fail = [&](const std::string& sWhat) {
        *psError = "line " + std::to_string(nLine) + ": " + sWhat;
        return false;
    };
    while (std::getline(in, sLine)) {
        nLine++;
        // getline takes off only the line feed; a carriage return left from a CRLF file would make
        // a mode of 1 fail its comparison.
        if (!sLine.empty() && sLine.back() == '\r')
            sLine.pop_back();
        if (sLine.empty() || sLine[0] == '#')
            continue;
        std::string sKey;
        std::string sRest;
        SplitKey(sLine, &sKey, &sRest);
        if (sKey == "GROUP") {
            if (sRest.empty())
                return Fail("a group needs a name");
            pGroup = new CMqIndexGroup;
            pGroup->SetName(Utf8ToGbk(sRest).c_str());
            pManager->AddGroup(pGroup);
        } else if (sKey == "INDICATOR") {
            if (!pGroup || pIndex)
                return Fail("an indicator belongs to a group and ends with END");
            std::string sName = Utf8ToGbk(sRest);
            // Counted after the conversion: a Chinese character takes two bytes in GBK, so seven
            // fit and eight, at 16 bytes, do not.
            if (sName.empty() || sName.size() > 15)
                return Fail("an indicator name has 1 to 15 bytes");
            pIndex = std::make_unique<CMqIndex>();
            pIndex->SetName(sName.c_str());
            pIndex->SetFlags(MIF_SYSTEM);
            sNotes.clear();
        } else if (!pIndex) {
            return Fail("\"" + sKey + "\" outside an indicator");
        } else if (sKey == "DESCRIPTION") {
            pIndex->SetDescription(Utf8ToGbk(sRest).c_str());
        } else if (sKey == "MODE") {
            if (sRest != "0" && sRest != "1" && sRest != "2")
                return Fail("the mode is 0, 1 or 2");
            pIndex->SetFlags(MIF_SYSTEM | static_cast<UINT>(sRest[0] - '0'));
        } else if (sKey == "PARAM") {
            CMqIndexParam param;
            if (!ParseParam(sRest, &param))
                return Fail("PARAM <name> <min> <max> <default>, with min <= default <= max");
            if (!pIndex->AddParam(param))
                return Fail("a seventeenth or repeated parameter");
        } else if (sKey == "NOTES") {
            sNotes += (sNotes.empty() ? "" : "\r\n") + sRest;
        } else if (sKey == "FORMULA") {
            std::string sFormula;
            int nFirst = nLine + 1;
            bool bEnded = false;
            // Lines that are blank or start with # belong to the formula here, though blank ones
            // before its first text leave nothing behind. END must be the whole line.
            while (std::getline(in, sLine)) {
                nLine++;
                if (!sLine.empty() && sLine.back() == '\r')
                    sLine.pop_back();
                if (sLine == "END") {
                    bEnded = true;
                    break;
                }
                sFormula += (sFormula.empty() ? "" : "\r\n") + sLine;
            }
            if (!bEnded)
                return Fail("a formula ends with END");
            std::string sGbk = Utf8ToGbk(sFormula);
            std::string sName = GbkToUtf8(pIndex->GetName());
            if (!pIndex->CompileFormula(sGbk.c_str(), MQ_MODE_LOADING)) {
                nLine = nFirst;
                return Fail(sName + ": " + GbkToUtf8(pIndex->GetCompileErrorText()) + " at byte "
                    + std::to_string(pIndex->m_uErrorPos) + " of \"" + sFormula + "\"");
            }
            pIndex->SetNotes(Utf8ToGbk(sNotes).c_str());
            // Releasing also empties pIndex, which lets the next INDICATOR begin.
            pGroup->AddIndex(pIndex.release());
        } else {
            return Fail("unknown key \"" + sKey + "\"");
        }
    }
    if (pIndex)
        return Fail("the last indicator has no FORMULA");
    return true;
}

bool ReadIndicatorSourceFile(const char* szPath, CMqIndexManager* pManager, std::string* psError)
{
    std::string sText;
    if (!ReadWholeFile(szPath, &sText)) {
        *psError = std::string("cannot read ") + (szPath ? szPath : "");
        return false;
    }
    return ReadIndicatorSources(sText, pManager, psError);
}
