#pragma once

#include "app/AppDelegate.h"

#include <QCoroTask>
#include <memory>

class SettingsStore;
class AlarmCenter;
class ContentView;
class UserDefaults;

// The app's entry wiring: one delegate, created and launched first; the settings and the alarm
// center, made on first use and kept for the whole process; the main screen; and the one start-up
// configure when the screen is shown. Start-up never contacts the bridge.
class VorlaneApp
{
public:
    VorlaneApp();
    ~VorlaneApp();

    AppDelegate &appDelegate() { return m_appDelegate; }
    SettingsStore &settings();
    AlarmCenter &alarmCenter();

    // The start-up step: connects the alarm center to the settings.
    QCoro::Task<> startUp();

    // Shows the main screen; the start-up step runs when it first appears.
    ContentView &showMainScreen();

private:
    AppDelegate m_appDelegate;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<AlarmCenter> m_alarmCenter;
    std::unique_ptr<ContentView> m_contentView;
};
