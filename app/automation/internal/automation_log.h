#pragma once
// The module name of the automation object's lines in the process log: the program core's, on which it works.
inline constexpr const char* kAppLogModule = "app";
