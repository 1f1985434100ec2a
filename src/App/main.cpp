#include "App/Program.h"

#include <QtQml/qqmlextensionplugin.h>

#include <malloc.h>

Q_IMPORT_QML_PLUGIN(HALVORADESKPlugin)

int main(int argc, char** argv)
{
    // Every thread that allocates would otherwise get a heap of its own (up
    // to eight per processor): with the render threads, the loaders and the
    // workers of a start that is some 15 partly used heaps. Two (the UI
    // thread's and one the others share, each thread keeping its own cache
    // of small blocks) hold the same memory in less: about 9 MB less resident
    // memory after the start under X11. Set before any thread starts.
    mallopt(M_ARENA_MAX, 2);
    return HDS::Client::Program::Main(argc, argv);
}
