#pragma once
// The module name of the data files' lines in the process log: the program core's, whose files they are.
inline constexpr const char* kAppLogModule = "app";
