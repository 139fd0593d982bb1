/*
 * Finds out why the listed files cannot be joined and tells the user when the disabled Join box is
 * hovered or clicked. JoinBlockedReason() turns item states and the general preset into one
 * sentence, or an empty string when joining is possible. JoinBoxExplainer collects those states
 * from the model each time it is asked, so the answer follows the list as it is then. It stays out
 * of the way while the box is enabled.
 */
#include "Applications/Reelsmith/MainWindow/JoinReason.h"

#include "LoomToolbox/AlertBox.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>

namespace Velmora {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("JoinBoxExplainer", text);
}

} // namespace

// Returns the first reason that applies. Failed files come before pictures and pictures before
// unfinished analysis, so the user hears first of what waiting will not cure.
QString JoinBlockedReason(const std::vector<ItemStatePtr>& items, const TrimmedPreset& general)
{
    if (items.size() < 2)
        return Tr("Add two or more files to join them.");
    if (general.IsImagePreset())
        return Tr("Files cannot be joined into a picture format. Choose a video or audio format.");
    size_t pictures = 0, video = 0, audioOnly = 0, analysing = 0, failed = 0;
    for (const ItemStatePtr& item : items) {
        const DataItemStatus status = item->status;
        if (status == DIS_ANALYSING) {
            ++analysing;
            continue;
        }
        if (IsProbeFailed(status)) {
            ++failed;
            continue;
        }
        // The media data is read only for items that are past analysis and did not fail. Each item
        // counts once, with video ahead of audio: a film with sound is a video, not an audio file.
        if (item->media->stillImage)
            ++pictures;
        else if (!item->Streams(ModelStreamInfo::Video).empty())
            ++video;
        else if (!item->Streams(ModelStreamInfo::Audio).empty())
            ++audioOnly;
    }
    if (failed)
        return Tr("Some files cannot be opened. Remove them from the list to join the others.");
    if (pictures)
        return Tr("Pictures cannot be joined. Remove the picture files from the list to join the others.");
    if (analysing)
        return Tr("Files can be joined once every file has been analyzed.");
    // An audio preset needs no uniform list. For a video preset, three videos pass, while two
    // videos and one audio file give the message about mixing.
    if (general.IsAudioOnlyPreset() || video == items.size() || audioOnly == items.size())
        return QString();
    if (video && audioOnly)
        return Tr("Audio files and video files cannot be joined into a video format. Remove the audio "
                  "files, or choose an audio format to join the sound of all files.");
    return Tr("Some files have neither video nor audio that can be joined.");
}

// The box becomes the parent and deletes this object, so the creator need not keep the pointer.
JoinBoxExplainer::JoinBoxExplainer(TranscoderModel& model, QAbstractButton* box, QWidget* label)
    : QObject(box)
    , m_model(model)
    , m_box(box)
{
    box->installEventFilter(this);
    if (label)
        label->installEventFilter(this);
}

QString JoinBoxExplainer::Reason() const
{
    // The states the model's thread published last: asking never touches a listed item.
    std::vector<ItemStatePtr> items;
    const std::vector<unsigned int> uids = m_model.GetItemUids();
    items.reserve(uids.size());
    // An item without a published state is left out, so the reason may be based on fewer items
    // than the model lists.
    for (unsigned int uid : uids)
        if (ItemStatePtr item = m_model.GetItemState(uid))
            items.push_back(std::move(item));
    return JoinBlockedReason(items, m_model.GetGeneralPreset());
}

// The filter sees events before the widget does, which is what lets a disabled button react to a
// click. Tool tips are answered for the box alone, while clicks count on the label too.
bool JoinBoxExplainer::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_box || m_box->isEnabled())
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::ToolTip && watched == m_box) {
        const QString reason = Reason();
        // With no reason to give, for example because the list has just changed, the box's own
        // tool tip is shown.
        const QString tip = reason.isEmpty() ? m_box->toolTip() : Tr("Join is off: %1").arg(reason);
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, m_box);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        // The message runs its own loop: not from inside the mouse event.
        QTimer::singleShot(0, this, &JoinBoxExplainer::Explain);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// Runs a turn after the click, so the box may be gone or enabled by now and the reason is worked
// out again.
void JoinBoxExplainer::Explain()
{
    if (m_explaining || !m_box || m_box->isEnabled())
        return;
    const QString reason = Reason();
    if (reason.isEmpty())
        return;
    // The message runs its own event loop, in which another click could queue this slot again. The
    // flag keeps a second message from opening on top.
    m_explaining = true;
    Util::AlertBox::Exec(Util::AlertBox::Information, Tr("Join"), reason, QMessageBox::Ok, m_box->window());
    m_explaining = false;
}

} // namespace Velmora
