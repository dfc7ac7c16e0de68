#pragma once
// Starting another program: by a bare name from a folder, under the same rules as loading a library from it.
#include "platform/kernel/velkor_kernel_export.h"

#include <string>
#include <vector>

VELKOR_KERNEL_INTERFACE_BEGIN

// Starts the program name (a bare file name) of folder with args, without a shell and without waiting for it. The
// same rules as a library's (library.h): only from that folder, and only a file and folders nobody else can
// change. False, the reason logged, for a name that is not bare, a file that is not there or not executable, or a
// start that failed; true once the program runs (its end is not waited for).
[[nodiscard]] bool StartProgram(const std::string& folder, const std::string& name,
                                const std::vector<std::string>& args = {});
// Starts the program as StartProgram does and waits for its end: its exit status, or -1 when it was refused, could
// not start or did not end by itself (a signal).
int RunProgram(const std::string& folder, const std::string& name, const std::vector<std::string>& args = {});

VELKOR_KERNEL_INTERFACE_END
