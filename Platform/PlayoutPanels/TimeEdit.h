#pragma once
// A time edit for media times. Enter reports EnterPressed(); the display format is chosen from
// the property "displayFormatList" (QTime formats, shortest first): the first one that shows the
// maximum time ("forceMaxtimeFormat" true) or the current time (false) without losing hours.
// Typing is free: digits and colons are collected as typed ("1:30", "0130" and "90" all mean
// 0:01:30) and taken on Enter, capped at the maximum time; Escape or leaving drops them.

#include <QTimeEdit>

namespace Velmora::Gui {

class TimeEdit : public QTimeEdit
{
    Q_OBJECT
    Q_PROPERTY(QStringList displayFormatList READ DisplayFormatList WRITE SetDisplayFormatList)
    Q_PROPERTY(bool forceMaxtimeFormat READ ForceMaxtimeFormat WRITE SetForceMaxtimeFormat)
    Q_PROPERTY(QString styleTag READ StyleTag WRITE SetStyleTag)

public:
    explicit TimeEdit(QWidget* parent = nullptr);

    QStringList DisplayFormatList() const { return m_formats; }
    void SetDisplayFormatList(const QStringList& formats);
    bool ForceMaxtimeFormat() const { return m_forceMaxtime; }
    void SetForceMaxtimeFormat(bool force);
    QString StyleTag() const { return m_styleTag; }
    void SetStyleTag(const QString& tag) { m_styleTag = tag; }

    // The latest time the edit takes; with "forceMaxtimeFormat" it also picks the format, so a
    // clip with hours shows them.
    void SetMaximumTime(const QTime& max);
    // Picks the display format again and lets the style sheet re-apply.
    void updateStyle();

signals:
    void EnterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void UpdateFormat();
    void StopTyping();
    static QTime ParseTyped(const QString& typed);

    QStringList m_formats;
    bool m_forceMaxtime = false;
    QString m_styleTag;
    bool m_typing = false;
    QString m_typed;
};

} // namespace Velmora::Gui
