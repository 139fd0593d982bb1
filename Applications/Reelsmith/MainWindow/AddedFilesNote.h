#pragma once
// Files that arrive from outside the window (handed over by a later start) are shown: once
// their rows are in the list, it scrolls to the first of them, and a note at the bottom of the
// list says how many were added.

#include <QObject>
#include <QPointer>
#include <QTimer>

class QAbstractItemView;
class QLabel;

namespace Velmora {

class AddedFilesNote : public QObject
{
    Q_OBJECT

public:
    explicit AddedFilesNote(QAbstractItemView* list);

    // `files` more files are on their way into the list; files expected within a short while
    // count as one arrival.
    void Expect(int files = 1);

    // The note's text while it shows, else empty.
    QString ShownText() const;

    static constexpr int kGatherMs = 400;    // files of one arrival come within this time
    static constexpr int kWaitRowsMs = 5000; // then their rows, or what came of them is told
    static constexpr int kShowMs = 5000;     // how long the note stays

private:
    void OnRowsInserted();
    void Finish();

    QPointer<QAbstractItemView> m_list;
    QLabel* m_note = nullptr;
    QTimer m_gather;
    QTimer m_waitRows;
    QTimer m_hide;
    int m_firstRow = -1; // the row count when the arrival began; -1: none under way
    int m_expected = 0;
};

} // namespace Velmora
