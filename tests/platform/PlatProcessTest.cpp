// Programs started with entries set over this process's environment.
#include "platform/core/PlatProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The entries of the environment a shell was started with (its own copy, as it came) whose
// names begin with TELVARO_SPAWN_, in their order.
std::vector<std::string> StartedWith(const std::vector<std::string>& environment)
{
    CTempFolder folder;
    const std::string sOut = folder.Native("env.txt");
    int iError = 0;
    const long pid = SpawnProgram("/bin/sh", {"-c", "tr '\\000' '\\n' < /proc/$$/environ > '" + sOut + "'"}, nullptr,
                                  false, &iError, environment);
    EXPECT_GE(pid, 0) << iError;
    EXPECT_EQ(pid < 0 ? -1 : WaitProgram(pid), 0);
    std::vector<std::string> entries;
    std::istringstream in(TakeFile(sOut));
    for (std::string s; std::getline(in, s);) {
        if (s.rfind("TELVARO_SPAWN_", 0) == 0)
            entries.push_back(s);
    }
    return entries;
}

} // namespace

// The child has the entries given, each once, in place of inherited ones of the same name (a
// name that only begins another's replaces nothing), beside the rest of this process's
// environment.
TEST(PlatProcess, TheChildTakesTheEnvironmentEntriesGivenOverThisProcesss)
{
    setenv("TELVARO_SPAWN_A", "inherited", 1);
    setenv("TELVARO_SPAWN_AB", "kept", 1);
    const std::vector<std::string> given
        = StartedWith({"TELVARO_SPAWN_A=given", "TELVARO_SPAWN_D=a=b", "TELVARO_SPAWN_NOT_AN_ENTRY"});
    const std::vector<std::string> inherited = StartedWith({});
    unsetenv("TELVARO_SPAWN_A");
    unsetenv("TELVARO_SPAWN_AB");
    EXPECT_EQ(given, (std::vector<std::string> {"TELVARO_SPAWN_AB=kept", "TELVARO_SPAWN_A=given", "TELVARO_SPAWN_D=a=b"}));
    EXPECT_EQ(inherited, (std::vector<std::string> {"TELVARO_SPAWN_A=inherited", "TELVARO_SPAWN_AB=kept"}));
}
