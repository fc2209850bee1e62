// A demo tree generated into a test's temporary installation tree.
#pragma once

#include "platform/core/PlatFile.h"
#include "support/ProgramFolder.h"
#include "tools/demogen/DemoTree.h"

#include <string>

// Generates the tree from the tree's "bin", the current directory given back after; the
// generator's error, or empty when the tree was written.
inline std::string GenerateDemoIn(const CTempFolder& tree, const DemoOptions& options)
{
    const std::string sProgram = GetCurrentDirectory();
    if (!EnterProgramFolder(tree))
        return "the demo tree's program folder cannot be entered";
    std::string sError;
    const bool bWritten = GenerateDemoTree(options, &sError);
    if (!SetCurrentDirectory(sProgram.c_str()))
        return "the test's program folder cannot be entered again";
    return bWritten ? std::string() : "the demo tree was not written: " + sError;
}
