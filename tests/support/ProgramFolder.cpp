#include "support/ProgramFolder.h"

#include "platform/core/PlatFile.h"

bool EnterProgramFolder(const CTempFolder& tree)
{
    std::string sBin = tree.Program() + "bin";
    CreateDirectory(sBin.c_str());
    return SetCurrentDirectory(sBin.c_str()) != FALSE;
}
