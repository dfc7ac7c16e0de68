/*
 * Moves each existing path that the program could not read to a new name carrying a timestamp,
 * before the program writes its own file there. All paths in one call share the same stamp. A
 * failure is logged and returned but does not stop the other paths.
 */
#include "app/core/internal/keep_aside.h"

#include "app/core/internal/app_log.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool KeepFilesAside(const std::vector<std::string>& paths, std::vector<std::string>& kept)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[96];
    // The clock is read once per call, so every path moved by that call gets the same suffix.
    std::snprintf(stamp, sizeof stamp, ".damaged-%04u%02u%02u-%02u%02u%02u", unsigned(now.wYear), unsigned(now.wMonth),
                  unsigned(now.wDay), unsigned(now.wHour), unsigned(now.wMinute), unsigned(now.wSecond));
    bool all = true;
    for (const std::string& path : paths) {
        struct stat st
        {
        };
        // lstat, unlike stat, does not follow links, so a dangling link still counts as present.
        // Paths that are absent are skipped and not counted as failures.
        if (::lstat(path.c_str(), &st) != 0) continue;
        const std::string aside = path + stamp;
        // A name already taken (a file kept aside the same second) is never written over.
        struct stat taken
        {
        };
        const bool nameTaken = ::lstat(aside.c_str(), &taken) == 0;
        if (nameTaken || ::rename(path.c_str(), aside.c_str()) != 0) {
            // With no rename attempted, errno would hold an unrelated value; EEXIST makes the log
            // give the real reason.
            if (nameTaken) errno = EEXIST;
            Logf(LogLevel::Error, kAppLogModule, "%s cannot be moved aside to %s: %s", path.c_str(), aside.c_str(),
                 std::strerror(errno));
            all = false;
            continue;
        }
        kept.push_back(aside);
    }
    return all;
}

std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}
