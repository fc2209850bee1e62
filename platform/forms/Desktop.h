// The desktop's own handlers: web addresses open in the user's browser. GUI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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
