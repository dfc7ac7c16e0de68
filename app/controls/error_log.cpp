/*
 * Writes error records to a daily log file, built from a message's time, code and description
 * texts. LogMessageTo ties this to the main window's message line: it adds the message, optionally
 * shows the record, and appends it to the log.
 */
#include "app/controls/error_log.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/controls/msg_ctrl.h"
#include "app/core/program_files.h"
#include "app/formats/error_texts.h"

namespace {

// The description string with text and details in its first two "%s"; any other '%' stays as it is.
std::string Description(const CString& text, const CString& details)
{
    CString form;
    form.LoadString(kErrorLogDescriptionId);
    std::string f = form.GetString();
    const std::string args[2] = {text.GetString(), details.GetString()};
    std::string out;
    int used = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        // Only the first two "%s" take arguments. For example, "%s - %s (%s)" becomes text, then
        // details, with a literal "%s" left at the end.
        if (used < 2 && f[i] == '%' && i + 1 < f.size() && f[i + 1] == 's') {
            out += args[used++];
            ++i;
        } else {
            out += f[i];
        }
    }
    return out;
}

} // namespace

std::string ErrorLogFileName(const SYSTEMTIME& t)
{
    char name[64];
    // Month-day-year with no padding; for example, 3, 5 and 2024 give "error.3-5-2024.log".
    std::snprintf(name, sizeof name, "error.%d-%d-%d.log", t.wMonth, t.wDay, t.wYear);
    return name;
}

std::string ErrorLogRecord(const SYSTEMTIME& t, UINT code, const CString& text, const CString& details)
{
    char head[80];
    std::snprintf(head, sizeof head, "[%02d:%02d:%02d]\r\nError Code:\r\n   %d\r\n", t.wHour, t.wMinute, t.wSecond,
                  static_cast<int>(code));
    return head + Description(text, details) + " \r\n\r\n";
}

BOOL AppendErrorLog(const std::string& appDir, const SYSTEMTIME& t, UINT code, const CErrorTextMan& texts)
{
    std::filesystem::path folder = std::filesystem::path(appDir) / kErrorLogFolder;
    std::error_code ec;
    // A failure to make the folder is not checked here; it shows up when the file cannot be
    // opened.
    std::filesystem::create_directories(folder, ec);
    CString text, details;
    texts.GetErrorText(code, text, details);
    std::string record = ErrorLogRecord(t, code, text, details);
    // Opened in append mode, so each record is added to the day's file after the earlier ones.
    std::ofstream f(folder / ErrorLogFileName(t), std::ios::binary | std::ios::app);
    if (!f) return FALSE;
    f.write(record.data(), std::streamsize(record.size()));
    f.close();
    // TRUE only when the write and close both succeeded.
    return f.good() ? TRUE : FALSE;
}

void LogMessageTo(CMsgCtrl& line, const CProgramFiles& files, const CErrorTextMan& errorTexts, int level, UINT code,
                  LPCTSTR text, const std::function<void(const MsgRecord&)>& showRecord)
{
    line.AddMessage(level, code, text);
    // The record just added supplies the time and code that are logged, so the log matches what
    // the line shows.
    const MsgRecord* r = line.GetLastMessage();
    if (showRecord) showRecord(*r);
    AppendErrorLog(files.AppDir(), r->time, r->nCode, errorTexts);
}
