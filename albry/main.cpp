#include "albry/startup.h"
#include "exchange/exchange.h"

int main(int argc, char** argv)
{
    // export and import work without a terminal and never start the full screen.
    if (argc > 1 && IsExchangeCommand(argv[1])) return RunExchange(argc - 1, argv + 1);
    AlbryVersion = ALBRY_VERSION;
    return RunAlbry(argc, argv);
}
