// A stored file that could not be read whole is kept, never lost: renamed to the first free
// "<path>.damaged", "<path>.damaged2", ... (an earlier copy is never replaced), and what could
// be read of it written straight back under its name, so that no later save loses it. The
// callers tell the user with the text made here.
#pragma once

#include "platform/core/PlatTypes.h"

#include <cstddef>
#include <string>
#include <vector>

// Sets szPath aside and writes sReadable (a whole file of the nRecords records that could be
// read; nothing is written for none) under its name; when that write fails the damaged copy is
// renamed back. The copy's name, or empty when the file is where it was: nothing may replace
// it then. *pText: the notice for the user (GBK), szWhat naming what the file holds (UTF-8).
std::string KeepFileAside(const char* szPath, const char* szWhat, const std::string& sReadable, size_t nRecords,
                          std::string* pText);

// "<szWhat>无法保存：<the file's full path>" (GBK), szWhat (UTF-8) naming what the file holds.
std::string SaveFailureLine(const char* szWhat, const char* szPath);
// Tells the user in one box that files could not be saved: a line each, then what to check.
void TellSaveFailures(HWND hOwner, const std::vector<std::string>& aLines);
// One file's failure, told at once.
void TellSaveFailed(HWND hOwner, const char* szWhat, const char* szPath);
