#include "platform/kernel/file_io.h"
#include "platform/kernel/log.h"
#include "sim/sheet.h"

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

bool WriteSimSheetDots(const std::string& path, const CSimSheet& sheet)
{
    std::string text;
    size_t count = 0;
    sheet.ForEachDot([&](const SimDot&) { ++count; });
    text.reserve(32 + count * 40);
    text += "velkor-sheet-dots 1 " + std::to_string(count) + "\n";
    char y[64];
    sheet.ForEachDot([&](const SimDot& d) {
        const std::to_chars_result r = std::to_chars(y, y + sizeof y, d.y);
        text += std::to_string(d.x);
        text += ' ';
        text.append(y, r.ptr);
        for (const long long field : {(long long)d.value, (long long)d.plane, (long long)d.channel, (long long)d.nozzle,
                                      (long long)d.engine, (long long)d.column, (long long)d.direction}) {
            text += ' ';
            text += std::to_string(field);
        }
        text += '\n';
    });
    return WriteFileAtomic(path, text.data(), text.size());
}

bool WriteSimSheetFiles(const CSimSheet& sheet, const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path base(folder);
    const bool png = !ec && sheet.WritePng((base / kSimSheetPngName).string());
    const bool dots = !ec && WriteSimSheetDots((base / kSimSheetDotsName).string(), sheet);
    if (png && dots) {
        size_t count = 0;
        sheet.ForEachDot([&](const SimDot&) { ++count; });
        Logf(LogLevel::Info, "sim", "the sheet was written to %s (%zu dots)", folder.c_str(), count);
        return true;
    }
    Logf(LogLevel::Error, "sim", "the sheet cannot be written to the folder %s%s%s", folder.c_str(), ec ? ": " : "",
         ec ? ec.message().c_str() : "");
    return false;
}
