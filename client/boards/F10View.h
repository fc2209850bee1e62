// The F10 view: an instrument's company-information sections from the cache (a 16-entry
// section index and one text file), asked for from the quote service when missing; a header
// with the instrument, the section tabs and the previous and next instruments.
#pragma once

#include "client/shell/Views.h"

#include <cstdint>
#include <string>

class CTextPage;
class TPopupMenu;
class TRichEdit;

enum : int {
    F10_ENTRIES = 16,
    F10_ENTRY_SIZE = 256,
    F10_KIND = 1,
    F10_WIDE = 810, // narrower headers show fewer tabs and a hint
};

// One entry of the section index, read with every field bounded.
struct F10Entry {
    std::string sTitle;  // GBK, at most 64 bytes
    std::string sServer; // at most 80 bytes
    uint32_t uOffset;    // 0xFFFFFFFF: the whole file
    uint32_t uLength;
};
F10Entry ReadF10Entry(const BYTE* pEntry);

// The header's geometry for a client width: the tab columns and the boxes.
struct F10Header {
    int nColumns;  // min(8, (W - 210) / 75), at least 0
    RECT rcPrev;   // upper box: the previous instrument
    RECT rcNext;   // lower box
    int ySeparator;
    bool bHint;
};
F10Header F10HeaderOf(int iWidth);
// The tab's rectangle of row r (0..1) and column c.
RECT F10TabRect(int r, int c);
// The entry number of a tab under a point, -1 when none.
int F10TabAt(int iWidth, int x, int y);

// Reads a section of the text file into memory, clamped to the file and to the F10 text
// limit. False when the section counts as missing: no file, zero length, a first piece
// (4096 bytes or all of it) not fully present, or a first byte 0.
bool ReadF10Section(const char* szPath, uint32_t uOffset, uint32_t uLength, std::string* pText);

namespace boards {

class TTextForm : public ::TTextForm {
public:
    TTextForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TTextForm() override;

    void InitAfterShow() override;
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void ApplyColors() override;
    COLORREF CmdBoxBackColor() const override;
    void PrintView() override;
    void WndProc(TMessage& Message) override;
    void ShowSection(bool bRequest) override;

    // Asks for the index when the cache's is missing or old, else shows section 0.
    void LoadText();
    bool RequestIndex();
    void LoadIndex();
    void RequestSection();
    void Reload();
    // The previous or next instrument, as the header shows them.
    STKPTR Neighbour(bool bNext) const;
    void Step(bool bNext);
    F10Entry Entry(int i) const { return ReadF10Entry(m_abIndex + i * F10_ENTRY_SIZE); }
    size_t PrintOn(CTextPage& page, int iYear);
    // The cache path of the instrument's index or text file; false for an unsafe code.
    bool FilePath(const char* szSuffix, char* szPath) const;

    TRichEdit* RichEdit1 = nullptr;
    TPopupMenu* PopupMenu1 = nullptr; // the text box's menu
    int m_iSection = 0;
    int m_nIndexRequests = 0;
    int m_nSectionRequests = 0;

protected:
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;

private:
    const std::vector<STKPTR>* List() const;
    BYTE m_abIndex[F10_ENTRIES * F10_ENTRY_SIZE] = {};
};

} // namespace boards

TMultiViewChild* MakeF10View(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                             EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
