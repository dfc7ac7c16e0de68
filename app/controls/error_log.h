#pragma once
// The daily error log and the main window's error reporter. Each reported message is appended as one record to
// "LogFile/Tips/error.<month>-<day>-<year>.log" in the program folder, dated by the message's local time.
#include <functional>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/ui/uitypes.h"

class CErrorTextMan;
class CMsgCtrl;
class CProgramFiles;
struct MsgRecord;

constexpr const char* kErrorLogFolder = "LogFile/Tips";
// The text of a record's description: the code's two description texts in its two "%s".
constexpr UINT kErrorLogDescriptionId = 51653;

// "error.3-5-2024.log": month, day and year without leading zeros.
std::string ErrorLogFileName(const SYSTEMTIME& t);
// One record: "[hh:mm:ss]\r\nError Code:\r\n   <code>\r\n<description> \r\n\r\n".
std::string ErrorLogRecord(const SYSTEMTIME& t, UINT code, const CString& text, const CString& details);
// Appends the record of the message to the day's file below the program folder, making the folder when it is
// missing. FALSE, nothing written, when the folder or the file cannot be had.
BOOL AppendErrorLog(const std::string& appDir, const SYSTEMTIME& t, UINT code, const CErrorTextMan& texts);

// What the main window's error reporter does: the message goes on the line as a new record; showRecord (when
// given) shows it in the print records window; then the record is appended to the day's error log below the
// program folder, described by the error texts.
void LogMessageTo(CMsgCtrl& line, const CProgramFiles& files, const CErrorTextMan& errorTexts, int level, UINT code,
                  LPCTSTR text, const std::function<void(const MsgRecord&)>& showRecord = {});
