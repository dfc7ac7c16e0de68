// Writes the sample set shipped in resources/confmgr: two records laid out by the quick layout for the form's
// head type.
#include <cstdio>
#include <cstring>

#include "common/pcs_file.h"
#include "confmgr/internal/quicklayout.h"

int main(int argc, char** argv)
{
    // Takes one argument, the output path. The exit code is 2 for bad usage and 1 for a refused
    // layout or a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.pcm\n", argv[0]);
        return 2;
    }
    PcsSet set;
    PcsInitHeader(set.header);
    tag_PCSHeader& h = set.header;
    h.dwVersion = kPcsVersion;
    std::strcpy(h.szComment, "Sample 4+2");
    h.nHeadType = kHeadTypeRicohG5;
    h.nHeadCount = 4;
    h.nChannelCount = 64;
    h.nMaxFireHz = 30000;
    h.nGreyFireHz = 20000;
    h.nFirePulseWidth = 10;
    h.nInkSupplyCount = 8;
    h.nMachineType = 1;
    h.nRowsUnit = 1;
    h.dwOptions = 0x40 | 0x100 | 0x200;
    for (int i = 0; i < 16; ++i)
        h.dwTankTable[i] = uint32_t(i);
    struct Layout
    {
        const char* name;
        int colours, groups;
    } layouts[] = {{"CMYK 2 groups", 4, 2}, {"CMYK LC LM", 6, 1}};
    // All six names and colours go into slots 0..5 of every record, including the 4-colour layout.
    const char* const names[6] = {"C", "M", "Y", "K", "LC", "LM"};
    const uint32_t colours[6] = {0xEFAE00, 0x8C00EC, 0xF2FF, 0, 0xF6CF6D, 0xC19AF4};
    for (const Layout& l : layouts) {
        tag_PrintHeadOpt r;
        PcsInitRecord(r, l.name);
        r.fHeadDpi = 600;
        r.nColours = uint32_t(l.colours);
        r.nGroups = uint32_t(l.groups);
        r.nJetsPerGroup = 320;
        for (int c = 0; c < 6; ++c) {
            std::strcpy(r.szColourName[c], names[c]);
            r.dwColourRGB[c] = colours[c];
            r.ColourKind[c] = 1;
        }
        QuickLayoutInput in;
        // Two colours per 4-channel Ricoh-G5 head give 2 splits per colour. With home on the
        // right, the positions go into word 0.
        in.coloursPerHead = 2;
        in.headSpacingMm = 30;
        in.homeRight = true;
        // A refused layout ends the program before anything is written.
        if (QuickLayout(r, kHeadTypeRicohG5, in) != QuickLayoutResult::Ok) return 1;
        set.records.push_back(r);
    }
    return PcsWriteFile(argv[1], set, PcsSumRule::Plain) == kPcsOk ? 0 : 1;
}
