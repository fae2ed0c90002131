#include "screen/ContentView.h"

#include "core/AlarmCenter.h"
#include "screen/ScreenText.h"
#include "settings/SettingsStore.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

ContentView::ContentView(SettingsStore &settings, AlarmCenter &alarmCenter, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_alarmCenter(alarmCenter)
{
    setWindowTitle(QStringLiteral("Vorlane"));
    auto *layout = new QVBoxLayout(this);

    // Every label here may show text from outside (the bridge, the settings file, the keyring):
    // plain text only, so markup in it is shown, never rendered.
    m_settingsProblem = new QLabel(this);
    m_settingsProblem->setObjectName(QStringLiteral("settingsProblem"));
    m_settingsProblem->setTextFormat(Qt::PlainText);
    m_settingsProblem->setWordWrap(true);
    m_settingsProblem->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(m_settingsProblem);

    m_tokenProblem = new QLabel(this);
    m_tokenProblem->setTextFormat(Qt::PlainText);
    m_tokenProblem->setWordWrap(true);
    m_tokenProblem->setStyleSheet(QStringLiteral("color: #b00020;"));
    layout->addWidget(m_tokenProblem);

    m_rows = new QFormLayout;
    for (const auto &[label, value] : ScreenText::statusRows(m_settings, m_alarmCenter)) {
        auto *valueLabel = new QLabel(this);
        valueLabel->setTextFormat(Qt::PlainText);
        valueLabel->setText(value);
        valueLabel->setObjectName(label);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_rows->addRow(label, valueLabel);
    }
    layout->addLayout(m_rows);

    m_messageLine = new QLabel(this);
    m_messageLine->setTextFormat(Qt::PlainText);
    m_messageLine->setWordWrap(true);
    m_messageLine->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_messageLine);
    layout->addStretch();

    for (auto signal : {&SettingsStore::serverURLChanged, &SettingsStore::deviceIdChanged,
                        &SettingsStore::statusMessageChanged, &SettingsStore::alarmSoundModeChanged,
                        &SettingsStore::alarmSoundNameChanged, &SettingsStore::tokenStorageProblemChanged,
                        &SettingsStore::settingsProblemChanged})
        connect(&m_settings, signal, this, &ContentView::refresh);
    for (auto signal : {&AlarmCenter::notificationStatusChanged, &AlarmCenter::alarmKitStatusChanged,
                        &AlarmCenter::lastMessageChanged})
        connect(&m_alarmCenter, signal, this, &ContentView::refresh);
    refresh();
}

QLabel *ContentView::valueLabel(const QString &rowLabel) const
{
    return findChild<QLabel *>(rowLabel);
}

void ContentView::refresh()
{
    for (const auto &[label, value] : ScreenText::statusRows(m_settings, m_alarmCenter)) {
        if (QLabel *valueLabel = this->valueLabel(label))
            valueLabel->setText(value);
    }
    m_settingsProblem->setText(m_settings.settingsProblem());
    m_settingsProblem->setVisible(!m_settings.settingsProblem().isEmpty());
    m_tokenProblem->setText(m_settings.tokenStorageProblem());
    m_tokenProblem->setVisible(!m_settings.tokenStorageProblem().isEmpty());
    m_messageLine->setText(m_alarmCenter.lastMessage());
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        Q_EMIT firstShown();
    }
}
