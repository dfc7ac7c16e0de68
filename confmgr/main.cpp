// The configuration manager's entry.
#include "confmgr/hollin.h"

CHollinApp theApp;

int main(int argc, char** argv)
{
    return AfxWinMain(argc, argv);
}
