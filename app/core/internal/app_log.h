#pragma once
// The module name of the core's lines in the process log.
inline constexpr const char* kAppLogModule = "app";
