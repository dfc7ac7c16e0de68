#pragma once
// The OEM settings of the installation. Until the settings file is read, every query answers its default.
#include <cstdint>
#include <string>

class COemInfoVector
{
  public:
    virtual ~COemInfoVector() = default;
    // The string or value of that index; beyond the arrays an empty string and 0.
    std::string GetString(int index) const;
    uint32_t GetValue(int index) const;
};
