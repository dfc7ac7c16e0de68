#pragma once
// CSettingsFile: the program's profile as the owners and the windows read and write it (the PRINTER, Option and
// RePrint values, $XDG_CONFIG_HOME/JQX/Velkor.ini once the start has set its key). The application gives its own
// profile; a read gives the default and a write fails (FALSE) while the profile has no key.
#include "platform/ui/uitypes.h"

#include <string>
#include <utility>
#include <vector>

class CSettingsFile
{
  public:
    virtual ~CSettingsFile() = default;
    virtual CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def) = 0;
    virtual UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int def) = 0;
    virtual BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) = 0;
    virtual BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) = 0;
    // Several whole numbers of one section in one write: a reader sees all of them new or none.
    virtual BOOL WriteProfileInts(LPCTSTR section, const std::vector<std::pair<std::string, int>>& values) = 0;
    // A binary value (stored as hex).
    virtual BOOL WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes) = 0;
};
