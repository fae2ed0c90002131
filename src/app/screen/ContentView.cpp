/*
 * Builds the desktop settings screen as one scrollable, width-capped column of form sections and
 * problem banners, tied to a SettingsStore and an AlarmCenter that it references but does not own.
 * Buttons forward to AlarmCenter, ScreenActions or the store. Signals from the store and the
 * center come back through refresh, which rewrites every value label, the sound-mode segments, the
 * message line and the banners from current state. Value labels are found later by object name,
 * and the scheduled-alarm section is rebuilt from scratch, coalesced into one queued pass.
 */
#include "screen/ContentView.h"

#include "core/AlarmCenter.h"
#include "core/ScreenTimeCenter.h"
#include "screen/FormRows.h"
#include "screen/ScreenActions.h"
#include "screen/ScreenText.h"
#include "settings/AlarmSoundMode.h"
#include "settings/SettingsStore.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The switch covers every enumerator; the empty return is reached only for a value outside them,
// such as an int cast to AlarmSoundMode.
QString segmentLabel(AlarmSoundMode mode)
{
    switch (mode) {
    case AlarmSoundMode::automatic: return QStringLiteral("Auto");
    case AlarmSoundMode::bundledNormal: return QStringLiteral("Normal");
    case AlarmSoundMode::bundledLoud: return QStringLiteral("Loud");
    case AlarmSoundMode::custom: return QStringLiteral("Custom");
    }
    return {};
}

// Any audio file the desktop knows of, like the platform's generic audio type. Formats the import
// does not take (flac, ogg) are offered too, so that choosing one says why it cannot be used.
QString audioNameFilter()
{
    // Collects the glob patterns of each MIME type named "audio/…". Duplicates are dropped because
    // several types can list the same pattern, and the list is sorted so the filter reads the same
    // whatever order the database returns.
    QStringList patterns;
    for (const QMimeType &type : QMimeDatabase().allMimeTypes()) {
        if (type.name().startsWith(QLatin1String("audio/")))
            patterns += type.globPatterns();
    }
    patterns.removeDuplicates();
    patterns.sort();
    return QStringLiteral("Audio files (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString fireTimeText(const QDateTime &fireAt)
{
    // The conversion to local time comes first, so a UTC fireAt shows wall-clock time. Only the
    // time is shown, in the locale's short form, such as "7:30 AM" or "07:30".
    return QLocale().toString(fireAt.toLocalTime().time(), QLocale::ShortFormat);
}
}

ContentView::ContentView(SettingsStore &settings, AlarmCenter &alarmCenter, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_alarmCenter(alarmCenter)
{
    setWindowTitle(QStringLiteral("Vorlane"));
    setMinimumWidth(300);
    // A phone-shaped window on a desktop; never larger than a small screen.
    QSize size(440, 820);
    // boundedTo clamps each dimension on its own: on a 1366×768 available area, 440×820 becomes
    // 440×768.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // With a resizable widget and no horizontal bar, the page always takes the viewport's width
    // and scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    // Grouped-form look: the page in the window colour, the sections in the base colour. On a wide
    // desktop window the form keeps a readable line length, centred.
    auto *page = new QWidget;
    page->setBackgroundRole(QPalette::Window);
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(page);
    column->setObjectName(QStringLiteral("form"));
    column->setMaximumWidth(760);
    centring->addWidget(column);
    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(14, 10, 14, 18);
    form->setSpacing(0);

    auto *title = new QLabel(QStringLiteral("Vorlane"), column);
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("title"));
    QFont titleFont = title->font();
    // pointSizeF is -1 when the font was set in pixels; a fixed 20 pt is then used instead of
    // scaling. A 10 pt base font gives 19 pt.
    titleFont.setPointSizeF(titleFont.pointSizeF() > 0 ? titleFont.pointSizeF() * 1.9 : 20);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setContentsMargins(4, 6, 4, 4);
    form->addWidget(title);

    // The banners sit between the title and the first section. Each one is tied to its own change
    // signal.
    addProblemBanner(form, QStringLiteral("settingsProblem"), &m_settings, &SettingsStore::settingsProblemChanged,
                     [this] { return m_settings.settingsProblem(); });
    addProblemBanner(form, QStringLiteral("tokenStorageProblem"), &m_settings, &SettingsStore::tokenStorageProblemChanged,
                     [this] { return m_settings.tokenStorageProblem(); });
    addProblemBanner(form, QStringLiteral("permissionProblem"), &m_alarmCenter, &AlarmCenter::permissionProblemChanged,
                     [this] {
                         // A non-empty problem gets a prefix, but an empty one stays empty,
                         // because empty text is what hides the banner.
                         const QString problem = m_alarmCenter.permissionProblem();
                         return problem.isEmpty() ? problem
                                                  : QStringLiteral("The permission states could not be read: ") + problem;
                     });

    buildBridge(form);
    buildPermissions(form);
    buildAlarmTest(form);
    buildAlarmSound(form);
    buildWidget(form);
    buildScheduled(form);
    buildDeveloperSettings(form);
    form->addStretch();
    scroll->setWidget(page);

    // Every listed signal causes a full refresh, which rewrites all status labels rather than just
    // the one that changed.
    for (auto signal : {&SettingsStore::serverURLChanged, &SettingsStore::deviceIdChanged,
                        &SettingsStore::statusMessageChanged, &SettingsStore::alarmSoundModeChanged,
                        &SettingsStore::alarmSoundNameChanged})
        connect(&m_settings, signal, this, &ContentView::refresh);
    // Credential fields follow only URL and token changes, and refreshCredentialFields writes a
    // field only when it differs from the store.
    connect(&m_settings, &SettingsStore::serverURLChanged, this, &ContentView::refreshCredentialFields);
    connect(&m_settings, &SettingsStore::apiTokenChanged, this, &ContentView::refreshCredentialFields);
    for (auto signal : {&AlarmCenter::notificationStatusChanged, &AlarmCenter::alarmKitStatusChanged,
                        &AlarmCenter::lastMessageChanged, &AlarmCenter::permissionProblemChanged})
        connect(&m_alarmCenter, signal, this, &ContentView::refresh);
    // Goes through the coalescing path, so a burst of changes rebuilds the list once.
    connect(&m_alarmCenter, &AlarmCenter::scheduledAlarmsChanged, this, &ContentView::refreshScheduledSoon);
    // Signals report only later changes, so every part is filled once here, including hiding the
    // banners whose problem is empty.
    refresh();
    refreshScheduled();
    refreshCredentialFields();
}

// The update lambda copies the banner pointer and the text function. Connecting with the banner as
// context ends the connection when the banner is destroyed. Storing the lambda lets refresh re-run
// every banner without its signal.
template<typename Sender, typename Notifier>
void ContentView::addProblemBanner(QVBoxLayout *form, const QString &name, Sender *sender, Notifier changed,
                                   std::function<QString()> text)
{
    auto *banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("banner:") + name);
    banner->setTextFormat(Qt::PlainText);
    banner->setWordWrap(true);
    banner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A translucent red reads as a warning over a light and a dark palette alike.
    banner->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(220, 40, 40, 40); "
                                         "border: 1px solid rgba(220, 40, 40, 160); border-radius: 8px; padding: 8px; }"));
    form->addSpacing(6);
    form->addWidget(banner);
    auto update = [banner, text] {
        const QString problem = text();
        banner->setText(problem);
        banner->setAccessibleName(problem);
        // Visibility follows the text: an empty problem hides the banner, and the accessible name
        // mirrors what is shown.
        banner->setVisible(!problem.isEmpty());
    };
    connect(sender, changed, banner, update);
    m_bannerRefreshers.append(update);
}

void ContentView::buildBridge(QVBoxLayout *form)
{
    // The header index selects the section's title; section() later finds a frame by comparing
    // this header with its accessible name.
    QFrame *section = FormRows::addSection(form, sectionHeaders.at(0));
    FormRows::addLabelValueRow(section, QStringLiteral("Server"));
    FormRows::addLabelValueRow(section, QStringLiteral("Device ID"));
    FormRows::addLabelValueRow(section, QStringLiteral("Status"));
    // Each tap starts its own task and returns; the task finishes even if nobody keeps it.
    connect(FormRows::addButtonRow(section, QStringLiteral("Register device")), &QPushButton::clicked, this,
            [this] { m_alarmCenter.registerDevice(); });
}

void ContentView::buildPermissions(QVBoxLayout *form)
{
    QFrame *section = FormRows::addSection(form, sectionHeaders.at(1));
    FormRows::addLabelValueRow(section, QStringLiteral("Notifications"));
    connect(FormRows::addButtonRow(section, QStringLiteral("Request notification permission")), &QPushButton::clicked,
            this, [this] { m_alarmCenter.requestNotificationPermission(); });
    FormRows::addLabelValueRow(section, QStringLiteral("AlarmKit"));
    connect(FormRows::addButtonRow(section, QStringLiteral("Request real alarm permission")), &QPushButton::clicked,
            this, [this] { m_alarmCenter.requestAlarmKitPermission(); });
    FormRows::addLabelValueRow(section, QStringLiteral("Screen Time"));
    // The coroutine's task is dropped here; requestScreenTime guards itself against the view being
    // destroyed while it waits.
    connect(FormRows::addButtonRow(section, QStringLiteral("Request Screen Time permission")), &QPushButton::clicked,
            this, [this] { requestScreenTime(); });
}

void ContentView::buildAlarmTest(QVBoxLayout *form)
{
    QFrame *section = FormRows::addSection(form, sectionHeaders.at(2));
    connect(FormRows::addButtonRow(section, QStringLiteral("Schedule normal test alarm")), &QPushButton::clicked,
            this, [this] { m_alarmCenter.scheduleTestAlarm(AlarmJob::Severity::normal); });
    connect(FormRows::addButtonRow(section, QStringLiteral("Schedule loud test alarm")), &QPushButton::clicked, this,
            [this] { m_alarmCenter.scheduleTestAlarm(AlarmJob::Severity::loud); });
    connect(FormRows::addButtonRow(section, QStringLiteral("Poll pending VPS alarms")), &QPushButton::clicked, this,
            [this] { m_alarmCenter.pollPendingAlarms(); });
    m_messageLine = FormRows::addNote(section, QString());
    m_messageLine->setObjectName(QStringLiteral("messageLine"));
    m_messageLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void ContentView::buildAlarmSound(QVBoxLayout *form)
{
    QFrame *section = FormRows::addSection(form, sectionHeaders.at(3));

    auto *modeRow = new QWidget(section);
    modeRow->setAccessibleName(QStringLiteral("Mode"));
    auto *modeLayout = new QHBoxLayout(modeRow);
    modeLayout->setContentsMargins(0, 6, 0, 6);
    modeLayout->setSpacing(10);
    auto *modeLabel = FormRows::makeText(modeRow, FormRows::TextStyle::body, false);
    modeLabel->setText(QStringLiteral("Mode"));
    modeLabel->setWordWrap(false);
    modeLayout->addWidget(modeLabel);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_modeSegments = new QButtonGroup(this);
    m_modeSegments->setExclusive(true);
    // Each segment's group id is int(mode). The idClicked handler and refresh both turn that id
    // back into an AlarmSoundMode.
    for (AlarmSoundMode mode : allAlarmSoundModes()) {
        auto *segment = new QToolButton(modeRow);
        segment->setObjectName(QStringLiteral("segment:") + rawValue(mode));
        segment->setText(segmentLabel(mode));
        segment->setAccessibleName(segmentLabel(mode));
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::StrongFocus);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setMinimumHeight(30);
        // Palette roles in the sheet keep the checked segment in the highlight colours of light
        // and dark palettes alike.
        segment->setStyleSheet(QStringLiteral(
            "QToolButton { border: 1px solid palette(mid); padding: 4px 2px; background: palette(button); "
            "color: palette(button-text); }"
            "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }"
            "QToolButton:focus { border: 1px solid palette(highlight); }"));
        m_modeSegments->addButton(segment, int(mode));
        segments->addWidget(segment);
    }
    modeLayout->addLayout(segments, 1);
    static_cast<QVBoxLayout *>(section->layout())->addWidget(modeRow);
    // idClicked fires only on a user click, not on the setChecked calls in refresh, so refreshing
    // never writes the mode back to the store.
    connect(m_modeSegments, &QButtonGroup::idClicked, this,
            [this](int id) { m_settings.setAlarmSoundMode(rawValue(AlarmSoundMode(id))); });

    FormRows::addLabelValueRow(section, QStringLiteral("Selected"));
    m_modeNote = FormRows::addNote(section, QString());
    m_modeNote->setObjectName(QStringLiteral("modeNote"));
    connect(FormRows::addButtonRow(section, QStringLiteral("Choose sound file")), &QPushButton::clicked, this,
            &ContentView::chooseSoundFile);
    connect(FormRows::addButtonRow(section, QStringLiteral("Use automatic bundled sounds")), &QPushButton::clicked,
            this, [this] { ScreenActions::resetAlarmSound(m_settings, m_alarmCenter); });
    FormRows::addNote(section, QStringLiteral("Custom files must be 30 seconds or shorter. Vorlane copies them into the "
                                              "iOS Library/Sounds folder and uses them for AlarmKit when available."));
}

void ContentView::buildWidget(QVBoxLayout *form)
{
    QFrame *section = FormRows::addSection(form, sectionHeaders.at(4));
    connect(FormRows::addButtonRow(section, QStringLiteral("Show current task in widget")), &QPushButton::clicked, this,
            [this] {
                ScreenActions::showSampleInWidget(m_alarmCenter);
                // The app-group status is re-read at once instead of waiting for the next show or
                // activation.
                refreshAppGroup();
            });
    FormRows::addLabelValueRow(section, QStringLiteral("App group"));
    FormRows::addNote(section, QStringLiteral("Add the Vorlane Current Task widget from the iOS Home Screen after "
                                              "installing the app. If this says app-group unavailable, the current "
                                              "signing method is blocking widget shared storage."));
}

void ContentView::buildScheduled(QVBoxLayout *form)
{
    // Kept as a member: refreshScheduled empties and refills this section's layout on each pass.
    m_scheduled = FormRows::addSection(form, sectionHeaders.at(5));
}

void ContentView::buildDeveloperSettings(QVBoxLayout *form)
{
    QFrame *section = FormRows::addSection(form, sectionHeaders.at(6));
    auto *rows = static_cast<QVBoxLayout *>(section->layout());

    m_credentialsToggle = new QCheckBox(QStringLiteral("Show bridge credentials"), section);
    m_credentialsToggle->setAccessibleName(m_credentialsToggle->text());
    m_credentialsToggle->setMinimumHeight(34);
    rows->addWidget(m_credentialsToggle);
    // A toggle in either direction shows or hides all credential rows together through
    // setShowDeveloperSettings.
    connect(m_credentialsToggle, &QCheckBox::toggled, this, &ContentView::setShowDeveloperSettings);

    m_serverField = new QLineEdit(section);
    m_serverField->setObjectName(QStringLiteral("serverField"));
    m_serverField->setAccessibleName(QStringLiteral("Server URL"));
    m_serverField->setPlaceholderText(SettingsStore::defaultServerURL());
    m_serverField->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_serverField->setClearButtonEnabled(true);
    rows->addWidget(m_serverField);
    // Every edit is stored as typed: no trimming, no validation.
    connect(m_serverField, &QLineEdit::textEdited, this, [this](const QString &text) { m_settings.setServerURL(text); });

    m_tokenField = new QLineEdit(section);
    m_tokenField->setObjectName(QStringLiteral("tokenField"));
    m_tokenField->setAccessibleName(QStringLiteral("API token"));
    m_tokenField->setPlaceholderText(QStringLiteral("API token"));
    m_tokenField->setEchoMode(QLineEdit::Password);
    m_tokenField->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    rows->addWidget(m_tokenField);
    // As with the server field, textEdited fires only on user edits, so the setText calls in
    // refreshCredentialFields do not write back to the store.
    connect(m_tokenField, &QLineEdit::textEdited, this, [this](const QString &text) { m_settings.setApiToken(text); });

    QPushButton *reset = FormRows::addButtonRow(section, ScreenActions::resetServerLabel());
    connect(reset, &QPushButton::clicked, this, [this] { ScreenActions::resetServer(m_settings, m_alarmCenter); });
    QLabel *note = FormRows::addNote(
        section, QStringLiteral("Paste the device token from /etc/vorlane/bridge.env. Do not commit or share that token."));

    // These four widgets are shown and hidden as one group; the call below starts the screen with
    // the token field out of sight.
    m_credentialRows = {m_serverField, m_tokenField, reset, note};
    setShowDeveloperSettings(false);
}

QLabel *ContentView::settingsProblemBanner() const
{
    // Relies on the "banner:" prefix and the name given in the constructor; a renamed banner makes
    // this return null.
    return findChild<QLabel *>(QStringLiteral("banner:settingsProblem"));
}

QLabel *ContentView::valueLabel(const QString &rowLabel) const
{
    return findChild<QLabel *>(rowLabel);
}

QFrame *ContentView::section(const QString &header) const
{
    // Searches only frames named "section" and returns the first whose accessible name matches, or
    // nullptr.
    for (QFrame *frame : findChildren<QFrame *>(QStringLiteral("section")))
        if (frame->accessibleName() == header)
            return frame;
    return nullptr;
}

void ContentView::refresh()
{
    const QList<ScreenText::Row> rows = ScreenText::statusRows(m_settings, m_alarmCenter);
    // A row whose label has no child of that name is skipped without notice.
    for (const auto &[label, value] : rows) {
        if (QLabel *valueLabel = this->valueLabel(label))
            valueLabel->setText(value);
    }
    // Not from ScreenText: this is the last Screen Time authorization message kept by this view,
    // empty until requestScreenTime finishes.
    valueLabel(QStringLiteral("Screen Time"))->setText(m_screenTimeMessage);

    // A stored text that is none of the modes marks no segment: the group has to stop being
    // exclusive for a moment, or Qt keeps the last one checked.
    const auto mode = alarmSoundModeFromRawValue(m_settings.alarmSoundMode());
    m_modeSegments->setExclusive(false);
    for (QAbstractButton *segment : m_modeSegments->buttons())
        segment->setChecked(mode && m_modeSegments->id(segment) == int(*mode));
    m_modeSegments->setExclusive(true);
    m_modeNote->setText(ScreenText::soundModeNote(m_settings.alarmSoundMode()));

    m_messageLine->setText(m_alarmCenter.lastMessage());
    // Banners are re-run too, so a full refresh also catches problems whose signals fired before
    // the connections existed.
    for (const auto &refreshBanner : m_bannerRefreshers)
        refreshBanner();
}

void ContentView::refreshAppGroup()
{
    valueLabel(QStringLiteral("App group"))->setText(ScreenText::appGroupStatus());
}

void ContentView::refreshScheduledSoon()
{
    // The first call queues one rebuild and sets the flag; later calls before it runs return here.
    // Three changes in one event-loop turn give a single rebuild.
    if (m_scheduledRefreshPending)
        return;
    m_scheduledRefreshPending = true;
    QMetaObject::invokeMethod(this, [this] {
        // The flag is cleared before rebuilding, so a change made during the rebuild queues a new
        // pass instead of being lost.
        m_scheduledRefreshPending = false;
        refreshScheduled();
    }, Qt::QueuedConnection);
}

void ContentView::refreshScheduled()
{
    auto *rows = static_cast<QVBoxLayout *>(m_scheduled->layout());
    // takeAt(0) is repeated until it returns null, emptying the layout. Layout items are deleted
    // at once, while the widgets are deleted later from the event loop.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const QList<AlarmJob> &jobs = m_alarmCenter.scheduledAlarms();
    // An empty list gets a single placeholder line and no job rows.
    if (jobs.isEmpty()) {
        QLabel *empty = FormRows::makeText(m_scheduled, FormRows::TextStyle::body, true);
        empty->setText(QStringLiteral("No alarms scheduled"));
        empty->setAccessibleName(empty->text());
        empty->setContentsMargins(0, 6, 0, 6);
        rows->addWidget(empty);
        return;
    }
    for (const AlarmJob &job : jobs) {
        auto *row = new QWidget(m_scheduled);
        // The job id becomes the row's object name and the title its accessible name; the row
        // stacks title, message and local fire time.
        row->setObjectName(job.id);
        row->setAccessibleName(job.title);
        auto *stack = new QVBoxLayout(row);
        stack->setContentsMargins(0, 6, 0, 6);
        stack->setSpacing(4);
        const std::pair<FormRows::TextStyle, QString> texts[] = {
            {FormRows::TextStyle::headline, job.title},
            {FormRows::TextStyle::subheadline, job.message},
            {FormRows::TextStyle::caption, fireTimeText(job.fireAt)},
        };
        for (const auto &[style, text] : texts) {
            QLabel *label = FormRows::makeText(row, style, style == FormRows::TextStyle::caption);
            label->setText(text);
            stack->addWidget(label);
        }
        rows->addWidget(row);
    }
}

void ContentView::refreshCredentialFields()
{
    // Only when the setting changed elsewhere (the reset button): rewriting the text of the field
    // being typed in would move its cursor.
    if (m_serverField->text() != m_settings.serverURL())
        m_serverField->setText(m_settings.serverURL());
    if (m_tokenField->text() != m_settings.apiToken())
        m_tokenField->setText(m_settings.apiToken());
}

void ContentView::setShowDeveloperSettings(bool show)
{
    m_showDeveloperSettings = show;
    // When the box already matches, nothing is emitted. When it differs, setChecked emits toggled,
    // which calls back in with the same value and stops at this check.
    if (m_credentialsToggle->isChecked() != show)
        m_credentialsToggle->setChecked(show);
    for (QWidget *row : m_credentialRows)
        row->setVisible(show);
}

void ContentView::chooseSoundFile()
{
    // True for as long as the picker is open; finished fires on both accept and cancel, so the
    // flag always clears.
    m_isImportingSound = true;
    auto *picker = new QFileDialog(this, QStringLiteral("Choose sound file"), QString(), audioNameFilter());
    picker->setObjectName(QStringLiteral("soundPicker"));
    picker->setFileMode(QFileDialog::ExistingFile);
    picker->setAcceptMode(QFileDialog::AcceptOpen);
    // The picker deletes itself once closed. open() is window-modal and returns at once, so this
    // method does not block.
    picker->setAttribute(Qt::WA_DeleteOnClose);
    // Cancelling only closes the picker: no message, no setting.
    connect(picker, &QFileDialog::fileSelected, this, &ContentView::soundFileChosen);
    connect(picker, &QDialog::finished, this, [this] { m_isImportingSound = false; });
    picker->open();
}

void ContentView::soundFileChosen(const QString &path)
{
    // The checks, the copy, any message and the setting change are left to ScreenActions.
    ScreenActions::importAlarmSound(m_settings, m_alarmCenter, path);
}

QCoro::Task<> ContentView::requestScreenTime()
{
    // Taken before the await, because the view can be destroyed while authorization is pending.
    QPointer<ContentView> self(this);
    const QString message = co_await ScreenTimeCenter::requestAuthorization();
    // The task outlives a closed screen; there is then nothing left to show the text in.
    if (!self)
        co_return;
    m_screenTimeMessage = message;
    refresh();
}

void ContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The app-group status is re-read on every show, while firstShown is emitted only once,
    // guarded by m_shown.
    refreshAppGroup();
    if (!m_shown) {
        m_shown = true;
        Q_EMIT firstShown();
    }
}

// ActivationChange arrives both when the window gains and when it loses focus; isActiveWindow
// keeps only the gain.
void ContentView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Asked afresh whenever the screen comes back to the front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshAppGroup();
}
