#pragma once

#include "cli/CommandLine.h"

#include <optional>

class SettingsStore;

// The verbs, grouped by the area that owns them. Each prints its status line and returns the exit code.
namespace CommandVerbs {
// Bridge setup and permissions.
QCoro::Task<int> registerDevice(CommandLine::Context &context);
QCoro::Task<int> permission(CommandLine::Context &context);
QCoro::Task<int> server(CommandLine::Context &context);
QCoro::Task<int> token(CommandLine::Context &context);

// Alarms.
QCoro::Task<int> poll(CommandLine::Context &context);
QCoro::Task<int> testAlarm(CommandLine::Context &context);
QCoro::Task<int> sound(CommandLine::Context &context);
QCoro::Task<int> widget(CommandLine::Context &context);
// What the alarm service holds: pending, ringing and missed items, soonest first.
QCoro::Task<int> alarms(CommandLine::Context &context);

// Run by the alarm and notification services when the user answers an alarm.
QCoro::Task<int> performIntent(CommandLine::Context &context);
QCoro::Task<int> notificationResponse(CommandLine::Context &context);

// Shared helpers for verb implementations.
int usageError(CommandLine::Context &context, const QString &message);
// The app's settings, reporting a keyring problem once on stderr.
SettingsStore &settings(CommandLine::Context &context);
// The start-up step every screen-like verb runs first.
QCoro::Task<> startUp(CommandLine::Context &context);
// Prints `line` and returns 1 when `failed`, else 0.
int report(CommandLine::Context &context, const QString &line, bool failed);
}
