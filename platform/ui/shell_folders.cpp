/*
 * Builds the folder tree a file browser shows. Root returns a Computer item with no path. Children
 * of that item are made by hand: home, "/" and the removable mounts read from the mount table.
 * Children of any other item come from listing its directory on disk. Nothing is cached, so each
 * call reads the disk or the mount table again.
 */
#include "platform/ui/shell_folders.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Mount points in the table escape blanks and the like as octal sequences.
std::string Unescape(const std::string& s)
{
    // Turns an escape such as "\040" into the byte whose octal value it gives (040 is 32, a
    // blank), so "/media/My\040Disk" becomes "/media/My Disk".
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out += char(std::stoi(s.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool UnderMediaFolder(const std::string& mount)
{
    // Only mounts strictly below a media root count: "/media/usb" does, while "/media/" itself and
    // "/mnt" do not.
    for (const char* root : {"/media/", "/run/media/", "/mnt/"})
        if (mount.rfind(root, 0) == 0 && mount.size() > std::char_traits<char>::length(root)) return true;
    return false;
}

std::string LastName(const std::string& path)
{
    const fs::path p(path);
    const std::string name = p.filename().string();
    // The filename of "/" or of a path ending in a slash is empty, so the whole path is shown
    // instead.
    return name.empty() ? path : name;
}

} // namespace

std::string CShellFolders::HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME both fall back to "/".
    return home && *home ? home : "/";
}

CShellItem CShellFolders::Root()
{
    return CShellItem{CShellItem::Computer, "Computer", ""};
}

std::vector<std::string> CShellFolders::RemovableMounts(const std::string& mountTable)
{
    std::vector<std::string> mounts;
    std::ifstream f(mountTable);
    std::string line;
    // A missing or unreadable table yields no lines and so an empty list. Lines with fewer than
    // two fields are skipped.
    while (std::getline(f, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (!(fields >> device >> point)) continue;
        point = Unescape(point);
        // A point mounted twice is listed once, at its first position.
        if (UnderMediaFolder(point) && std::find(mounts.begin(), mounts.end(), point) == mounts.end())
            mounts.push_back(point);
    }
    return mounts;
}

std::vector<CShellItem> CShellFolders::Children(const CShellItem& item)
{
    std::vector<CShellItem> out;
    if (item.kind == CShellItem::Computer) {
        const std::string home = HomeFolder();
        out.push_back({CShellItem::Home, LastName(home), home});
        out.push_back({CShellItem::Drive, "/", "/"});
        for (const std::string& m : RemovableMounts())
            out.push_back({CShellItem::Drive, LastName(m), m});
        // Returns before the sort, so the Computer's children keep the order home, "/", mounts.
        return out;
    }
    std::error_code ec;
    // An unreadable folder leaves ec set and yields no children; an error while stepping ends the
    // listing early.
    for (fs::directory_iterator it(item.path, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        // is_directory follows symbolic links, so a link to a folder is listed as a folder; an
        // entry whose type cannot be read is skipped.
        if (!it->is_directory(typeError)) continue;
        out.push_back({CShellItem::Folder, it->path().filename().string(), it->path().string()});
    }
    std::sort(out.begin(), out.end(), [](const CShellItem& a, const CShellItem& b) { return a.name < b.name; });
    return out;
}

bool CShellFolders::HasSubFolder(const CShellItem& item)
{
    if (item.kind == CShellItem::Computer) return true;
    std::error_code ec;
    for (fs::directory_iterator it(item.path, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        // Stops at the first folder found rather than listing the whole directory.
        if (it->is_directory(typeError)) return true;
    }
    return false;
}
