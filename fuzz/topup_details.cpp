// The top-up popup's reading of the service's top-up details: the input is
// an amount typed into the custom box, a line break, then the reply text.
// The view model takes the details as a fetch brings them; for every preset
// and the typed amount its total and texts must stay defined and coherent.

#include "Client/ClientJsonContext.h"
#include "FuzzCheck.h"
#include "Models/TopupInfo.h"
#include "ViewModels/TopupViewModel.h"

#include <limits>

using namespace HDS::Client;
using HDS::Client::ViewModels::TopupViewModel;

namespace {

void CheckAmount(const TopupViewModel& vm, qint64 amount)
{
    FUZZ_CHECK(vm.Amount() == amount);
    const qint64 total = vm.TotalAmount();
    if (!vm.HasBonus()) FUZZ_CHECK(total == amount);
    // A bonus of zero or more never lowers the total.
    else if (vm.BonusPercent() >= 0) FUZZ_CHECK(total >= amount);
    FUZZ_CHECK(vm.TotalText().startsWith(QStringLiteral("Bạn sẽ nhận ")));
    FUZZ_CHECK(!vm.AmountText().isEmpty());
    FUZZ_CHECK(!vm.HintText().isEmpty());
    FUZZ_CHECK(vm.HasBonus() == !vm.PromotionText().isEmpty());
    // Either a code for this amount or a message saying why there is none.
    FUZZ_CHECK(vm.Payload().isEmpty() != vm.CodeMessage().isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input = HDS::Fuzz::Text(data, size);
    const size_t newline = input.find('\n');
    const std::string_view typed = newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view text = newline == std::string_view::npos ? input : input.substr(newline + 1);

    std::shared_ptr<Models::TopupInfo> info;
    try {
        info = ClientJsonContext::Default().Read<std::shared_ptr<Models::TopupInfo>>(text);
    } catch (const JsonError&) {
        return 0;
    }
    if (!info) return 0;

    TopupViewModel vm;
    vm.Apply(info);
    FUZZ_CHECK(vm.GetStatus() == TopupViewModel::LoadStatus::Ready);
    CheckAmount(vm, TopupViewModel::DetailsAmount);
    for (const QVariant& preset : TopupViewModel::Presets()) {
        vm.SelectAmount(preset.toLongLong());
        CheckAmount(vm, preset.toLongLong());
    }
    const QString custom = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()));
    const qint64 before = vm.Amount();
    if (vm.EditCustom(custom)) {
        FUZZ_CHECK(TopupViewModel::IsDigits(custom) && custom.size() <= TopupViewModel::CustomMaxDigits);
        CheckAmount(vm, custom.isEmpty() ? 0 : custom.toLongLong());
    } else {
        FUZZ_CHECK(vm.Amount() == before);
    }
    return 0;
}
