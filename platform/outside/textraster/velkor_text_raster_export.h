#pragma once
// What the text rasteriser (VelkorTextRaster) shows its users. The library is built with hidden visibility: only the
// declarations between VELKOR_TEXT_RASTER_INTERFACE_BEGIN and VELKOR_TEXT_RASTER_INTERFACE_END in its public headers
// leave it.
#define VELKOR_TEXT_RASTER_INTERFACE_BEGIN _Pragma("GCC visibility push(default)")
#define VELKOR_TEXT_RASTER_INTERFACE_END _Pragma("GCC visibility pop")
