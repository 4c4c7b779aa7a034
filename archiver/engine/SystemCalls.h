// Two Windows calls that 7-Zip's engine makes on every archive call, answered
// by the library (the engine is compiled with its calls renamed to these):
// under Wine each would cost a round trip to the server, or three processes.
//   GetFileInformationByHandle: for the volume's serial number Wine asks its
//     mount manager, another process, on every file the engine reads. The
//     engine uses the serial and the file's index only to find a file's other
//     hard links; under Wine a file with no others is answered from the
//     handle's own information, without them. Elsewhere, and for a file with
//     hard links, the call is made as it is.
//   GetProcessAffinityMask: asked about nine times per call; answered once
//     per call (NewEngineCall starts a call).
#pragma once
#include <windows.h>

extern "C" {
BOOL WINAPI Engine_GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
BOOL WINAPI Engine_GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask);
}

namespace archiver {
void NewEngineCall();
}
