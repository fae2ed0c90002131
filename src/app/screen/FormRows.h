#pragma once

#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The kinds of rows of a settings-style form, drawn from the desktop's palette only, so the form
// follows a light or a dark theme. Every row carries its label as its accessible name, which is
// also how tests find the rows in order. Outside texts are always shown as plain text.
namespace FormRows {
// Text sizes relative to the body font, after the semantic styles of a phone form.
enum class TextStyle { body, headline, subheadline, footnote, caption };

// A section: its header above a rounded block; rows go into the returned block's layout.
QFrame *addSection(QVBoxLayout *form, const QString &header);

// A fixed label at the leading edge and a value at the trailing edge. Returns the value label.
QLabel *addLabelValueRow(QFrame *section, const QString &label);
// A tappable text.
QPushButton *addButtonRow(QFrame *section, const QString &text);
// Small explanatory text in the dimmed colour.
QLabel *addNote(QFrame *section, const QString &text);

QLabel *makeText(QWidget *parent, TextStyle style, bool dimmed);
}
