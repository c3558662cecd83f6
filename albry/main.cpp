#include "albry/startup.h"

int main(int argc, char** argv)
{
    return RunAlbry(argc, argv);
}
