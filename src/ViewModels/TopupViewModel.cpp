/*
 * Turns the bank details from a fetch and the user's choice of amount into the texts and the QR
 * payload the popup shows. Load starts Fetch, which hands what it receives to Apply. Apply and the
 * three user actions on the amount all pass through SetAmount, and from there GenerateQr and
 * SetCode replace the payload. m_info stays null until the first Apply and holds back any code
 * until then, while m_userChose stops late details from overriding an amount the user picked. The
 * constructor fetches nothing, so Load has to be called once.
 */
#include "ViewModels/TopupViewModel.h"

#include "Client/Client.h"
#include "Core/ClampedCast.h"
#include "Core/Log.h"
#include "Core/L10N.h"
#include "Utils/VietQrPay.h"

#include <QPointer>
#include <QTimeZone>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace HDS::Client::ViewModels {

namespace {

// Each preset must fit an int, because HighlightedPreset casts it to one.
constexpr std::array<qint64, 5> kPresets = {10000, 20000, 50000, 100000, 200000};

const QString kLoadFailed = QStringLiteral("Không tải được dữ liệu từ máy chủ, vui lòng thử lại.");
const QString kBelowMinimum = QStringLiteral("Tối thiểu 10.000 (đ)");
const QString kNoCode = QStringLiteral("Không tạo được mã QR, vui lòng dùng Chuyển khoản.");

// The box holds at most nine digits, so its number always fits.
qint64 ParseCustom(const QString& text) { return text.isEmpty() ? 0 : text.toLongLong(); }

} // namespace

TopupViewModel::TopupViewModel(QObject* parent) : QObject(parent) {}

// ---- fetching

void TopupViewModel::Load()
{
    if (m_fetching) return;
    // Needed beside m_status, which is Loading from construction and so cannot tell whether a
    // fetch is running.
    m_fetching = true;
    SetStatus(LoadStatus::Loading);
    Fetch();
}

void TopupViewModel::Retry()
{
    if (m_status == LoadStatus::Failed) Load();
}

QCoro::Task<void> TopupViewModel::Fetch()
{
    // Must be taken before the co_await: QPointer turns null when the object is destroyed, and
    // after resuming it is the only thing that may be read until it is checked.
    QPointer<TopupViewModel> self(this);
    auto result = co_await Client::GetTopUpInfo();
    // The popup closed while the reply was on its way.
    if (!self) co_return;
    // Cleared before SetStatus, so that a StatusChanged handler calling Retry at once gets past
    // the guard in Load.
    m_fetching = false;
    if (!result.HasValue()) {
        if (result.IsFailure())
            Log::Warn("Top-up details could not be read: {0}", result.Detail());
        else
            Log::Warn("Top-up details: the service sent none");
        SetStatus(LoadStatus::Failed);
        co_return;
    }
    Apply(std::move(result).Get());
}

void TopupViewModel::Apply(std::shared_ptr<Models::TopupInfo> info)
{
    // Info must not be null, as it is read without a check.
    m_bankName = info->bank_name();
    m_bankAccountName = info->account_name();
    m_bankAccountNumber = info->account_id();
    m_paymentRef = info->payment_ref();
    Q_EMIT DetailsChanged();

    const auto& promotion = info->promotion();
    // The total depends on both of these, so the old values decide whether it is announced again:
    // at 50000, going from 10 to 20 percent moves it from 55000 to 60000.
    const bool hadBonus = m_hasBonus;
    const double oldPercent = m_bonusPercent;
    m_hasBonus = promotion != nullptr;
    m_bonusPercent = promotion ? promotion->percent() : 0;
    m_bonusExpires = promotion ? ExpiryText(promotion->end_time()) : QString();
    Q_EMIT BonusChanged();
    if (hadBonus != m_hasBonus || oldPercent != m_bonusPercent) Q_EMIT TotalAmountChanged();

    // Stored before SetAmount and GenerateQr run, since a null m_info makes GenerateQr clear the
    // code.
    m_info = std::move(info);
    SetStatus(LoadStatus::Ready);
    // The usual amount, unless the user has already chosen one.
    if (!m_userChose) SetAmount(DetailsAmount);
    // SetAmount skips the rebuild when the amount is unchanged or the user chose it, yet the new
    // details still need a code. After a rebuild there, SetCode finds equal values and emits
    // nothing.
    GenerateQr();
}

void TopupViewModel::SetStatus(LoadStatus status)
{
    if (status == m_status) return;
    m_status = status;
    Q_EMIT StatusChanged();
}

QString TopupViewModel::StatusText() const { return m_status == LoadStatus::Failed ? kLoadFailed : QString(); }

// ---- the amount

void TopupViewModel::SelectAmount(qint64 amount)
{
    m_userChose = true;
    // The choice changes before the amount, so the highlight is worked out twice: with 20000 typed
    // and the 50000 preset pressed, it goes from 0 to 20000 and then to 50000.
    SetCustom(false);
    SetAmount(std::max<qint64>(amount, 0));
}

void TopupViewModel::FocusCustom()
{
    m_userChose = true;
    SetCustom(true);
    SetAmount(ParseCustom(m_customText));
}

bool TopupViewModel::EditCustom(const QString& text)
{
    // Digits alone mean no sign, so the parsed amount lies between 0 and 999999999. Both checks
    // come before any write, which keeps a refused edit without effect.
    if (!IsDigits(text) || text.size() > CustomMaxDigits) return false;
    m_userChose = true;
    // Text and amount are compared separately: going from "5" to "05" changes the text, while
    // SetAmount sees the same 5 and returns.
    if (text != m_customText) {
        m_customText = text;
        Q_EMIT CustomTextChanged();
    }
    // Edits happen in the focused box, which is the choice.
    SetCustom(true);
    SetAmount(ParseCustom(text));
    return true;
}

void TopupViewModel::SetAmount(qint64 amount)
{
    if (amount == m_amount) return;
    m_amount = amount;
    Q_EMIT AmountChanged();
    Q_EMIT TotalAmountChanged();
    // Highlight and code are both derived from m_amount, so they follow its assignment.
    UpdateHighlight();
    GenerateQr();
}

void TopupViewModel::SetCustom(bool custom)
{
    if (custom == m_isCustom) return;
    m_isCustom = custom;
    Q_EMIT IsCustomAmountChanged();
    UpdateHighlight();
}

void TopupViewModel::UpdateHighlight()
{
    // m_highlighted only remembers the last announced value, to emit on a real change; the getter
    // computes afresh.
    const int highlighted = HighlightedPreset();
    if (highlighted == m_highlighted) return;
    m_highlighted = highlighted;
    Q_EMIT HighlightedPresetChanged();
}

QVariantList TopupViewModel::Presets()
{
    QVariantList list;
    for (const qint64 p : kPresets) list.append(p);
    return list;
}

int TopupViewModel::HighlightedPreset() const
{
    // A typed 50000 lights no preset, although the amount matches one.
    if (m_isCustom) return 0;
    for (const qint64 p : kPresets)
        if (p == m_amount) return static_cast<int>(p);
    return 0;
}

bool TopupViewModel::IsDigits(const QString& text)
{
    // Compared with '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

qint64 TopupViewModel::TotalAmount() const
{
    if (!m_hasBonus) return m_amount;
    // Fractions of a dong are dropped: 10000 at 0.125 percent gives 12.5, so the bonus is 12 and
    // the total 10012.
    const qint64 bonus = ClampedCast<int64_t>(std::floor(static_cast<double>(m_amount) * m_bonusPercent / 100.0));
    // The percent comes from the service: one absurdly large (1e300) clamps
    // the bonus to the 64-bit range, and the sum saturates there as well
    // instead of overflowing.
    qint64 total = 0;
    // A sum overflows only when both operands have the same sign, so the sign of the bonus tells
    // which end was passed.
    if (__builtin_add_overflow(m_amount, bonus, &total))
        return bonus > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return total;
}

// ---- payment method and code

void TopupViewModel::SwitchMethod(bool manual)
{
    if (manual == m_isManual) return;
    m_isManual = manual;
    Q_EMIT IsManualPaymentChanged();
}

void TopupViewModel::GenerateQr()
{
    // Comes before the minimum check, so an amount of 5000 shows no message until the details are
    // there.
    if (!m_info) return SetCode({}, {});
    // The minimum itself is accepted: 9999 gives the message, 10000 a code.
    if (m_amount < MinimumAmount) return SetCode({}, kBelowMinimum);
    try {
        SetCode(Utils::VietQrPay::Build(m_info->bank_bin(), m_info->account_id(), QString::number(m_amount),
                                        m_info->payment_ref()),
                {});
    } catch (const std::invalid_argument& e) {
        // Never an older code with another amount: no code at all.
        if (m_codeMessage != kNoCode) Log::Warn("Top-up: no VietQR code for these details: {0}", e.what());
        // Storing this message also silences the log: further failures in a row find it already
        // set and add no warning.
        SetCode({}, kNoCode);
    }
}

void TopupViewModel::SetCode(const QString& payload, const QString& message)
{
    if (payload != m_payload) {
        m_payload = payload;
        Q_EMIT PayloadChanged();
    }
    if (message != m_codeMessage) {
        m_codeMessage = message;
        Q_EMIT CodeMessageChanged();
    }
}

// ---- texts

QString TopupViewModel::AccountText() const { return m_bankAccountNumber + QStringLiteral(" - ") + m_bankAccountName; }

QString TopupViewModel::PromotionText() const
{
    if (!m_hasBonus) return {};
    // Both values go in with one arg call, so text inserted for the first marker is not searched
    // for the second. The % after %1 is literal.
    return QStringLiteral("Khuyến mãi +%1% đến hết %2").arg(PercentText(m_bonusPercent), m_bonusExpires);
}

QString TopupViewModel::AmountText() const { return Utils::L10N::Balance(static_cast<int64_t>(m_amount), QStringLiteral("VND")); }

QString TopupViewModel::HintText() const
{
    return QStringLiteral("Quét bằng app ngân hàng/ví điện tử hỗ trợ VNPay/VietQR\nđể thanh toán %1 VND")
        .arg(Utils::L10N::Balance(static_cast<int64_t>(m_amount)));
}

QString TopupViewModel::TotalText() const
{
    return QStringLiteral("Bạn sẽ nhận %1đ").arg(Utils::L10N::Balance(static_cast<int64_t>(TotalAmount())));
}

QString TopupViewModel::PercentText(double percent)
{
    // Six fixed decimals guarantee a point, so the trimming stops there and spares the zeros of
    // whole numbers: 100 goes from "100.000000" to "100." and then "100".
    QString text = QString::number(percent, 'f', 6);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    // A tiny negative percent such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0".
    if (text == QStringLiteral("-0")) text = QStringLiteral("0");
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

QString TopupViewModel::ExpiryText(const QDateTime& end)
{
    if (!end.isValid()) return {};
    // Relabels the same date and clock time as UTC instead of converting it: 17:00 on 30/06
    // without a zone shows as 00h00 on 01/07 where local time is UTC+7.
    const QDateTime utc = end.timeSpec() == Qt::LocalTime ? QDateTime(end.date(), end.time(), QTimeZone::utc()) : end;
    return utc.toLocalTime().toString(QStringLiteral("HH'h'mm dd/MM/yyyy"));
}

} // namespace HDS::Client::ViewModels
