// The desktop's own handlers: web addresses open in the user's browser, local files and
// folders in the desktop's viewer for them (both through xdg-open when it is on the PATH, else
// through Qt's services); outside programs start. GUI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Opens an http or https address (GBK, surrounding blanks ignored) with the desktop's URL
// handler. False without asking the desktop for any other scheme, an address without a
// host or with control characters, or when the handler fails. Characters outside ASCII
// go out percent-encoded as UTF-8.
bool OpenUrl(std::string_view sUrlGbk);

// Tests take the addresses instead of the desktop: while a launcher is installed, OpenUrl
// hands it the encoded address (ASCII) and returns its result. An empty function restores
// the desktop. Returns the launcher it replaced.
typedef std::function<bool(const std::string& sEncodedUrl)> UrlLauncher;
UrlLauncher SetUrlLauncher(UrlLauncher fnLauncher);

// Whether the clipboard holds text now.
bool ClipboardHasText();

// Opens an existing local file or folder (a program path, GBK) with the desktop's handler,
// as a file address. False without asking the desktop when the path is empty or names
// nothing, or when the handler fails. The URL launcher above takes these addresses too.
bool OpenLocalPath(std::string_view sPathGbk);

// Starts an outside program (a program path, GBK) with its arguments (GBK, passed as they
// are, never through a shell), detached, in sFolderGbk or, when that is empty, in the
// program's own folder. False without starting anything when the program is not an
// executable file or the folder does not exist; false when the system cannot start it.
bool StartProgram(std::string_view sProgramGbk, const std::vector<std::string>& aArgsGbk = {},
                  std::string_view sFolderGbk = {});

// Tests take the programs instead of the system: while a launcher is installed,
// StartProgram hands it the program's and the folder's absolute POSIX paths and the
// arguments (UTF-8), and returns its result. An empty function restores the system.
typedef std::function<bool(const std::string& sProgram, const std::vector<std::string>& aArgs,
                           const std::string& sFolder)>
    ProgramLauncher;
ProgramLauncher SetProgramLauncher(ProgramLauncher fnLauncher);
