#pragma once
// The folder namespace the file browser walks: the root "Computer" (no file-system path) whose children are, in
// order, the home folder, the file-system root "/" and each mounted removable medium (mounts under /media,
// /run/media and /mnt); below them the folders of the file system, hidden ones included. Children are read afresh
// at every call.
#include <string>
#include <vector>

#include "platform/ui/velkor_ui_export.h"

VELKOR_UI_INTERFACE_BEGIN

struct CShellItem
{
    enum Kind { Computer, Home, Drive, Folder };
    Kind kind = Folder;
    std::string name; // display name
    std::string path; // file-system path; empty for the root
};

class CShellFolders
{
  public:
    static CShellItem Root();
    // The folders below item, by name; the root's children as above.
    static std::vector<CShellItem> Children(const CShellItem& item);
    // Whether item holds a folder (the root always).
    static bool HasSubFolder(const CShellItem& item);
    // Removable media mounted now, by the mount table (a file of the /proc/self/mounts form).
    static std::vector<std::string> RemovableMounts(const std::string& mountTable = "/proc/self/mounts");
    // The home folder ($HOME, else "/").
    static std::string HomeFolder();
};

VELKOR_UI_INTERFACE_END
