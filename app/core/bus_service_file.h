#pragma once
// The session bus's names of the automation object, and the bus's service file that starts the program for a
// caller when it does not run (a start by the operator writes it; the bus then starts the program with the
// automation option).
#include <string>

// The bus names of the automation object.
namespace automation {
constexpr const char* kBusName = "Drovan.Application";
constexpr const char* kObjectPath = "/Drovan/Application";
constexpr const char* kInterface = "Drovan.Application";
// The session bus's service file that starts the program for a caller when it does not run.
constexpr const char* kServiceFileName = "Drovan.Application.service";
// The option the program is started with by the bus.
constexpr const char* kAutomationOption = "--automation";
} // namespace automation

// The service file's path: <user data folder>/dbus-1/services/Drovan.Application.service; empty without a home.
std::string AutomationServiceFilePath();
// The service file's text for the program at exePath (absolute): the bus name and the command line that starts the
// program for the bus.
std::string AutomationServiceFileText(const std::string& exePath);
// Writes the service file for exePath (its folders made when missing) when its content differs from what is
// there; true when the file holds that content afterwards. written: whether it was written now.
bool WriteAutomationServiceFile(const std::string& exePath, bool* written = nullptr);
