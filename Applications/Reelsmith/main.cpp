/*
 * Makes both heap calls before ReelsmithMain runs and returns its result.
 */
#include "Applications/Reelsmith/Startup.h"
#include "Velmora/Heap.h"

int main(int argc, char** argv)
{
    Velmora::KeepFreedHeap();
    Velmora::ReserveMainHeap();
    return Velmora::Converter::ReelsmithMain(argc, argv);
}
