#include "albry/startup.h"

int main(int argc, char** argv)
{
    AlbryVersion = ALBRY_VERSION;
    return RunAlbry(argc, argv);
}
