// The window that says why calls failed. It is not modal: the batch goes on,
// and it collects the failures of later calls, from any thread, until the
// user closes it. It runs on a thread of the library's own. Windows only.
#pragma once
#include <windows.h>

#include <string>

namespace archiver {

// Adds one entry: a heading (the archive, or what the call was about), a
// sentence for the user, and the engine's own words (UTF-8, lines end in \n).
// Makes the window when there is none. Returns once the entry is shown, or
// after a few seconds at most: it never waits for the caller's other threads.
void ReportFailure(const std::wstring& heading, const std::wstring& summary, const std::string& details);

}  // namespace archiver
