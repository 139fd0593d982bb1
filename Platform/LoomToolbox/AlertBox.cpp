#include "AlertBox.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QIcon>
#include <QMutex>
#include <QPixmap>

namespace Velmora::Util {

namespace {

struct AlertState
{
    QMutex mutex;
    QString icon;
    AlertBox::Answerer answerer;
};

AlertState& State()
{
    static AlertState state;
    return state;
}

QMessageBox::Icon IconForLevel(int level)
{
    switch (level) {
    case AlertBox::Error:
        return QMessageBox::Warning;
    case AlertBox::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

QMessageBox::StandardButton FirstButton(QMessageBox::StandardButtons buttons)
{
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit)
            return QMessageBox::StandardButton(bit);
    }
    return QMessageBox::NoButton;
}

} // namespace

AlertBox::AlertBox(int level, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                   QWidget* parent, Qt::WindowFlags flags)
    : m_flags(flags)
{
    m_record.level = level;
    m_record.title = title;
    m_record.text = text;
    m_record.buttons = buttons;
    m_record.parent = parent;
}

AlertBox::~AlertBox() = default;

void AlertBox::SetInformativeText(const QString& text)
{
    m_record.informativeText = text;
}

void AlertBox::SetDefaultButton(QMessageBox::StandardButton button)
{
    m_record.defaultButton = button;
}

void AlertBox::SetButtonText(QMessageBox::StandardButton button, const QString& text)
{
    m_buttonTexts.emplace_back(button, text);
}

void AlertBox::SetCheckBoxText(const QString& text)
{
    m_record.checkBoxText = text;
}

bool AlertBox::IsCheckBoxChecked() const
{
    return m_record.checkBoxChecked && *m_record.checkBoxChecked;
}

int AlertBox::Exec()
{
    m_record.checkBoxChecked = std::make_shared<bool>(false);
    Answerer answerer;
    QString icon;
    {
        QMutexLocker lock(&State().mutex);
        answerer = State().answerer;
        icon = State().icon;
    }
    if (answerer)
        return answerer(m_record);

    QMessageBox box(IconForLevel(m_record.level), m_record.title, m_record.text, m_record.buttons,
                    m_record.parent, m_flags);
    box.setTextFormat(Qt::AutoText);
    // What a box says can be selected and copied (an address, a path, an error text).
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    if (!m_record.informativeText.isEmpty())
        box.setInformativeText(m_record.informativeText);
    if (m_record.defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(m_record.defaultButton);
    for (const auto& [button, label] : m_buttonTexts) {
        if (QAbstractButton* b = box.button(button))
            b->setText(label);
    }
    if (!icon.isEmpty()) {
        // Drawn at the size shown: a scalable picture stays sharp.
        const QPixmap pixmap = QIcon(icon).pixmap(64, 64);
        if (!pixmap.isNull())
            box.setIconPixmap(pixmap);
    }
    QCheckBox* checkBox = nullptr;
    if (!m_record.checkBoxText.isEmpty()) {
        checkBox = new QCheckBox(m_record.checkBoxText, &box);
        box.setCheckBox(checkBox);
    }
    const int answer = box.exec();
    if (checkBox)
        *m_record.checkBoxChecked = checkBox->isChecked();
    return answer;
}

int AlertBox::Exec(int level, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                   QWidget* parent, Qt::WindowFlags flags)
{
    AlertBox box(level, title, text, buttons, parent, flags);
    return box.Exec();
}

void AlertBox::SetApplicationIcon(const QString& path)
{
    QMutexLocker lock(&State().mutex);
    State().icon = path;
}

QString AlertBox::GetApplicationIcon()
{
    QMutexLocker lock(&State().mutex);
    return State().icon;
}

void AlertBox::SetTestAnswerer(Answerer answerer)
{
    QMutexLocker lock(&State().mutex);
    State().answerer = std::move(answerer);
}

ScopedAlertAnswerer::ScopedAlertAnswerer(QMessageBox::StandardButton answer)
    : m_records(std::make_shared<std::vector<AlertRecord>>())
    , m_answer(std::make_shared<QMessageBox::StandardButton>(answer))
    , m_checkBox(std::make_shared<bool>(false))
{
    AlertBox::SetTestAnswerer(
        [records = m_records, chosen = m_answer, tick = m_checkBox](const AlertRecord& record) {
            records->push_back(record);
            if (!record.checkBoxText.isEmpty() && record.checkBoxChecked)
                *record.checkBoxChecked = *tick;
            if (*chosen != QMessageBox::NoButton)
                return *chosen;
            if (record.defaultButton != QMessageBox::NoButton)
                return record.defaultButton;
            return FirstButton(record.buttons);
        });
}

ScopedAlertAnswerer::~ScopedAlertAnswerer()
{
    AlertBox::SetTestAnswerer({});
}

} // namespace Velmora::Util
