/*
 * Connects the signals of the shared reports object to lambdas that change other shared objects:
 * lapsed access signs the account out with a message, a balance goes to the current account, usage
 * figures go to the session view model, and a time warning becomes a notification. The lambdas
 * capture nothing and look up their targets when a report arrives, so subscribing itself does not
 * create or touch any view model.
 */
#include "ViewModels/ClientSubscriptions.h"

#include "Client/ClientReports.h"
#include "Core/L10N.h"
#include "ViewModels/MainViewModel.h"
#include "ViewModels/SessionViewModel.h"
#include "Views/SessionView.h"
#include "Views/Shell/Notification.h"

#include <mutex>

namespace HDS::Client::ViewModels {

void SubscribeToClientReports()
{
    // Without the flag a second call would connect a second set of lambdas, and one time warning
    // would then be pushed twice.
    static std::once_flag once;
    std::call_once(once, [] {
        auto* reports = ClientReports::Instance();
        // No receiver object: each reaction runs where the report is emitted.
        QObject::connect(reports, &ClientReports::SignInStarting, [] {
            // A new sign-in starts the automatic connect afresh.
            Views::SessionView::ViewModel::LastSessionId.store(0);
        });
        QObject::connect(reports, &ClientReports::AccessExpired, [] {
            MainViewModel::Instance()->SignOut(QStringLiteral("Phiên đăng nhập đã hết hạn, vui lòng đăng nhập lại."));
        });
        QObject::connect(reports, &ClientReports::BalanceChanged, [](double amount) {
            // With no current account there is nothing to update, and the amount is dropped.
            if (auto account = MainViewModel::Instance()->GetAccount()) account->setBalance(amount);
        });
        QObject::connect(reports, &ClientReports::UsageChanged,
                         [](double totalCost, qint64 remainingSeconds, qint64 usedSeconds) {
                             auto* vm = SessionViewModel::Instance();
                             vm->SetTotalCost(totalCost);
                             vm->SetRemainingTime(Utils::L10N::ShortSeconds(static_cast<int64_t>(remainingSeconds)));
                             vm->SetUsedSeconds(usedSeconds);
                         });
        QObject::connect(reports, &ClientReports::TimeLeft, [](int32_t minutes) { Notification::PushTimeLeft(minutes); });
    });
}

} // namespace HDS::Client::ViewModels
