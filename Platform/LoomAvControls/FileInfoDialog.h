#pragma once
// The file information dialog: what a media file holds (container, duration, size, bitrate and
// each stream), read-only, with a button that copies it as plain text.

#include "ConsumerFacade/MediaSourceInfo.h"

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QTextBrowser;

namespace Velmora::Gui {

class FileInfoDialog : public QDialog
{
    Q_OBJECT

public:
    // One titled block of label/value lines (the file as a whole, or one stream).
    struct Section
    {
        QString heading;
        std::vector<std::pair<QString, QString>> lines;
    };

    // Opens the dialog without blocking and returns it; it deletes itself when closed. A null
    // `info` or one that could not be read shows why instead of the streams.
    static FileInfoDialog* Show(const QString& title,
                                boost::intrusive_ptr<const ClientAPI::MediaSourceInfo> info,
                                QWidget* parent = nullptr);

    FileInfoDialog(const QString& title, boost::intrusive_ptr<const ClientAPI::MediaSourceInfo> info,
                   QWidget* parent = nullptr);

    // The shown information: as sections, as plain text (what Copy puts on the clipboard).
    static std::vector<Section> Describe(const ClientAPI::MediaSourceInfo* info);
    QString GetPlainText() const { return m_plainText; }
    QString GetHtml() const { return m_html; }

public slots:
    void OnCopy();

private:
    QTextBrowser* m_view = nullptr;
    QString m_plainText;
    QString m_html;
};

} // namespace Velmora::Gui
