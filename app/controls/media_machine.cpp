// The media dialogs' driver calls through the application driver.
#include "app/controls/media_machine.h"

#include "app/core/machine_ops.h"

namespace {

class CDriverMediaMachine : public CMediaMachine
{
  public:
    explicit CDriverMediaMachine(CMachineOps& machine) : m_machine(machine) {}
    int GetRollMode() override { return m_machine.RollMode(); }
    int SetRollOrFlatMode(int mode) override { return m_machine.SetRollOrFlatMode(mode); }
    int ManualMove(unsigned axis, int direction, unsigned speed, unsigned distance, unsigned wait,
                   unsigned flags) override
    {
        return m_machine.ManualMove(axis, direction, speed, distance, wait, flags);
    }
    void ManualStopMove(unsigned axis, int reenable) override { m_machine.ManualStopMove(axis, reenable); }
    uint32_t GetMotionState() override { return m_machine.MotionState(); }
    const tag_Printer_Info* PrinterInfo() override { return m_machine.PrinterInfo(); }

  private:
    CMachineOps& m_machine;
};

} // namespace

std::unique_ptr<CMediaMachine> MakeDriverMediaMachine(CMachineOps& machine)
{
    return std::make_unique<CDriverMediaMachine>(machine);
}
