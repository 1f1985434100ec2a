import QtQuick
import HALVORADESK

// The manual transfer of the top-up popup: bank, account, transfer content
// and amount, as read-only plain text.
Column {
    id: panel

    required property TopupViewModel viewModel

    topPadding: 16
    bottomPadding: 16
    spacing: 4

    TopupDetailRow {
        objectName: "topupBankName"
        width: panel.width
        label: "Ngân hàng"
        value: panel.viewModel.BankName
    }
    TopupDetailRow {
        objectName: "topupAccount"
        width: panel.width
        label: "Số tài khoản"
        value: panel.viewModel.AccountText
    }
    TopupDetailRow {
        objectName: "topupPaymentRef"
        width: panel.width
        label: "Nội dung"
        value: panel.viewModel.PaymentRef
    }
    TopupDetailRow {
        objectName: "topupAmount"
        width: panel.width
        label: "Số tiền"
        value: panel.viewModel.AmountText
    }
}
