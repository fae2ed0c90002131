#pragma once

#include "platform/PermissionPrompter.h"

class QMessageBox;

// Asks in the main screen: a window-modal question over the active window, answered with
// "Allow" or "Don't Allow". The caller waits without blocking the event loop, so the screen keeps
// repainting while the question is open.
class DialogPermissionPrompter : public PermissionPrompter
{
public:
    QCoro::Task<std::optional<bool>> ask(QString service, QString question) override;

    static inline const QString allowText = QStringLiteral("Allow");
    static inline const QString denyText = QStringLiteral("Don't Allow");
};
