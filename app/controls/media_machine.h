#pragma once
// The driver calls of the media dialogs, the application driver's by default.
#include <cstdint>
#include <memory>

class CMachineOps;
struct tag_Printer_Info;

// The driver calls of these dialogs.

class CMediaMachine
{
  public:
    virtual ~CMediaMachine() = default;
    virtual int GetRollMode() = 0;
    virtual int SetRollOrFlatMode(int mode) = 0;
    virtual int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                           unsigned flags) = 0;
    virtual void ManualStopMove(unsigned axis, int reenable) = 0;
    virtual uint32_t GetMotionState() = 0;
    // Null when the driver has none.
    virtual const tag_Printer_Info* PrinterInfo() = 0;
};

// The application driver's.
std::unique_ptr<CMediaMachine> MakeDriverMediaMachine(CMachineOps& machine);
