#pragma once

#include <QWidget>

class SettingsStore;
class AlarmCenter;
class QFormLayout;
class QLabel;

// The app's one screen. It shows observable values of the settings and the alarm center and
// re-renders whenever one of them changes.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    ContentView(SettingsStore &settings, AlarmCenter &alarmCenter, QWidget *parent = nullptr);

    // The value label of a label/value row, for tests and accessibility.
    QLabel *valueLabel(const QString &rowLabel) const;
    QLabel *messageLine() const { return m_messageLine; }
    QLabel *settingsProblemBanner() const { return m_settingsProblem; }

Q_SIGNALS:
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    SettingsStore &m_settings;
    AlarmCenter &m_alarmCenter;
    QFormLayout *m_rows = nullptr;
    QLabel *m_settingsProblem = nullptr;
    QLabel *m_tokenProblem = nullptr;
    QLabel *m_messageLine = nullptr;
    bool m_shown = false;
};
