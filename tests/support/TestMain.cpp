// Entry point of every test executable: a private data root per process and
// an application object on the offscreen platform.

#include "App/App.h"
#include "Core/Config.h"
#include "Net/DnsResolver.h"
#include "ViewModels/ClientSubscriptions.h"

#include <QGuiApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <cstdlib>

// The program's QML module is linked statically.
Q_IMPORT_QML_PLUGIN(HALVORADESKPlugin)

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir dataHome(QDir::tempPath() + QStringLiteral("/hds-test-XXXXXX"));
    ::setenv("XDG_DATA_HOME", dataHome.path().toUtf8().constData(), 1);

    // The program's control style, fonts and icon, so that screens are
    // measured and their colours read as the user sees them.
    HDS::Client::App::ConfigureToolkit();
    QGuiApplication app(argc, argv);
    // The screens hear the service client's reports, as in the program.
    HDS::Client::ViewModels::SubscribeToClientReports();
    HDS::Client::App::ApplyLook();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The program stops the resolver's thread on its way out; a test process
    // must too, or the thread can still be answering a closed connection
    // while the process tears down what it uses.
    HDS::Client::DnsResolver::Shutdown();
    // A settings save still queued would write into the data root removed
    // below, and log its failure from a worker while the process exits.
    HDS::Client::Config::WaitForBackgroundSaves();
    return result;
}
