#pragma once
// The board-library functions this layer calls.
#include "board/quandle/engines.h"
#include "board/quandle/headdriver.h"
#include "board/quandle/io.h"
#include "board/quandle/motion.h"
#include "board/quandle/quandle.h"
#include "board/quandle/waveform.h"
