#pragma once
// The module name of the image work's lines in the process log: the program core's, for which it works.
inline constexpr const char* kAppLogModule = "app";
