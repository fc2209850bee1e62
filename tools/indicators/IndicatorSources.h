// The readable sources of the default indicators (MqIndexS.txt beside this file): groups of
// indicators with their descriptions, modes, parameters, notes and formulas.
#pragma once

#include "mqindex/mqindex.h"

#include <string>

// Adds the groups of the source text (UTF-8) to the manager as compiled system definitions
// (texts in GBK). False with a message naming the line, or the indicator and the compiler's
// error, when anything is wrong; the manager then holds the groups read so far.
bool ReadIndicatorSources(const std::string& sText, CMqIndexManager* pManager, std::string* psError);

// The same for the sources in a file (a path as the program writes it, or a POSIX one);
// false with a message naming the file when it cannot be read.
bool ReadIndicatorSourceFile(const char* szPath, CMqIndexManager* pManager, std::string* psError);
