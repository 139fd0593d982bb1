/*
 * Turns a file's media information into sections of label and value pairs and shows them in a
 * dialog with a Copy button. Describe builds the list, with a general section first and then one
 * per stream. The constructor renders that list twice, as HTML for the view and as plain text for
 * the clipboard, so a new line added in Describe or StreamSection reaches both. The texts are made
 * once, when the dialog is constructed.
 */
#include "LoomAvControls/FileInfoDialog.h"

#include "LoomToolbox/Formatters.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace Velmora::Gui {

namespace {

using Info = ClientAPI::MediaSourceInfo;

QString Text(const std::string& utf8)
{
    return Util::Utf8ToQString(utf8);
}

// There is no default case, so compilers that check for unhandled enumerators can point out a
// newly added type. Unknown and unexpected values share the final return.
QString TypeName(Info::StreamType type)
{
    switch (type) {
    case Info::StreamType::Video:
        return FileInfoDialog::tr("Video");
    case Info::StreamType::Audio:
        return FileInfoDialog::tr("Audio");
    case Info::StreamType::Subtitle:
        return FileInfoDialog::tr("Subtitles");
    case Info::StreamType::Attachment:
        return FileInfoDialog::tr("Attachment");
    case Info::StreamType::Data:
        return FileInfoDialog::tr("Data");
    case Info::StreamType::Unknown:
        break;
    }
    return FileInfoDialog::tr("Unknown");
}

// Rounds microseconds to the nearest second: 1,499,999 gives 1 and 1,500,000 gives 2. Callers
// leave out negative durations, which stand for an unknown length.
QString Duration(int64_t us)
{
    return Util::DurationInSecondsToString(long((us + 500000) / 1000000));
}

// A codec "h264" with long name "H.264" and profile "High" reads "h264 (H.264), High". With
// neither name the result is "unknown", and the profile is left out.
QString Codec(const Info::Stream& stream)
{
    QString codec = Text(stream.codecName.empty() ? stream.codecLongName : stream.codecName);
    if (codec.isEmpty())
        return FileInfoDialog::tr("unknown");
    if (!stream.codecLongName.empty() && stream.codecLongName != stream.codecName)
        codec += QStringLiteral(" (%1)").arg(Text(stream.codecLongName));
    if (!stream.profile.empty())
        codec += QStringLiteral(", %1").arg(Text(stream.profile));
    return codec;
}

// Three decimals are written and then trailing zeros go, with the dot if nothing follows it: 25
// becomes "25" and 29.97003 becomes "29.97". The zero in 30 stays, because the match has to run to
// the end and the dot interrupts it.
QString FrameRate(double fps)
{
    return FileInfoDialog::tr("%1 fps").arg(
        QString::number(fps, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))));
}

// Lines appear in the order they are added. A number is shown only when it passes its check,
// whereas codec and language get a line even when unknown.
FileInfoDialog::Section StreamSection(const Info::Stream& stream, int number)
{
    FileInfoDialog::Section section;
    section.heading = FileInfoDialog::tr("Stream %1: %2").arg(number).arg(TypeName(stream.type));
    auto add = [&section](const QString& label, const QString& value) {
        section.lines.emplace_back(label, value);
    };
    add(FileInfoDialog::tr("Codec"), Codec(stream));
    // Streams of another type that carry a picture size get these lines too, and a video stream
    // without a size still gets the rest. In the rotation formula 90 becomes 270, -90 becomes 90,
    // and 0 or 360 gives 0, which adds no line.
    if (stream.type == Info::StreamType::Video || (stream.width > 0 && stream.height > 0)) {
        if (stream.width > 0 && stream.height > 0)
            add(FileInfoDialog::tr("Resolution"),
                QStringLiteral("%1x%2").arg(stream.width).arg(stream.height));
        // Cover art is a single picture, so a frame rate would mean nothing for it.
        if (stream.frameRate > 0 && !stream.attachedPicture)
            add(FileInfoDialog::tr("Frame rate"), FrameRate(stream.frameRate));
        if (!stream.pixelFormat.empty())
            add(FileInfoDialog::tr("Pixel format"), Text(stream.pixelFormat));
        // The stream tells the counter-clockwise turn; like the rotate editor, the user is told
        // the clockwise one.
        if (const int clockwise = (360 - stream.rotation % 360) % 360; clockwise != 0)
            add(FileInfoDialog::tr("Rotation"), FileInfoDialog::tr("%1° clockwise").arg(clockwise));
        if (stream.attachedPicture)
            add(FileInfoDialog::tr("Cover art"), FileInfoDialog::tr("Yes"));
    }
    if (stream.type == Info::StreamType::Audio) {
        if (stream.sampleRate > 0)
            add(FileInfoDialog::tr("Sample rate"), FileInfoDialog::tr("%1 Hz").arg(stream.sampleRate));
        if (stream.channels > 0) {
            QString channels = QString::number(stream.channels);
            if (!stream.channelLayout.empty())
                channels += QStringLiteral(" (%1)").arg(Text(stream.channelLayout));
            add(FileInfoDialog::tr("Channels"), channels);
        }
    }
    if (stream.bitRate > 0)
        add(FileInfoDialog::tr("Bitrate"), Util::FormatBitrate(stream.bitRate));
    // Zero is shown as a real duration; only a negative value leaves the line out.
    if (stream.durationUs >= 0)
        add(FileInfoDialog::tr("Duration"), Duration(stream.durationUs));
    add(FileInfoDialog::tr("Language"),
        stream.language.empty() ? FileInfoDialog::tr("undefined") : Text(stream.language));
    if (!stream.title.empty())
        add(FileInfoDialog::tr("Title"), Text(stream.title));
    if (stream.isDefault || stream.isForced) {
        QStringList flags;
        if (stream.isDefault)
            flags << FileInfoDialog::tr("default");
        if (stream.isForced)
            flags << FileInfoDialog::tr("forced");
        add(FileInfoDialog::tr("Flags"), flags.join(QStringLiteral(", ")));
    }
    return section;
}

// Writes each heading followed by its lines, indented by four spaces, with a blank line between
// sections and a line break at the end.
QString ToPlainText(const std::vector<FileInfoDialog::Section>& sections)
{
    QStringList out;
    for (const FileInfoDialog::Section& section : sections) {
        if (!out.isEmpty())
            out << QString();
        out << section.heading;
        // The two-argument form of arg fills both places in one pass. Chained calls would replace
        // a "%2" that happens to occur in the first text.
        for (const auto& line : section.lines)
            out << QStringLiteral("    %1: %2").arg(line.first, line.second);
    }
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Every text from the file is escaped: names and titles are shown, never interpreted.
QString ToHtml(const std::vector<FileInfoDialog::Section>& sections)
{
    QString html = QStringLiteral("<html><body>");
    for (const FileInfoDialog::Section& section : sections) {
        html += QStringLiteral("<h3>%1</h3><table cellspacing=\"2\">").arg(section.heading.toHtmlEscaped());
        for (const auto& line : section.lines)
            html += QStringLiteral("<tr><td><b>%1:</b></td><td>%2</td></tr>")
                        .arg(line.first.toHtmlEscaped(), line.second.toHtmlEscaped());
        html += QStringLiteral("</table>");
    }
    return html + QStringLiteral("</body></html>");
}

} // namespace

// Returns at least the general section. A null or unreadable source ends there with an error line;
// otherwise the stream sections follow.
std::vector<FileInfoDialog::Section> FileInfoDialog::Describe(const ClientAPI::MediaSourceInfo* info)
{
    std::vector<Section> sections;
    Section general;
    general.heading = tr("General");
    if (!info) {
        general.lines.emplace_back(tr("Error"), tr("No information about the file."));
        sections.push_back(general);
        return sections;
    }
    // The path is added before the validity check, so the error display still names the file.
    general.lines.emplace_back(tr("File"), info->GetPath().ToQString());
    if (!info->IsValid()) {
        general.lines.emplace_back(tr("Error"),
                                   tr("The file cannot be read: %1").arg(Text(info->GetError())));
        sections.push_back(general);
        return sections;
    }
    QString container = Text(info->GetContainer());
    if (!info->GetContainerLongName().empty())
        container += QStringLiteral(" (%1)").arg(Text(info->GetContainerLongName()));
    general.lines.emplace_back(tr("Container"), container);
    if (!info->GetTitle().empty())
        general.lines.emplace_back(tr("Title"), Text(info->GetTitle()));
    // A still image gets neither duration nor bitrate, even if the source reports them.
    if (info->GetDurationUs() >= 0 && !info->IsStillImage())
        general.lines.emplace_back(tr("Duration"), Duration(info->GetDurationUs()));
    if (info->GetFileSize() >= 0)
        general.lines.emplace_back(tr("Size"), Util::FormatFileSize(info->GetFileSize()));
    if (info->GetBitRate() > 0 && !info->IsStillImage())
        general.lines.emplace_back(tr("Bitrate"), Util::FormatBitrate(info->GetBitRate()));
    general.lines.emplace_back(tr("Streams"), QString::number(info->GetStreams().size()));
    sections.push_back(general);
    // Streams are numbered from 0 in the order the source lists them, across all types.
    int number = 0;
    for (const Info::Stream& stream : info->GetStreams())
        sections.push_back(StreamSection(stream, number++));
    return sections;
}

// Shows the dialog without waiting for it. It deletes itself on closing, so a caller that keeps
// the pointer needs a guarded one such as QPointer. A dialog constructed directly does not get
// this behaviour.
FileInfoDialog* FileInfoDialog::Show(const QString& title,
                                     boost::intrusive_ptr<const ClientAPI::MediaSourceInfo> info,
                                     QWidget* parent)
{
    auto* dialog = new FileInfoDialog(title, std::move(info), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

// The source is needed only while the constructor runs, because the sections hold their own
// strings.
FileInfoDialog::FileInfoDialog(const QString& title,
                               boost::intrusive_ptr<const ClientAPI::MediaSourceInfo> info, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("FileInfoDialog"));
    setWindowTitle(title.isEmpty() ? tr("File information") : tr("File information - %1").arg(title));
    const std::vector<Section> sections = Describe(info.get());
    m_plainText = ToPlainText(sections);
    m_html = ToHtml(sections);

    m_view = new QTextBrowser(this);
    m_view->setObjectName(QStringLiteral("FileInfoView"));
    m_view->setReadOnly(true);
    // Links are neither opened nor made clickable: the interaction flags set next allow selecting
    // text and nothing more.
    m_view->setOpenLinks(false);
    m_view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_view->setHtml(m_html);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A button with the action role does not close the dialog, so copying leaves it open; the
    // Close button emits rejected, which is connected to reject.
    QPushButton* copy = buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    copy->setObjectName(QStringLiteral("FileInfoCopyButton"));
    connect(copy, &QPushButton::clicked, this, &FileInfoDialog::OnCopy);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view);
    layout->addWidget(buttons);
    resize(520, 480);
}

// Copies the full plain text, whatever is selected in the view.
void FileInfoDialog::OnCopy()
{
    QApplication::clipboard()->setText(m_plainText);
}

} // namespace Velmora::Gui
