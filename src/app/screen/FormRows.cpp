/*
 * Builds the rows of a settings-style form. addSection puts a header label and a rounded frame
 * with its own vertical layout into the form. The other add functions append one widget each to
 * that frame's layout through rowsOf, so they must be given a frame returned by addSection. Every
 * piece of text is made by makeText, which scales the inherited font by a factor for its style and
 * can switch to the palette's dimmed text role.
 */
#include "screen/FormRows.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
double scale(FormRows::TextStyle style)
{
    switch (style) {
    case FormRows::TextStyle::body: return 1.0;
    case FormRows::TextStyle::headline: return 1.0;
    case FormRows::TextStyle::subheadline: return 0.92;
    case FormRows::TextStyle::footnote: return 0.85;
    case FormRows::TextStyle::caption: return 0.8;
    }
    // Reached only if the enum holds a value outside its listed cases.
    return 1.0;
}

QVBoxLayout *rowsOf(QFrame *section)
{
    // The cast relies on the layout addSection installed; a frame made any other way may have no
    // layout, or one of another kind.
    return static_cast<QVBoxLayout *>(section->layout());
}
}

QLabel *FormRows::makeText(QWidget *parent, TextStyle style, bool dimmed)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    // pointSizeF is -1 for a font sized in pixels, and that size is left alone. The floor keeps
    // small text legible: an 8-point caption would be 6.4 points and becomes 7.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(qMax(7.0, font.pointSizeF() * scale(style)));
    if (style == TextStyle::headline)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    if (dimmed) // the palette's own dimmed text, so it stays readable in light and dark themes
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QFrame *FormRows::addSection(QVBoxLayout *form, const QString &header)
{
    // Made without a parent; addWidget below reparents it into the form.
    auto *title = makeText(nullptr, TextStyle::footnote, true);
    title->setText(header);
    QFont font = title->font();
    font.setCapitalization(QFont::AllUppercase); // drawn as a form header; the text stays as given
    title->setFont(font);
    title->setContentsMargins(12, 14, 12, 4);
    title->setAccessibleName(header);
    title->setObjectName(QStringLiteral("sectionHeader"));
    form->addWidget(title);

    auto *section = new QFrame;
    section->setObjectName(QStringLiteral("section"));
    section->setAccessibleName(header);
    // QLabel is itself a QFrame, so the rule is keyed to this object name; otherwise every label
    // inside would get the rounded base background as well.
    section->setStyleSheet(QStringLiteral("QFrame#section { background-color: palette(base); border-radius: 10px; }"));
    auto *rows = new QVBoxLayout(section);
    rows->setContentsMargins(14, 6, 14, 6);
    rows->setSpacing(2);
    form->addWidget(section);
    return section;
}

QLabel *FormRows::addLabelValueRow(QFrame *section, const QString &label)
{
    auto *row = new QWidget(section);
    row->setAccessibleName(label);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    auto *name = makeText(row, TextStyle::body, false);
    name->setText(label);
    // The name keeps its one-line width, while the value takes the stretch and wraps onto further
    // lines if it is long.
    name->setWordWrap(false);
    auto *value = makeText(row, TextStyle::body, true);
    // The row's label doubles as the value's object name, so the value can be looked up by its
    // row's label.
    value->setObjectName(label);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Values such as the device ID can be selected and copied, but not edited.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    name->setBuddy(value);
    // Aligned to the top so that it stays level with the first line when the value wraps.
    layout->addWidget(name, 0, Qt::AlignTop);
    layout->addWidget(value, 1);
    rowsOf(section)->addWidget(row);
    return value;
}

QPushButton *FormRows::addButtonRow(QFrame *section, const QString &text)
{
    auto *button = new QPushButton(text, section);
    button->setAccessibleName(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(34);
    // A form's tappable text: the link colour, no frame; the focus shows as an underline so the
    // keyboard user sees where Space will act.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: palette(link); border: none; "
                                         "padding: 6px 0px; background: transparent; }"
                                         "QPushButton:focus { text-decoration: underline; }"
                                         "QPushButton:pressed { color: palette(highlight); }"));
    rowsOf(section)->addWidget(button);
    return button;
}

QLabel *FormRows::addNote(QFrame *section, const QString &text)
{
    auto *note = makeText(section, TextStyle::footnote, true);
    note->setText(text);
    note->setAccessibleName(text);
    note->setContentsMargins(0, 4, 0, 4);
    rowsOf(section)->addWidget(note);
    return note;
}
