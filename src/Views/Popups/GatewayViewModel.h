#pragma once
// The gateway chooser's model: the service's gateways by provider, the one
// the remote PC reports using, and the change sent to it (user-data message
// 1044) while a stream runs. One per opening of the chooser; UI thread.

#include "Models/HostGateway.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <optional>

namespace HDS::Client::Views::Popups {

class GatewayViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString SelectedISP READ SelectedISP NOTIFY SelectedISPChanged)
    Q_PROPERTY(QString SelectedGateway READ SelectedGateway WRITE SetSelectedGateway NOTIFY SelectedGatewayChanged)
    Q_PROPERTY(QString CurrentGateway READ CurrentGateway NOTIFY CurrentGatewayChanged)
    Q_PROPERTY(QString CurrentText READ CurrentText NOTIFY CurrentGatewayChanged)
    Q_PROPERTY(QStringList GatewayList READ GatewayList NOTIFY GatewayListChanged)
    Q_PROPERTY(bool HasGatewayList READ HasGatewayList NOTIFY GatewayListChanged)
    // The chosen gateway's row in GatewayList, -1 for none.
    Q_PROPERTY(int SelectedIndex READ SelectedIndex NOTIFY SelectedIndexChanged)
    Q_PROPERTY(bool CanApply READ CanApply NOTIFY CanApplyChanged)
    Q_PROPERTY(bool Loaded READ Loaded NOTIFY LoadedChanged)
public:
    static inline const QString NotAvailable = QStringLiteral("N/A");

    explicit GatewayViewModel(QObject* parent = nullptr);

    // A null text is "none"; the texts compare by content, none differs from empty.
    const QString& SelectedISP() const { return m_selectedIsp; }
    const QString& SelectedGateway() const { return m_selectedGateway; }
    void SetSelectedGateway(const QString& value);
    const QString& CurrentGateway() const { return m_currentGateway; }
    // "Đang sử dụng: {0}".
    QString CurrentText() const;
    const QStringList& GatewayList() const { return m_gatewayList; }
    bool HasGatewayList() const { return m_hasGatewayList; }
    int SelectedIndex() const { return int(m_gatewayList.indexOf(m_selectedGateway)); }
    bool CanApply() const;
    bool Loaded() const { return m_hostGateways.has_value(); }

    // Keeps the window to close and reads the gateways (a failed read is
    // the empty list); returns at once.
    Q_INVOKABLE void load(QWindow* window);
    // Shows a read list (also what load does when the read completes).
    void ShowGateways(Models::HostGatewayList list);
    Q_INVOKABLE void selectISP(const QString& isp);
    // Sends the chosen gateway while a stream runs, then closes the window.
    Q_INVOKABLE void applyChange();

Q_SIGNALS:
    void SelectedISPChanged();
    void SelectedGatewayChanged();
    void CurrentGatewayChanged();
    void GatewayListChanged();
    void SelectedIndexChanged();
    void CanApplyChanged();
    void LoadedChanged();

private:
    QCoro::Task<void> Load();
    void SetSelectedISP(const QString& value);
    void SetCurrentGateway(const QString& value);
    void SetGatewayList(std::optional<QStringList> list);

    QPointer<QWindow> m_window;
    std::optional<Models::HostGatewayList> m_hostGateways;
    QString m_selectedIsp;
    QString m_selectedGateway;
    QString m_currentGateway = NotAvailable;
    QStringList m_gatewayList;
    bool m_hasGatewayList = false;
};

} // namespace HDS::Client::Views::Popups
