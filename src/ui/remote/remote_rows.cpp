/*
 * Four widgets act as a view over the settings held by RemoteControl. A click or a new port goes
 * through edit, which builds a complete OscSettings and hands it to changeSettings; statusChanged
 * comes back to showStatus, which redraws the widgets from the remote's state. The buttons keep no
 * on/off state to be trusted: the current value is read from the remote each time.
 */
#include "ui/remote/remote_rows.hpp"

#include "ui/named_label.hpp"
#include "ui/panels/row_widgets.hpp"
#include "ui/remote/remote_control.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora {

RemoteRows::RemoteRows(RemoteControl& remote, QWidget* parent) : QWidget(parent), remote_(remote) {
    setObjectName(QStringLiteral("remote"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* switches = new QHBoxLayout;
    switches->setSpacing(6);
    enabled_ = toggleButton("remote__enabled", QStringLiteral("Télécommande OSC"),
                      QStringLiteral("Piloter la projection depuis une console lumière ou une tablette (OSC sur UDP)"), {}, this);
    localNetwork_ = toggleButton("remote__local-network", QStringLiteral("Réseau local"),
                           QStringLiteral("Accepter les commandes des autres appareils du réseau local ; sinon, seulement de cet "
                                          "ordinateur (127.0.0.1)"),
                           {}, this);
    switches->addWidget(enabled_, 3);
    switches->addWidget(localNetwork_, 2);
    column->addLayout(switches);

    auto* portLine = new QHBoxLayout;
    portLine->setSpacing(8);
    QLabel* portLabel = namedLabel(QStringLiteral("Port"), "settings-tab__label", this);
    portLine->addWidget(portLabel);
    port_ = new QSpinBox(this);
    port_->setObjectName(QStringLiteral("remote__port"));
    port_->setRange(1, 65535);
    port_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without this, valueChanged would fire while typing: entering 9000 would ask for ports 9, 90
    // and 900 on the way. It now waits for Enter, loss of focus or a step.
    port_->setKeyboardTracking(false);
    port_->setFixedWidth(port_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 28);
    describe(port_, QStringLiteral("Port"), QStringLiteral("Port UDP sur lequel la télécommande écoute (9000 par défaut)"));
    portLabel->setBuddy(port_);
    portLine->addWidget(port_);
    portLine->addStretch(1);
    column->addLayout(portLine);

    status_ = namedLabel(QString(), "remote__status", this);
    status_->setWordWrap(true);
    // Plain text keeps a status that happens to contain markup characters from being rendered as
    // rich text.
    status_->setTextFormat(Qt::PlainText);
    column->addWidget(status_);

    // The new state is the negation of the remote's setting, not of the button's look, which
    // showStatus sets.
    connect(enabled_, &QPushButton::clicked, this,
            [this] { edit(!remote_.settings().enabled, remote_.settings().localNetwork, port_->value()); });
    connect(localNetwork_, &QPushButton::clicked, this,
            [this] { edit(remote_.settings().enabled, !remote_.settings().localNetwork, port_->value()); });
    connect(port_, &QSpinBox::valueChanged, this,
            [this](int port) { edit(remote_.settings().enabled, remote_.settings().localNetwork, port); });
    connect(&remote_, &RemoteControl::statusChanged, this, &RemoteRows::showStatus);
    showStatus();
}

void RemoteRows::edit(bool enabled, bool localNetwork, int port) {
    const OscSettings wanted{enabled, port, localNetwork};
    // A request that changes nothing is dropped, except while portGivenForThisRun() holds: then
    // even equal settings are passed on to changeSettings.
    if (wanted == remote_.settings() && !remote_.portGivenForThisRun()) return;
    remote_.changeSettings(wanted);
}

void RemoteRows::showStatus() {
    const OscSettings& s = remote_.settings();
    showPressed(enabled_, s.enabled);
    showPressed(localNetwork_, s.localNetwork);
    if (port_->value() != s.port) {
        // An unblocked setValue would emit valueChanged and re-enter edit, which could call
        // changeSettings without the user having touched anything.
        const QSignalBlocker quiet(port_);
        port_->setValue(s.port);
    }
    const QString text = remote_.statusText();
    if (status_->text() != text) status_->setText(text);
    status_->setAccessibleName(text);
    setModifier(status_, "error", remote_.hasError());
    setModifier(status_, "ready", remote_.isListening());
}

} // namespace velmora
