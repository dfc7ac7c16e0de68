// vprint: a print file printed on a machine profile of the simulated printer.
#include "tools/vprint/vprint.h"

#include <iostream>

int main(int argc, char** argv)
{
    return VprintMain(argc, argv, std::cout, std::cerr);
}
