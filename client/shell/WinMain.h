// The program's entry: the program folder as the current directory, the write test, the
// disk-space warnings, the application object with its title and icon, the main window and
// the message loop until it closes.
#pragma once

#include <functional>
#include <string>

// fnStarted runs once the application object exists, before the main window is made (a
// driver arms its timers there); the terminal itself passes none.
int TelvaroMain(int argc, char** argv, const std::function<void()>& fnStarted = nullptr);

// The checks before the application starts, in the current program folder; false when the
// program must not run (the reason was shown).
bool CheckProgramFolder();
// Warnings for a program drive under 20 MiB and a user drive under 10 MiB free; each
// names the mount point holding the folder.
void WarnLowDiskSpace(const char* szProgramFolder, const char* szUserFolder);
// When the user folder could not be written: names it and the folder this run uses instead,
// and asks whether later starts keep that one (written back on yes; on no the next start
// tries the named folder again).
void AskToKeepFallbackUserFolder();
// [AppTitle] Title of "..\cfg\setting.ini", at most 30 bytes (cut at a character).
std::string ReadAppTitle();
