/*
 * Creates the single ClientReports object on first use and moves it to the application's thread if
 * another thread asked first.
 */
#include "Client/ClientReports.h"

#include <QCoreApplication>
#include <QThread>

namespace HDS::Client {

ClientReports* ClientReports::Instance()
{
    static ClientReports* const instance = [] {
        auto* reports = new ClientReports();
        if (auto* app = QCoreApplication::instance(); app && reports->thread() != app->thread())
            reports->moveToThread(app->thread());
        return reports;
    }();
    return instance;
}

} // namespace HDS::Client
