#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>

class SettingsStore;
class AlarmCenter;
class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The app's one screen: a scrolling settings-style form of seven sections. It holds almost no
// logic: it shows observable values of the settings and the alarm center, re-renders when one of
// them changes, and each control starts one operation or assigns one setting. Buttons of the
// first three sections start their operation and return at once; nothing is ever disabled.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    ContentView(SettingsStore &settings, AlarmCenter &alarmCenter, QWidget *parent = nullptr);

    static inline const QStringList sectionHeaders{
        QStringLiteral("Bridge"),       QStringLiteral("Permissions"), QStringLiteral("Alarm Test"),
        QStringLiteral("Alarm Sound"),  QStringLiteral("Widget"),      QStringLiteral("Scheduled"),
        QStringLiteral("Developer Settings")};

    // The value label of a label/value row, for tests and accessibility.
    QLabel *valueLabel(const QString &rowLabel) const;
    QLabel *messageLine() const { return m_messageLine; }
    // The block holding a section's rows, in order.
    QFrame *section(const QString &header) const;
    // The banner that says why the settings file cannot be read or saved; hidden while it can.
    QLabel *settingsProblemBanner() const;

    // Screen-local state; starts afresh with every screen.
    QString screenTimeMessage() const { return m_screenTimeMessage; }
    bool isImportingSound() const { return m_isImportingSound; }
    bool showDeveloperSettings() const { return m_showDeveloperSettings; }

Q_SIGNALS:
    void firstShown();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildBridge(QVBoxLayout *form);
    void buildPermissions(QVBoxLayout *form);
    void buildAlarmTest(QVBoxLayout *form);
    void buildAlarmSound(QVBoxLayout *form);
    void buildWidget(QVBoxLayout *form);
    void buildScheduled(QVBoxLayout *form);
    void buildDeveloperSettings(QVBoxLayout *form);
    // A plain-text warning above the form, shown while `text` is not empty.
    template<typename Sender, typename Notifier>
    void addProblemBanner(QVBoxLayout *form, const QString &name, Sender *sender, Notifier changed,
                          std::function<QString()> text);

    void refresh();
    void refreshAppGroup();
    void refreshScheduled();
    // Rebuilds the scheduled rows once control is back in the event loop: a poll adds its jobs
    // one after another without returning there, and rebuilding after each would make rows for
    // every prefix of the list.
    void refreshScheduledSoon();
    void refreshCredentialFields();

    void chooseSoundFile();
    void soundFileChosen(const QString &path);
    void setShowDeveloperSettings(bool show);
    QCoro::Task<> requestScreenTime();

    SettingsStore &m_settings;
    AlarmCenter &m_alarmCenter;

    QString m_screenTimeMessage = QStringLiteral("Not requested");
    bool m_isImportingSound = false;
    bool m_showDeveloperSettings = false;

    QList<std::function<void()>> m_bannerRefreshers;
    QLabel *m_messageLine = nullptr;
    QButtonGroup *m_modeSegments = nullptr;
    QLabel *m_modeNote = nullptr;
    QFrame *m_scheduled = nullptr;
    QList<QWidget *> m_credentialRows;
    QCheckBox *m_credentialsToggle = nullptr;
    QLineEdit *m_serverField = nullptr;
    QLineEdit *m_tokenField = nullptr;
    bool m_shown = false;
    bool m_scheduledRefreshPending = false;
};
