#pragma once
#include <cstddef>

// Where a file-writing computation puts its bytes.
class CByteSink
{
  public:
    virtual ~CByteSink() = default;
    [[nodiscard]] virtual bool Write(const void* data, size_t size) = 0;
};
