#include "Applications/Reelsmith/Startup.h"
#include "Velmora/Heap.h"

int main(int argc, char** argv)
{
    Velmora::ReserveMainHeap();
    return Velmora::Converter::ReelsmithMain(argc, argv);
}
