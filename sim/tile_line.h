#pragma once
// A tile-conveyor line on the media feed: the feed axis (first feed motor) drives a conveyor that carries tiles
// past four sensors at fixed positions along it, read by the host on register 1 (the board's input word bits 9 to
// 13 of the device layer):
//
//   register 1 bit 5  entry sensor       on while a tile lies over it
//   register 1 bit 6  position sensor    on while a tile lies over it
//   register 1 bit 7  roll-clip sensor   on while a tile lies over it
//   register 1 bit 8  tile height sensor 1 (height safe) unless a tile that is too high lies under it
//   register 1 bit 9  conveyor request   as the test sets it
//
// Positions are in feed-motor counts. A tile spans [front - length, front] on the conveyor and travels with the
// feed motor: its place is its span plus the motor's travel since the line was attached. The fixtures are the
// board's outputs (bit 12 the X fixture, bit 13 the Y fixture, cleared while it clamps) and show in the machine's
// output timeline. The line chains to any read hook already on register 1 and keeps the other bits as they were.
// The roll clip's move is a fixed stub of the device layer, so it does not run on this board.
#include "sim/board.h"
#include "sim/machine.h"

#include "sim/velkor_sim_export.h"
#include <memory>
#include <vector>

VELKOR_SIM_INTERFACE_BEGIN

struct SimTile
{
    double front = 0;
    double length = 0;
    bool tooHigh = false;
};

struct SimTileLineConfig
{
    double entrySensor = 10000;
    double positionSensor = 10500;
    double rollClipSensor = 14000;
    double heightSensor = 9000;
    std::vector<SimTile> tiles;
};

enum class SimTileSensor { Entry, Position, RollClip, Height, Request };

class CSimTileLine
{
  public:
    CSimTileLine(std::shared_ptr<CSimBoard> board, std::shared_ptr<CSimMachine> machine,
                 const SimTileLineConfig& config);
    ~CSimTileLine();
    CSimTileLine(const CSimTileLine&) = delete;
    CSimTileLine& operator=(const CSimTileLine&) = delete;

    void SetRequest(bool on);
    // The input as the host reads it now (the height sensor: 1 while the height is safe).
    bool Input(SimTileSensor sensor);
    // Feed-motor counts the conveyor has travelled since the line was attached.
    double Travel();

    struct State;

  private:
    std::shared_ptr<CSimBoard> m_board;
    std::shared_ptr<State> m_state;
};

VELKOR_SIM_INTERFACE_END
