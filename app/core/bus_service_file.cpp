// The bus's service file that starts the program for a caller.
#include "app/core/bus_service_file.h"

#include "platform/kernel/file_io.h"
#include "platform/kernel/system.h"

namespace {

// Text inside double quotes of a service file's command line: the quote, the backslash and the two characters a
// shell would expand are escaped.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string AutomationServiceFilePath()
{
    const std::string data = GetUserFolder(UserFolder::Data);
    if (data.empty()) return "";
    return data + "/dbus-1/services/" + automation::kServiceFileName;
}

std::string AutomationServiceFileText(const std::string& exePath)
{
    return std::string("[D-BUS Service]\nName=") + automation::kBusName + "\nExec=" + Quoted(exePath) + " " +
           automation::kAutomationOption + "\n";
}

bool WriteAutomationServiceFile(const std::string& exePath, bool* written)
{
    if (written) *written = false;
    const std::string path = AutomationServiceFilePath();
    if (path.empty() || exePath.empty() || exePath[0] != '/') return false;
    return WriteTextIfChanged(path, AutomationServiceFileText(exePath), written);
}
