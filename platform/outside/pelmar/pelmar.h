#pragma once
// Stand-in for the outside network-print library ("Pelmar.dll", here libPelmar.so), loaded by name at run time from
// the program folder. This system offers no network print service: the stand-in keeps what the main program hands
// it, listens nowhere and answers success, so that the program's side of the contract runs as it would with a
// real library.
//
// The flag word belongs to the program: 0 at its start and while a job prints, 1 after a job has ended. A real
// library reads it from threads of its own, so it is an atomic word; the stand-in reads it when it is closed.
#include "platform/outside/pelmar/pelmar_export.h"

#include <atomic>
#include <cstdint>

PELMAR_INTERFACE_BEGIN
extern "C" {

// Keeps port and the flag word's address (which must stay valid until CloseNetPrint). 1; 0 for a null flag.
int OpenNetPrint(int port, std::atomic<uint32_t>* flag);
// Forgets what OpenNetPrint kept. 1.
int CloseNetPrint();
}
PELMAR_INTERFACE_END
