#pragma once
// Which planes of a print file the printer has no heads for: one sentence, the same wherever it is said (the main
// program's log and message line at a job's start, the stand-in RIP's last line once the job has ended).
#include "common/print_param.h"

#include <algorithm>
#include <cstdint>
#include <string>

// The image planes of a file of planes planes that no heads of the printer of block p print, said as the operator
// reads it; empty when every plane has heads. Each plane goes to the heads' colour of its number (the colours are
// the rows of heads over the jet rate): with spot colours the planes beyond the colours are the layers' and go to
// the spot heads, so only a printer without them is judged here.
inline std::string PlanesWithoutHeads(const tag_PRINT_PARAM& p, int planes)
{
    const int rows = int(std::min<uint32_t>(p.nColours, 16));
    const int jetRate = int(std::max<uint32_t>(p.nJetRate, 1));
    const int colours = rows / jetRate;
    if (p.nSpotColours != 0 || colours <= 0 || planes <= colours) return {};
    const std::string which = planes - colours == 1 ? "plane " + std::to_string(colours) + " has no heads and is"
                                                    : "planes " + std::to_string(colours) + " to " +
                                                          std::to_string(planes - 1) + " have no heads and are";
    return "The file has " + std::to_string(planes) + " planes, the printer prints " + std::to_string(colours) +
           " colours: " + which + " not printed.";
}
