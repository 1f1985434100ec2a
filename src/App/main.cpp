#include "App/Program.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(HALVORADESKPlugin)

int main(int argc, char** argv)
{
    return HDS::Client::Program::Main(argc, argv);
}
