#pragma once
// What the white, varnish and colour-bar masks are built from, beyond the processor's own geometry: the job start
// fills it, the pass preparation sets the varnish phase of each pass.
#include <cstdint>

struct LayerSettings
{
    int32_t nWhiteMode = 0;        // white mode of the first image; 0 or below: the job has no white
    int32_t nVarnishMode = 0;      // varnish mode of the first image; below 1: the job has no varnish
    int32_t bWhiteOnly = 0;        // the job prints white only: the white screen adds dots instead of thinning
    int32_t nSpotParity = 1;       // below 1 the white half follows the pass, else the head
    int32_t nWhiteRepeat = 1;      // white repeat factor, at least 1
    int32_t nNozzles = 0;          // N: nozzles used per pass
    int32_t bColourBar = 0;        // colour-bar switch
    int32_t nColourBarLines = 0;   // lines of the colour bar
    int32_t nChannelLineBytes = 0; // bytes of one converted head-channel line
    int32_t nVarnishPhase = 0;     // bytes the varnish mask is moved by in the current pass, 0 ... 120
};
