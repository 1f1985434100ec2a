#pragma once
// The state of the top-up popup: the service's bank-transfer details, the
// chosen amount (a preset or the custom box), the promotion and the VietQR
// payload for the amount. One instance per opening of the popup, owned by
// the UI thread; the fetch is awaited there and a reply that arrives after
// the popup closed is dropped.

#include "Models/TopupInfo.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>

namespace HDS::Client::ViewModels {

class TopupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(LoadStatus Status READ GetStatus NOTIFY StatusChanged)
    Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusChanged)

    Q_PROPERTY(QString BankName READ BankName NOTIFY DetailsChanged)
    Q_PROPERTY(QString BankAccountName READ BankAccountName NOTIFY DetailsChanged)
    Q_PROPERTY(QString BankAccountNumber READ BankAccountNumber NOTIFY DetailsChanged)
    Q_PROPERTY(QString PaymentRef READ PaymentRef NOTIFY DetailsChanged)
    Q_PROPERTY(QString AccountText READ AccountText NOTIFY DetailsChanged)

    Q_PROPERTY(bool HasBonus READ HasBonus NOTIFY BonusChanged)
    Q_PROPERTY(double BonusPercent READ BonusPercent NOTIFY BonusChanged)
    Q_PROPERTY(QString BonusExpires READ BonusExpires NOTIFY BonusChanged)
    Q_PROPERTY(QString PromotionText READ PromotionText NOTIFY BonusChanged)

    Q_PROPERTY(qint64 Amount READ Amount NOTIFY AmountChanged)
    Q_PROPERTY(QString AmountText READ AmountText NOTIFY AmountChanged)
    Q_PROPERTY(QString HintText READ HintText NOTIFY AmountChanged)
    Q_PROPERTY(qint64 TotalAmount READ TotalAmount NOTIFY TotalAmountChanged)
    Q_PROPERTY(QString TotalText READ TotalText NOTIFY TotalAmountChanged)

    Q_PROPERTY(QVariantList Presets READ Presets CONSTANT)
    // The preset shown as chosen, 0 for none (presets are small: an int for QML).
    Q_PROPERTY(int HighlightedPreset READ HighlightedPreset NOTIFY HighlightedPresetChanged)
    Q_PROPERTY(bool IsCustomAmount READ IsCustomAmount NOTIFY IsCustomAmountChanged)
    Q_PROPERTY(QString CustomText READ CustomText NOTIFY CustomTextChanged)
    Q_PROPERTY(int CustomMaxLength READ CustomMaxLength CONSTANT)

    Q_PROPERTY(bool IsManualPayment READ IsManualPayment NOTIFY IsManualPaymentChanged)

    Q_PROPERTY(QString Payload READ Payload NOTIFY PayloadChanged)
    Q_PROPERTY(QString CodeMessage READ CodeMessage NOTIFY CodeMessageChanged)
public:
    // Loading: no details yet (the code area shows a progress ring).
    // Failed: the fetch failed or brought nothing; Retry() fetches again.
    // Ready: the details are there.
    enum class LoadStatus { Loading, Failed, Ready };
    Q_ENUM(LoadStatus)

    static constexpr qint64 InitialAmount = 10000;
    static constexpr qint64 DetailsAmount = 50000;  // chosen when the details arrive, unless the user chose
    static constexpr qint64 MinimumAmount = 10000;  // no code below it
    static constexpr int CustomMaxDigits = 9;       // keeps every typed amount far from overflow

    explicit TopupViewModel(QObject* parent = nullptr);

    // Fetches the details; does nothing while a fetch runs.
    Q_INVOKABLE void Load();
    // Fetches again after a failure.
    Q_INVOKABLE void Retry();
    // A preset button: the box stops being the choice and keeps its text.
    Q_INVOKABLE void SelectAmount(qint64 amount);
    // The custom box got the focus: it becomes the choice with its amount
    // (0 when empty).
    Q_INVOKABLE void FocusCustom();
    // The custom box's whole text after an edit (typing anywhere, deleting,
    // pasting). Refused, changing nothing, unless it is at most nine ASCII
    // digits; the box then keeps its previous text.
    Q_INVOKABLE bool EditCustom(const QString& text);
    // false: the QR code; true: the manual transfer details.
    Q_INVOKABLE void SwitchMethod(bool manual);
    // Takes fetched details as the fetch does (tests and the fuzz target hand
    // them over directly).
    void Apply(std::shared_ptr<Models::TopupInfo> info);

    // True for a text of ASCII digits only (the empty text included).
    static bool IsDigits(const QString& text);
    // The promotion percent as shown: no trailing zeros, decimal comma.
    static QString PercentText(double percent);
    // The promotion's end in local time, "HH'h'mm dd/MM/yyyy"; a time
    // without a zone counts as UTC.
    static QString ExpiryText(const QDateTime& end);

    LoadStatus GetStatus() const { return m_status; }
    QString StatusText() const;
    const QString& BankName() const { return m_bankName; }
    const QString& BankAccountName() const { return m_bankAccountName; }
    const QString& BankAccountNumber() const { return m_bankAccountNumber; }
    const QString& PaymentRef() const { return m_paymentRef; }
    QString AccountText() const;
    bool HasBonus() const { return m_hasBonus; }
    double BonusPercent() const { return m_bonusPercent; }
    const QString& BonusExpires() const { return m_bonusExpires; }
    QString PromotionText() const;
    qint64 Amount() const { return m_amount; }
    QString AmountText() const;
    QString HintText() const;
    qint64 TotalAmount() const;
    QString TotalText() const;
    static QVariantList Presets();
    int HighlightedPreset() const;
    bool IsCustomAmount() const { return m_isCustom; }
    const QString& CustomText() const { return m_customText; }
    static int CustomMaxLength() { return CustomMaxDigits; }
    bool IsManualPayment() const { return m_isManual; }
    const QString& Payload() const { return m_payload; }
    const QString& CodeMessage() const { return m_codeMessage; }

Q_SIGNALS:
    void StatusChanged();
    void DetailsChanged();
    void BonusChanged();
    void AmountChanged();
    void TotalAmountChanged();
    void HighlightedPresetChanged();
    void IsCustomAmountChanged();
    void CustomTextChanged();
    void IsManualPaymentChanged();
    void PayloadChanged();
    void CodeMessageChanged();

private:
    QCoro::Task<void> Fetch();
    void SetStatus(LoadStatus status);
    void SetAmount(qint64 amount);
    void SetCustom(bool custom);
    void SetCode(const QString& payload, const QString& message);
    void UpdateHighlight();
    // Rebuilds the payload for the current amount.
    void GenerateQr();

    LoadStatus m_status = LoadStatus::Loading;
    bool m_fetching = false;
    bool m_userChose = false;
    std::shared_ptr<Models::TopupInfo> m_info;
    QString m_bankName;
    QString m_bankAccountName;
    QString m_bankAccountNumber;
    QString m_paymentRef;
    bool m_hasBonus = false;
    double m_bonusPercent = 0;
    QString m_bonusExpires;
    qint64 m_amount = InitialAmount;
    int m_highlighted = InitialAmount;
    bool m_isCustom = false;
    QString m_customText;
    bool m_isManual = false;
    QString m_payload;
    QString m_codeMessage;
};

} // namespace HDS::Client::ViewModels
