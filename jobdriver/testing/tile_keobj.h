#pragma once
// A machine-control object whose view of the print-job driver's tile state (line switch, roll-clip run, transfer
// distance, head length, printing) is set by the test.
#include "jobdriver/testing/test_keobj.h"

class CTileKeObj : public CTestKeObj
{
  public:
    using CKeObj::TileDriverState;
    TileDriverState driver;

  protected:
    TileDriverState TileDriver() const override { return driver; }
};
