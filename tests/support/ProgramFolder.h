// The program folder of a test's installation tree.
#pragma once

#include "support/TempFolder.h"

// Makes the tree's "bin" the program folder: created when missing and entered as the current
// directory. False when it could not be entered.
bool EnterProgramFolder(const CTempFolder& tree);
