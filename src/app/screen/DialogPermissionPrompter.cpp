#include "screen/DialogPermissionPrompter.h"

#include <QApplication>
#include <QCoroSignal>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
// Hears once from the dialog, whether it was answered or destroyed first (its window closing
// under it), so the waiting request always resumes.
class DialogOutcome : public QObject
{
    Q_OBJECT
public:
    std::optional<bool> answer;
    void settle(std::optional<bool> value)
    {
        if (m_settled)
            return;
        m_settled = true;
        answer = value;
        Q_EMIT settled();
    }
Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
};
}

QCoro::Task<std::optional<bool>> DialogPermissionPrompter::ask(QString, QString question)
{
    QPointer<QMessageBox> box = new QMessageBox(QApplication::activeWindow());
    box->setWindowTitle(QStringLiteral("Vorlane"));
    box->setIcon(QMessageBox::Question);
    box->setText(question);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *allow = box->addButton(allowText, QMessageBox::AcceptRole);
    // Escape and the window's close button count as this choice, as dismissing a dialog usually does.
    QPushButton *deny = box->addButton(denyText, QMessageBox::RejectRole);
    box->setDefaultButton(deny);

    DialogOutcome outcome;
    QObject::connect(box.data(), &QMessageBox::finished, &outcome, [&outcome, box, allow, deny] {
        QAbstractButton *clicked = box ? box->clickedButton() : nullptr;
        if (clicked == allow)
            outcome.settle(true);
        else if (clicked == deny)
            outcome.settle(false);
        else
            outcome.settle(std::nullopt);
    });
    QObject::connect(box.data(), &QObject::destroyed, &outcome, [&outcome] { outcome.settle(std::nullopt); });
    box->open();
    co_await qCoro(&outcome, &DialogOutcome::settled);
    if (box)
        box->deleteLater();
    co_return outcome.answer;
}

#include "DialogPermissionPrompter.moc"
