// Any bytes as a raster file: the driver opens it or refuses it, and every line it claims reads or fails cleanly.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "imagesrc/wispen/internal/wispen_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("wispen-fuzz", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
        tag_IGD_START_PARAM block;
        std::memset(&block, 0, sizeof block);
        block.nVersion = kIgdVersion;
        block.dwMode = 1;
        std::snprintf(block.szPath, sizeof block.szPath, "/proc/self/fd/%d", fd);
        CWispenDriver driver;
        if (driver.Start(&block)) {
            tag_PRT_IMAGE_INFO info;
            driver.GetImageInfo(&info);
            std::vector<unsigned char> line(static_cast<size_t>(info.nBytesPerLine) *
                                            static_cast<size_t>(info.nPlanes));
            // The lines around the start and the end of what the header claims, and just outside it.
            for (const int n : {-1, 0, 1, 2, info.nHeight - 1, info.nHeight})
                for (const int plane : {-1, 0, info.nPlanes - 1, info.nPlanes})
                    driver.GetLineData(line.data(), n, plane);
            driver.Close();
        }
    }
    close(fd);
    return 0;
}
