/*
 * Owns the app's long-lived parts: the delegate is launched in the constructor, the settings and
 * alarm center are made on first use and kept, and the main screen, once made, starts the start-up
 * configure when it first appears.
 */
#include "app/VorlaneApp.h"

#include "core/AlarmCenter.h"
#include "screen/ContentView.h"
#include "settings/SettingsStore.h"
#include "platform/UserDefaults.h"

VorlaneApp::VorlaneApp()
{
    m_appDelegate.didFinishLaunching();
}

VorlaneApp::~VorlaneApp()
{
    // The screen was built with references to the settings and alarm center, so it goes first; the
    // delegate is unset only if it is still this one.
    m_contentView.reset();
    if (UNUserNotificationCenter::current().delegate() == &m_appDelegate)
        UNUserNotificationCenter::current().setDelegate(nullptr);
}

SettingsStore &VorlaneApp::settings()
{
    // Built from the standard user defaults on first call; later calls return the same store.
    if (!m_settings)
        m_settings = std::make_unique<SettingsStore>(UserDefaults::standard());
    return *m_settings;
}

AlarmCenter &VorlaneApp::alarmCenter()
{
    if (!m_alarmCenter)
        m_alarmCenter = std::make_unique<AlarmCenter>();
    return *m_alarmCenter;
}

QCoro::Task<> VorlaneApp::startUp()
{
    co_await alarmCenter().configure(&settings());
}

ContentView &VorlaneApp::showMainScreen()
{
    // The screen and its firstShown connection are made once; later calls only show it again.
    if (!m_contentView) {
        m_contentView = std::make_unique<ContentView>(settings(), alarmCenter());
        QObject::connect(m_contentView.get(), &ContentView::firstShown, m_contentView.get(), [this] {
            startUp(); // runs to its end on its own; it reports nothing and cannot fail
        });
    }
    m_contentView->show();
    return *m_contentView;
}
