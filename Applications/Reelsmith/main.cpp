#include "Applications/Reelsmith/Startup.h"

int main(int argc, char** argv)
{
    return Velmora::Converter::ReelsmithMain(argc, argv);
}
