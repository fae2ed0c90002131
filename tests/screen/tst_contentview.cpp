/*
 * Widget tests for the main screen, driven through real mouse and key events. Screen builds an
 * isolated environment, a keyring, the settings store, an alarm center configured from those
 * settings, and the view, in that order. Tests find widgets by text, object name or accessible
 * name and act on them. They then check labels, stored settings and defaults, the shared task
 * store and the recording widget center. Work that finishes later in the event loop is awaited
 * with QTRY_* checks. A keyring whose writes wait on a signal shows that token writes neither
 * block typing nor queue one write per keystroke.
 */
#include "core/AlarmCenter.h"
#include "screen/ContentView.h"
#include "screen/ScreenActions.h"
#include "settings/SettingsStore.h"
#include "app/VorlaneApp.h"
#include "platform/Clock.h"
#include "platform/OperatingSystem.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "shared/SharedTaskStore.h"
#include "support/RecordingWidgetCenter.h"
#include "support/SoundFiles.h"
#include "support/TaskRunner.h"
#include "support/TestEnvironment.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoroSignal>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Exposes the list the alarm center keeps, so rows for any job can be shown.
class ListingAlarmCenter : public AlarmCenter
{
public:
    using AlarmCenter::appendScheduledAlarm;
};

// The world of one screen: isolated settings, an in-memory keyring unless a test sets another,
// the app group provisioned, the screen shown.
struct Screen {
    // Declared first, so it is destroyed last, after the view, alarm center and settings built on
    // it.
    TestEnvironment env;
    std::unique_ptr<SettingsStore> settings;
    ListingAlarmCenter alarmCenter;
    // Destroyed first, before the alarm center and settings it refers to.
    std::unique_ptr<ContentView> view;

    explicit Screen(std::shared_ptr<SecureCredentialStore> keyring = std::make_shared<MemoryCredentialStore>())
    {
        env.provisionAppGroup();
        // The keyring becomes shared before any settings store exists.
        SecureCredentialStore::setShared(keyring);
        settings = std::make_unique<SettingsStore>(UserDefaults::standard());
        // The alarm center is configured from the settings before the view is built over both.
        TestSupport::run(alarmCenter.configure(settings.get()));
        view = std::make_unique<ContentView>(*settings, alarmCenter);
        view->show();
    }

    // Returns the first button whose visible text matches, or nullptr when none does.
    QAbstractButton *button(const QString &text) const
    {
        for (QAbstractButton *candidate : view->findChildren<QAbstractButton *>())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }
    QString value(const QString &row) const { return view->valueLabel(row)->text(); }
    QLineEdit *field(const QString &name) const { return view->findChild<QLineEdit *>(name); }
};

// What the rows of a section say, in layout order: a row's accessible name, or the object name of
// a row whose text changes (the message line, the mode note).
QStringList rowsOf(QFrame *section)
{
    // Layout items without a widget, such as spacers or nested layouts, are skipped.
    QStringList rows;
    for (int i = 0; i < section->layout()->count(); ++i) {
        QWidget *row = section->layout()->itemAt(i)->widget();
        if (!row)
            continue;
        rows.append(row->objectName() == QLatin1String("messageLine") || row->objectName() == QLatin1String("modeNote")
                        ? row->objectName()
                        : row->accessibleName());
    }
    return rows;
}

// A keyring that holds every write until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Emitted to release writes waiting on it.
    void opened();
};

class GatedCredentialStore : public MemoryCredentialStore
{
public:
    // Each write is recorded as started at once; unless open is set, it then waits for the next
    // opened signal before the secret is stored.
    QCoro::Task<Result<void>> writeAsync(QString item, QString secret) override
    {
        started.append(secret);
        if (!open)
            co_await qCoro(&gate, &Gate::opened);
        items.insert(item, secret);
        co_return Result<void>{};
    }
    Gate gate;
    bool open = false; // once open, writes pass straight through
    // Secrets in the order their writes began, whether or not they have landed.
    QStringList started;
};
}

class ContentViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sevenSectionsWithTheirRowsInOrder()
    {
        Screen screen;
        QCOMPARE(screen.view->windowTitle(), QStringLiteral("Vorlane"));
        QCOMPARE(screen.view->findChild<QLabel *>(QStringLiteral("title"))->text(), QStringLiteral("Vorlane"));
        QStringList headers;
        for (QLabel *header : screen.view->findChildren<QLabel *>(QStringLiteral("sectionHeader")))
            headers.append(header->text());
        QCOMPARE(headers, (QStringList{"Bridge", "Permissions", "Alarm Test", "Alarm Sound", "Widget", "Scheduled",
                                       "Developer Settings"}));

        // One list per section, in the order of ContentView::sectionHeaders, which the loop below
        // walks by index. Text rows are named by accessible name; the message line and mode note
        // are named by object name.
        const QList<QStringList> expected{
            {"Server", "Device ID", "Status", "Register device"},
            {"Notifications", "Request notification permission", "AlarmKit", "Request real alarm permission",
             "Screen Time", "Request Screen Time permission"},
            {"Schedule normal test alarm", "Schedule loud test alarm", "Poll pending VPS alarms", "messageLine"},
            {"Mode", "Selected", "modeNote", "Choose sound file", "Use automatic bundled sounds",
             "Custom files must be 30 seconds or shorter. Vorlane copies them into the iOS Library/Sounds folder and "
             "uses them for AlarmKit when available."},
            {"Show current task in widget", "App group",
             "Add the Vorlane Current Task widget from the iOS Home Screen after installing the app. If this says "
             "app-group unavailable, the current signing method is blocking widget shared storage."},
            {"No alarms scheduled"},
            {"Show bridge credentials", "Server URL", "API token", "Reset server to " + SettingsStore::defaultServerHost(),
             "Paste the device token from /etc/vorlane/bridge.env. Do not commit or share that token."},
        };
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(rowsOf(screen.view->section(ContentView::sectionHeaders.at(i))), expected.at(i));

        // A fresh environment shows the default host, the settings' own device id, and nothing
        // registered or requested.
        QCOMPARE(screen.value("Server"), SettingsStore::defaultServerHost());
        QCOMPARE(screen.value("Device ID"), screen.settings->deviceId());
        QCOMPARE(screen.value("Status"), QStringLiteral("Not registered"));
        QCOMPARE(screen.value("Screen Time"), QStringLiteral("Not requested"));
        QCOMPARE(screen.value("Selected"), QStringLiteral("Auto: normal + loud"));
        QCOMPARE(screen.value("App group"), QStringLiteral("Available"));
        QCOMPARE(screen.view->messageLine()->text(), QStringLiteral("No alarms scheduled"));
        QVERIFY(!screen.view->isImportingSound());
        QVERIFY(!screen.view->showDeveloperSettings());
    }

    void outsideTextsArePlainAndProblemsShowAsABanner()
    {
        // An unavailable keyring makes the settings report a token storage problem, which the
        // banner must show.
        Screen screen(std::make_shared<UnavailableCredentialStore>());
        auto *banner = screen.view->findChild<QLabel *>(QStringLiteral("banner:tokenStorageProblem"));
        QVERIFY(banner);
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), screen.settings->tokenStorageProblem());
        // Plain text, so the problem is shown exactly as written whatever characters it holds.
        QCOMPARE(banner->textFormat(), Qt::PlainText);

        // As rich text, this would render bold text and an image.
        const QString markup = QStringLiteral("<b>bridge</b> said <img src=x>");
        screen.alarmCenter.setLastMessage(markup);
        screen.settings->setStatusMessage(markup);
        for (QLabel *label : {screen.view->messageLine(), screen.view->valueLabel(QStringLiteral("Status"))}) {
            // Both labels show the raw characters, tags included.
            QCOMPARE(label->text(), markup);
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void bannerHidesOnceTheKeyringKeepsTheToken()
    {
        Screen screen;
        auto *banner = screen.view->findChild<QLabel *>(QStringLiteral("banner:tokenStorageProblem"));
        // With the in-memory keyring there is no problem, so the banner exists but stays hidden.
        QVERIFY(!banner->isVisible());
    }

    void unreadablePermissionStatesShowAsABannerNotAsUndecided()
    {
        Screen screen;
        OperatingSystem::setVersionOverride(OSVersion{26, 0});
        auto *banner = screen.view->findChild<QLabel *>(QStringLiteral("banner:permissionProblem"));
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());

        // After the store breaks, the center is configured again so the view reads the states
        // anew.
        const QString why = screen.env.breakServiceStore();
        RUN_TASK(screen.alarmCenter.configure(screen.settings.get()));
        QVERIFY(banner->isVisible());
        // The banner text is a fixed prefix followed by the reason the environment gave.
        QCOMPARE(banner->text(), QStringLiteral("The permission states could not be read: ") + why);
        // Unreadable states show as unknown, not as an undecided permission.
        QCOMPARE(screen.value("Notifications"), QStringLiteral("unknown"));
        QCOMPARE(screen.value("AlarmKit"), QStringLiteral("unknown"));

        screen.env.repairServiceStore();
        // Repaired and reconfigured, the banner hides and the states read as undecided again.
        RUN_TASK(screen.alarmCenter.configure(screen.settings.get()));
        QVERIFY(!banner->isVisible());
        QCOMPARE(screen.value("Notifications"), QStringLiteral("notDetermined"));
        QCOMPARE(screen.value("AlarmKit"), QStringLiteral("notDetermined"));
    }

    void actionButtonsStartTheirOperation()
    {
        Screen screen;
        // Two quick taps: two tasks, two test alarms.
        QTest::mouseClick(screen.button("Schedule loud test alarm"), Qt::LeftButton);
        QTest::mouseClick(screen.button("Schedule loud test alarm"), Qt::LeftButton);
        // QTRY waits through the event loop until both tasks have added their alarm.
        QTRY_COMPARE(screen.alarmCenter.scheduledAlarms().size(), 2);
        for (const AlarmJob &job : screen.alarmCenter.scheduledAlarms())
            QCOMPARE(job.severity, AlarmJob::Severity::loud);
        QTRY_VERIFY(screen.view->messageLine()->text().contains(QLatin1String("scheduled")));

        // Keyboard: focus and Space.
        QAbstractButton *normal = screen.button("Schedule normal test alarm");
        // Focus plus Space presses the button as a keyboard user would; this adds a third alarm.
        normal->setFocus();
        QTest::keyClick(normal, Qt::Key_Space);
        QTRY_COMPARE(screen.alarmCenter.scheduledAlarms().size(), 3);
        QCOMPARE(screen.alarmCenter.scheduledAlarms().last().severity, AlarmJob::Severity::normal);

        // Registration reports in the "Status" row; nothing listens on this port.
        screen.settings->setServerURL(QStringLiteral("http://127.0.0.1:9"));
        QTest::mouseClick(screen.button("Register device"), Qt::LeftButton);
        // Up to 20 seconds, since the connection attempt must fail before the status row changes.
        QTRY_VERIFY_WITH_TIMEOUT(screen.value("Status").startsWith(QLatin1String("Registration failed: ")), 20000);

        // Polling uses the same unreachable server and reports its failure on the message line.
        QTest::mouseClick(screen.button("Poll pending VPS alarms"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen.view->messageLine()->text().startsWith(QLatin1String("Poll failed: ")), 20000);

        // Nobody can answer the question here, so the request comes back with its own text.
        QTest::mouseClick(screen.button("Request Screen Time permission"), Qt::LeftButton);
        // Any change from the first text means the request has returned; the row must then match
        // the message the view keeps for it.
        QTRY_VERIFY(screen.value("Screen Time") != QLatin1String("Not requested"));
        QCOMPARE(screen.value("Screen Time"), screen.view->screenTimeMessage());
        QVERIFY(screen.value("Screen Time").startsWith(QLatin1String("Screen Time")));
    }

    void scheduledRowsShowTitleMessageAndTimeOfDay()
    {
        Screen screen;
        // A test job with its own id, a title containing angle brackets, and a time three days
        // ahead.
        AlarmJob later = AlarmJob::test(AlarmJob::Severity::normal);
        later.id = QStringLiteral("job-later");
        later.title = QStringLiteral("Wake <up>");
        later.message = QStringLiteral("Three days from now");
        later.fireAt = QDateTime::currentDateTimeUtc().addDays(3);
        // appendScheduledAlarm, made public by ListingAlarmCenter, adds the job to the center's
        // list.
        screen.alarmCenter.appendScheduledAlarm(later);

        QFrame *section = screen.view->section(QStringLiteral("Scheduled"));
        // The row appears once the event loop runs; its accessible name is the job's title.
        QTRY_COMPARE(rowsOf(section), QStringList{"Wake <up>"});
        QStringList texts;
        // The row is the child named by the job id; each of its labels must be plain text so the
        // brackets show.
        for (QLabel *label : section->findChild<QWidget *>(QStringLiteral("job-later"))->findChildren<QLabel *>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            texts.append(label->text());
        }
        // Expected time: the fire time in local time, short locale format, time of day only.
        const QString time = QLocale().toString(later.fireAt.toLocalTime().time(), QLocale::ShortFormat);
        QCOMPARE(texts, (QStringList{"Wake <up>", "Three days from now", time}));
        // The row shows a time of day, not a date, so the fire year's digits must not appear.
        QVERIFY(!time.contains(QString::number(later.fireAt.toLocalTime().date().year())));
    }

    void aLongPollBuildsTheRowsOnce()
    {
        // A poll adds its jobs one after another without returning to the event loop; the rows
        // must not be rebuilt for every prefix of the list (a thousand jobs would make half a
        // million rows).
        Screen screen;
        QFrame *section = screen.view->section(QStringLiteral("Scheduled"));
        // Counts only direct children named many-*, the rows built for this test's jobs.
        const auto rowsMade = [&] {
            return section->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^many-")),
                                                    Qt::FindDirectChildrenOnly).size();
        };
        constexpr int jobs = 40;
        // All forty appends run without returning to the event loop.
        for (int i = 0; i < jobs; ++i) {
            AlarmJob job = AlarmJob::test(AlarmJob::Severity::normal);
            job.id = QStringLiteral("many-%1").arg(i);
            screen.alarmCenter.appendScheduledAlarm(job);
        }
        // At most 40 rows may exist before the event loop runs; building rows for every prefix of
        // the list would reach 1 + 2 + … + 40 = 820.
        QVERIFY2(rowsMade() <= jobs, qPrintable(QString::number(rowsMade())));
        // After the event loop there is one row per job and no extra row widgets left over.
        QTRY_COMPARE(rowsOf(section).size(), jobs);
        QCOMPARE(rowsMade(), jobs);
    }

    void modeSegmentsFollowAndSetTheStoredMode()
    {
        Screen screen;
        // Segments are found by the object name segment: followed by the raw mode.
        auto segment = [&](const QString &raw) {
            return screen.view->findChild<QAbstractButton *>(QStringLiteral("segment:") + raw);
        };
        // Texts of the checked segments among the four known modes; more than one checked would
        // show as a longer list.
        auto checkedSegments = [&] {
            QStringList checked;
            for (const char *raw : {"automatic", "bundledNormal", "bundledLoud", "custom"})
                if (segment(QLatin1String(raw))->isChecked())
                    checked.append(segment(QLatin1String(raw))->text());
            return checked;
        };
        QCOMPARE(checkedSegments(), QStringList{"Auto"});
        // Kept so the segment clicks can be shown to leave the message line untouched.
        const QString message = screen.view->messageLine()->text();

        QTest::mouseClick(segment("custom"), Qt::LeftButton);
        // A click stores the raw mode both in the settings and in the defaults at once.
        QCOMPARE(screen.settings->alarmSoundMode(), QStringLiteral("custom"));
        QCOMPARE(UserDefaults::standard().string(SettingsStore::alarmSoundModeKey), QStringLiteral("custom"));
        QCOMPARE(checkedSegments(), QStringList{"Custom"});
        QCOMPARE(screen.value("Selected"), QStringLiteral("Custom not imported yet"));
        QCOMPARE(screen.view->findChild<QLabel *>(QStringLiteral("modeNote"))->text(),
                 QStringLiteral("Use your imported sound for every alarm."));
        QCOMPARE(screen.view->messageLine()->text(), message); // choosing a segment writes no message

        // A text that is none of the modes marks none and reads as automatic.
        screen.settings->setAlarmSoundMode(QStringLiteral("Automatic"));
        QCOMPARE(checkedSegments(), QStringList());
        QCOMPARE(screen.value("Selected"), QStringLiteral("Auto: normal + loud"));
        QCOMPARE(screen.view->findChild<QLabel *>(QStringLiteral("modeNote"))->text(),
                 QStringLiteral("Normal alarms use normal sound. Loud/urgent alarms use loud sound."));

        // By keyboard.
        segment("bundledLoud")->setFocus();
        QTest::keyClick(segment("bundledLoud"), Qt::Key_Space);
        QCOMPARE(screen.settings->alarmSoundMode(), QStringLiteral("bundledLoud"));
        QCOMPARE(checkedSegments(), QStringList{"Loud"});
        QCOMPARE(screen.value("Selected"), QStringLiteral("Bundled loud"));

        // The reset forgets the name, so "Custom" again has nothing imported.
        screen.settings->setAlarmSoundName(QStringLiteral("vorlane-selected.mp3"));
        // The reset button sets automatic and clears the stored sound name.
        QTest::mouseClick(screen.button("Use automatic bundled sounds"), Qt::LeftButton);
        QCOMPARE(screen.settings->alarmSoundMode(), QStringLiteral("automatic"));
        QCOMPARE(screen.settings->alarmSoundName(), QString());
        QCOMPARE(screen.view->messageLine()->text(), QStringLiteral("Alarm sound reset to automatic bundled sounds"));
        QTest::mouseClick(segment("custom"), Qt::LeftButton);
        QCOMPARE(screen.value("Selected"), QStringLiteral("Custom not imported yet"));
    }

    void choosingASoundFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // The rows are a two-second WAV with an upper-case name and extension, a FLAC file, and a
        // 31-second WAV, one second past the 30-second limit. A successful import is saved under a
        // fixed name with a lower-case extension.
        QTest::newRow("imported") << "Ring.WAV" << SoundFiles::wav(2) << "Selected alarm sound: vorlane-selected.wav";
        QTest::newRow("unsupported") << "ring.flac" << SoundFiles::flac(2)
                                     << "Sound import failed: Unsupported sound format: flac";
        QTest::newRow("too long") << "ring.wav" << SoundFiles::wav(31)
                                  << "Sound import failed: Sound is 31 seconds. iOS alarm sounds must be 30 seconds or "
                                     "shorter.";
    }

    void choosingASoundFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Screen screen;
        QTemporaryDir picked;
        const QString path = picked.filePath(fileName);
        QVERIFY(SoundFiles::write(path, bytes));
        // A bundled mode and an earlier name are stored first, so a failed import can be seen to
        // leave both unchanged.
        screen.settings->setAlarmSoundMode(QStringLiteral("bundledLoud"));
        screen.settings->setAlarmSoundName(QStringLiteral("earlier.mp3"));

        QTest::mouseClick(screen.button("Choose sound file"), Qt::LeftButton);
        QFileDialog *picker = nullptr;
        // The picker opens without blocking, so the test looks for it until it appears; the double
        // parentheses keep the assignment usable as a condition.
        QTRY_VERIFY((picker = screen.view->findChild<QFileDialog *>()));
        QVERIFY(screen.view->isImportingSound());
        QCOMPARE(picker->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(picker->nameFilters().first().contains(QLatin1String("*.mp3")));
        picker->selectFile(path);
        // QFileDialog declares its accept override protected; calling through QDialog's public
        // accept still reaches it by virtual dispatch.
        static_cast<QDialog *>(picker)->accept(); // as the dialog's Open button does
        // The import finishes within the accept call, so no wait is needed before the checks.
        QVERIFY(!screen.view->isImportingSound());

        QCOMPARE(screen.view->messageLine()->text(), message);
        // Only a successful import switches the mode to custom and replaces the name; a failure
        // keeps bundledLoud and the earlier name.
        const bool imported = message.startsWith(QLatin1String("Selected"));
        QCOMPARE(screen.settings->alarmSoundMode(), imported ? QStringLiteral("custom") : QStringLiteral("bundledLoud"));
        QCOMPARE(screen.settings->alarmSoundName(),
                 imported ? QStringLiteral("vorlane-selected.wav") : QStringLiteral("earlier.mp3"));
        QCOMPARE(screen.value("Selected"),
                 imported ? QStringLiteral("vorlane-selected.wav") : QStringLiteral("Bundled loud"));
        // The imported copy exists in the user sounds folder only on success.
        QCOMPARE(QFileInfo::exists(Paths::userSoundsFolder() + QStringLiteral("/vorlane-selected.wav")), imported);
    }

    void cancellingThePickerChangesNothing()
    {
        Screen screen;
        const QString message = screen.view->messageLine()->text();
        QTest::mouseClick(screen.button("Choose sound file"), Qt::LeftButton);
        QFileDialog *picker = nullptr;
        QTRY_VERIFY((picker = screen.view->findChild<QFileDialog *>()));
        // Escape dismisses the picker as Cancel does.
        QTest::keyClick(picker, Qt::Key_Escape);
        QTRY_VERIFY(!screen.view->isImportingSound());
        QCOMPARE(screen.view->messageLine()->text(), message);
        QCOMPARE(screen.settings->alarmSoundMode(), QStringLiteral("automatic"));
        // No sound name is written, and the sounds folder is not even created.
        QVERIFY(!UserDefaults::standard().contains(SettingsStore::alarmSoundNameKey));
        QVERIFY(!QFileInfo::exists(Paths::userSoundsFolder()));
    }

    void sampleTaskIsDueFortyFiveMinutesAfterTheTap()
    {
        Screen screen;
        const QDateTime tap = QDateTime::fromString(QStringLiteral("2026-03-02T08:15:00.250Z"), Qt::ISODateWithMs);
        // The clock is fixed so the stored times can be compared exactly.
        Clock::setOverride([tap] { return tap; });
        QTest::mouseClick(screen.button("Show current task in widget"), Qt::LeftButton);

        const CurrentTaskSnapshot stored = SharedTaskStore::read();
        QCOMPARE(stored.title, QStringLiteral("Start one real work block"));
        QCOMPARE(stored.subtitle, QStringLiteral("Enough setup. Put one task on the board."));
        QCOMPARE(stored.mode, QStringLiteral("working"));
        QCOMPARE(stored.updatedAt, tap);
        // Due 45 × 60 = 2700 seconds after the tap, with its milliseconds kept.
        QCOMPARE(stored.dueAt, std::optional<QDateTime>(tap.addSecs(45 * 60)));
        // Two calls, as the recording center names them: one for the widget's kind, then one for
        // all.
        QCOMPARE(screen.env.widgetCenter().calls,
                 (QStringList{"kind:VorlaneCurrentTaskWidget", "all"}));
        QCOMPARE(screen.view->messageLine()->text(),
                 QStringLiteral("Widget updated. If it stays stale, remove and re-add the widget once."));
    }

    void sampleTaskWithoutTheAppGroupSaysSo()
    {
        Screen screen;
        // This deletes the container the Screen provisioned, so the shared store has nowhere to
        // write.
        QVERIFY(QDir(Paths::appGroupContainer(SharedTaskStore::appGroupId)).removeRecursively());
        QTest::mouseClick(screen.button("Show current task in widget"), Qt::LeftButton);
        QCOMPARE(screen.view->messageLine()->text(),
                 QStringLiteral("Widget update failed: app-group storage unavailable in this install."));
        QCOMPARE(screen.value("App group"), QStringLiteral("Unavailable"));
        // No reload is requested when the write fails.
        QCOMPARE(screen.env.widgetCenter().calls, QStringList());
    }

    void credentialRowsComeAndGoTogether()
    {
        Screen screen;
        QLineEdit *server = screen.field("serverField");
        QLineEdit *token = screen.field("tokenField");
        QAbstractButton *reset = screen.button("Reset server to " + SettingsStore::defaultServerHost());
        auto *toggle = qobject_cast<QCheckBox *>(screen.button("Show bridge credentials"));
        QVERIFY(server && token && reset && toggle);
        const QList<QWidget *> rows{server, token, reset};
        // All three credential rows start hidden.
        for (QWidget *row : rows)
            QVERIFY(!row->isVisible());

        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(screen.view->showDeveloperSettings());
        for (QWidget *row : rows)
            QVERIFY(row->isVisible());
        QCOMPARE(server->placeholderText(), SettingsStore::defaultServerURL());
        QCOMPARE(token->placeholderText(), QStringLiteral("API token"));
        // The token field masks its text.
        QCOMPARE(token->echoMode(), QLineEdit::Password);

        // Every keystroke is stored, and the "Server" row follows at once.
        server->selectAll();
        // After selectAll, the typed text replaces the field's content.
        QTest::keyClicks(server, QStringLiteral("https://vps.example.test:8443/x"));
        QCOMPARE(screen.settings->serverURL(), QStringLiteral("https://vps.example.test:8443/x"));
        QCOMPARE(UserDefaults::standard().string(SettingsStore::serverURLKey), QStringLiteral("https://vps.example.test:8443/x"));
        // The row shows only the host of the stored URL, without scheme, port or path.
        QCOMPARE(screen.value("Server"), QStringLiteral("vps.example.test"));
        QTest::keyClicks(token, QStringLiteral("secret-1"));
        QCOMPARE(screen.settings->apiToken(), QStringLiteral("secret-1"));

        // Hidden and shown again: the same values.
        QTest::keyClick(toggle, Qt::Key_Space);
        for (QWidget *row : rows)
            QVERIFY(!row->isVisible());
        QTest::keyClick(toggle, Qt::Key_Space);
        QCOMPARE(server->text(), QStringLiteral("https://vps.example.test:8443/x"));
        // Hiding does not clear the fields; the same values return.
        QCOMPARE(token->text(), QStringLiteral("secret-1"));

        // Clearing the field stores an empty URL; the row falls back to the default host.
        server->selectAll();
        QTest::keyClick(server, Qt::Key_Backspace);
        // Stored as an empty string, not removed.
        QCOMPARE(UserDefaults::standard().string(SettingsStore::serverURLKey), QString(""));
        QCOMPARE(screen.value("Server"), SettingsStore::defaultServerHost());

        QTest::mouseClick(reset, Qt::LeftButton);
        QCOMPARE(screen.settings->serverURL(), SettingsStore::defaultServerURL());
        QCOMPARE(server->text(), SettingsStore::defaultServerURL());
        QCOMPARE(screen.view->messageLine()->text(), "Bridge server reset to " + SettingsStore::defaultServerHost());
        // Resetting the server leaves the token as it was.
        QCOMPARE(screen.settings->apiToken(), QStringLiteral("secret-1"));
    }

    void tokenWritesDoNotWaitAndCoalesce()
    {
        auto keyring = std::make_shared<GatedCredentialStore>();
        Screen screen(keyring);
        // Whatever happens below, the screen's settings can finish their write when they go away.
        const auto release = qScopeGuard([&] {
            keyring->open = true;
            Q_EMIT keyring->gate.opened();
        });
        QTest::keyClick(screen.button("Show bridge credentials"), Qt::Key_Space);
        QLineEdit *token = screen.field("tokenField");
        // The keyring answers nothing while the whole token is typed; the field keeps taking keys.
        QTest::keyClicks(token, QStringLiteral("abcd"));
        QCOMPARE(screen.settings->apiToken(), QStringLiteral("abcd"));
        // Only the first keystroke's write has begun; the later values wait behind it.
        QCOMPARE(keyring->started, QStringList{"a"});
        QVERIFY(screen.settings->isStoringApiToken());

        Q_EMIT keyring->gate.opened(); // "a" lands; the burst after it is one more write
        // The second write carries the whole typed value, not one write per later keystroke, and
        // it too waits at the gate.
        QTRY_COMPARE(keyring->started, (QStringList{"a", "abcd"}));
        // This releases the second write, after which the storing flag clears.
        Q_EMIT keyring->gate.opened();
        QTRY_VERIFY(!screen.settings->isStoringApiToken());
        QCOMPARE(keyring->items.value(SettingsStore::apiTokenKey), QStringLiteral("abcd"));
        const auto stored = TestSupport::run(screen.settings->apiTokenStored());
        // apiTokenStored finds the token present.
        QVERIFY(stored && stored->has_value());
    }

    void closingRightAfterTypingKeepsTheLastToken()
    {
        // No Screen here: the app builds its own settings and view over the environment's files.
        TestEnvironment env;
        const QString typed = QStringLiteral("typed-then-closed-7c1");
        {
            VorlaneApp app;
            ContentView &view = app.showMainScreen();
            auto *toggle = view.findChild<QCheckBox *>();
            QTest::keyClick(toggle, Qt::Key_Space);
            QTest::keyClicks(view.findChild<QLineEdit *>(QStringLiteral("tokenField")), typed);
            view.close();
        } // the app goes away with writes to the real keyring still under way
        // Read after the app is gone: the last typed value must have been written.
        const auto stored = SecureCredentialStore::shared().read(SettingsStore::apiTokenKey);
        QVERIFY(stored.has_value());
        QCOMPARE(stored->value_or(QString()), typed);
    }
};

QTEST_MAIN(ContentViewTest)
#include "tst_contentview.moc"
