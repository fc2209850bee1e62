// What the drawn-line and reference-line files share: reading a whole file with a size cap,
// keeping a damaged or unknown file aside instead of losing it (its readable records written
// straight back under the live name), and telling the user once.
// The files open no message box themselves (they are read inside paints and mouse handlers):
// they leave notices that the view shows after its handler has returned.
#pragma once

#include "platform/core/PlatFile.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

enum FIGURE_FILE_STATUS {
    FF_OK = 0,      // read (or written) whole
    FF_ABSENT,      // no file yet: nothing stored
    FF_KEPT_ASIDE,  // damaged, newer or unknown: renamed, what could be read is in the result
                    // and back in the live file
    FF_UNREADABLE,  // exists but cannot be read or kept aside: left alone, nothing may replace it
    FF_WRITE_FAILED // the new contents could not be written; the old file is unchanged
};

// Files larger than this are not figure files of ours.
constexpr long long kMaxFigureFileBytes = 64LL * 1024 * 1024;

// Reads szPath whole: FF_OK, FF_ABSENT, or FF_UNREADABLE when reading fails (the file is then
// not damaged, only out of reach). An oversized file reads as FF_OK with no bytes, which no
// parser takes.
FIGURE_FILE_STATUS ReadFigureFile(const char* szPath, std::string* pBytes);

// Renames szPath to the first free "<path>.damaged", "<path>.damaged2", ..., writes sReadable
// (a whole file of the nRecords records that could be read) under szPath and leaves a notice
// once per process and kind. When that write fails the damaged file is renamed back. The
// damaged copy's name, or empty when the file is where it was.
std::string KeepFigureFileAside(const char* szPath, int iKind, const std::string& sReadable, size_t nRecords);

// Leaves a notice that a save could not be written: once for a run of failed saves of a kind,
// again after a save of that kind was written (a new failure the user cannot know of).
void TellFigureSaveFailed(const char* szPath, int iKind);

// A save of the kind was written: its next failure is told.
void FigureSaveWritten(int iKind);

// Leaves a notice once per process and kind that a save left out figures whose records
// would not be read back.
void TellFiguresNotStored(int iKind, size_t nFigures);

// A message for the user: GBK text and caption, and the message box's icon.
struct FIGURE_FILE_NOTICE {
    std::string sText;
    std::string sCaption;
    unsigned uIcon = 0;
};

// The notices left since the last call, oldest first (at most one per kind and cause).
std::vector<FIGURE_FILE_NOTICE> TakeFigureFileNotices();

// Kinds for the notices above.
enum : int { FIGURE_KIND_LINES = 0, FIGURE_KIND_REFLINES = 1 };

// Lets the next notices of each kind be left again and drops those waiting (a test starts
// afresh).
void ResetFigureFileNotices();

// Copies a field read from a file into a terminated string of the same size.
void TerminateField(char* p, size_t n);

// A file of fixed records: four magic bytes, a count, the records.
template <class R>
std::string BuildFigureRecords(const char* szMagic, const std::vector<R>& records)
{
    std::string bytes(szMagic, 4);
    const uint32_t uCount = static_cast<uint32_t>(records.size());
    bytes.append(reinterpret_cast<const char*>(&uCount), 4);
    for (const R& rec : records)
        bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    return bytes;
}

// Reads a file of records with its parser; a file the parser does not take whole is kept
// aside and what could be read of it, also in *pRecords, replaces it; one that cannot be read
// or kept aside is unreadable.
template <class R>
FIGURE_FILE_STATUS ReadFigureRecords(const char* szPath, int iKind, const char* szMagic,
                                     bool (*pfnParse)(const uint8_t*, size_t, std::vector<R>*),
                                     std::vector<R>* pRecords)
{
    pRecords->clear();
    std::string bytes;
    const FIGURE_FILE_STATUS status = ReadFigureFile(szPath, &bytes);
    if (status != FF_OK)
        return status;
    if (pfnParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pRecords))
        return FF_OK;
    if (KeepFigureFileAside(szPath, iKind, BuildFigureRecords(szMagic, *pRecords), pRecords->size()).empty()) {
        pRecords->clear();
        return FF_UNREADABLE;
    }
    return FF_KEPT_ASIDE;
}
