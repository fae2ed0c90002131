#pragma once

#include <QObject>

class QWidget;

// Lets the alarm service bring the open window to the front (for a notification action that asks
// for the app) by holding the app's bus name while the window exists.
class WindowActivation : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorlane.Vorlane")
public:
    explicit WindowActivation(QWidget &window);
    ~WindowActivation() override;

public slots:
    Q_SCRIPTABLE void Activate();

private:
    QWidget &m_window;
    bool m_registered = false;
};
