/*
 * Stands in for the user by serving dialog requests from prepared functions. Each request reaches
 * State::Ask, which records it, then takes the front of the queue for its kind, else the standing
 * answer, else fails the test and dismisses the dialog. The public methods mostly wrap a button, a
 * path or an action into such a function and store it in the shared State. Construction installs
 * that State as the dialog service and destruction restores the previous one, so nested answerers
 * must end in reverse order.
 */
#include "DialogAnswerer.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <utility>

namespace Velmora::Test {

namespace {

// Picks the first button of `order` that the box has, else the one with the lowest bit, else
// NoButton for a box without buttons.
QMessageBox::StandardButton FirstOf(QMessageBox::StandardButtons buttons,
                                    std::initializer_list<QMessageBox::StandardButton> order)
{
    for (QMessageBox::StandardButton button : order) {
        if (buttons & button)
            return button;
    }
    // With an empty order and Ok | Cancel this gives Ok, as its bit (0x400) is below that of
    // Cancel (0x400000).
    for (uint bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
        if (buttons & bit)
            return QMessageBox::StandardButton(bit);
    }
    return QMessageBox::NoButton;
}

// What the user gets by closing a dialog without choosing.
Util::DialogAnswer Dismissed(const Util::DialogRequest& request)
{
    // A file or folder request keeps this empty answer, which means cancelled. A box with Yes | No
    // is answered No.
    Util::DialogAnswer answer;
    if (request.kind == Util::DialogKind::Message)
        answer.button = FirstOf(
            request.buttons,
            {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close, QMessageBox::Abort, QMessageBox::Ok});
    if (request.kind == Util::DialogKind::Modal && request.dialog) {
        request.dialog->reject();
        answer.result = request.dialog->result();
    }
    return answer;
}

// Answers a program dialog by letting `act` work on it.
DialogAnswerer::Answerer WorkOn(std::function<void(QDialog&)> act)
{
    // A request without a dialog gets an empty answer and `act` is not run.
    return [act = std::move(act)](const Util::DialogRequest& request) {
        Util::DialogAnswer answer;
        if (!request.dialog)
            return answer;
        QDialog& dialog = *request.dialog;
        // Shown as exec shows it (its show event fills it in), but nothing waits for a hand.
        dialog.show();
        // When `act` accepts or rejects the dialog it is hidden by then, so the reject below does
        // not overwrite that result.
        act(dialog);
        // Left open: closed without a choice.
        if (dialog.isVisible())
            dialog.reject();
        answer.result = dialog.result();
        return answer;
    };
}

Util::DialogAnswer Files(const QStringList& paths)
{
    Util::DialogAnswer answer;
    for (const QString& path : paths) {
        // An empty path adds nothing, so a single empty path turns into an empty list, the
        // cancelled answer.
        if (!path.isEmpty())
            answer.files << path;
    }
    return answer;
}

} // namespace

struct DialogAnswerer::State : Util::IDialogService
{
    std::map<Kind, std::deque<Answerer>> queued;
    std::map<Kind, Answerer> standing;
    std::vector<Request> asked;
    std::vector<Request> messages;
    std::set<std::pair<QWidget*, QString>> openNotices;

    Util::DialogAnswer Ask(const Request& request) override
    {
        // Recorded before any answer is looked for, so unexpected dialogs show up in Asked too.
        asked.push_back(request);
        if (request.kind == Kind::Message)
            messages.push_back(request);
        if (request.kind == Kind::Notice) {
            // The same parent and key asked twice stay one open notice, though both requests are
            // recorded.
            openNotices.insert({request.parent, request.key});
            return {};
        }
        if (request.kind == Kind::Modal && request.dialog)
            request.dialog->setResult(0); // as QDialog::exec starts
        // The answer is moved or copied out before it runs: it may bring up another dialog, which
        // then takes the next in the queue, or change the standing answers while it is still
        // executing.
        Answerer answerer;
        std::deque<Answerer>& queue = queued[request.kind];
        if (!queue.empty()) {
            answerer = std::move(queue.front());
            queue.pop_front();
        } else if (const auto it = standing.find(request.kind); it != standing.end()) {
            answerer = it->second;
        }
        // Also reached when an empty function was queued or set as standing.
        if (!answerer) {
            ADD_FAILURE() << "Unexpected " << Util::DialogKindName(request.kind) << " \""
                          << request.title.toStdString() << "\": " << request.text.toStdString();
            return Dismissed(request);
        }
        return answerer(request);
    }

    bool IsNoticeOpen(QWidget* parent, const QString& key) const override
    {
        return openNotices.count({parent, key}) > 0;
    }
};

DialogAnswerer::DialogAnswerer()
    : m_state(std::make_shared<State>())
{
    m_previous = Util::SetDialogService(m_state);
}

DialogAnswerer::DialogAnswerer(QMessageBox::StandardButton everyMessage)
    : DialogAnswerer()
{
    // The delegated constructor has already created the State and installed it.
    AnswerEveryMessage(everyMessage);
}

DialogAnswerer::~DialogAnswerer()
{
    // The service is put back before the leftovers are reported. Kinds whose queue was merely
    // looked up by Ask are present but empty, so they are passed over.
    Util::SetDialogService(m_previous);
    for (const auto& [kind, queue] : m_state->queued) {
        if (!queue.empty())
            ADD_FAILURE() << queue.size() << " answer(s) for a " << Util::DialogKindName(kind)
                          << " left unused: the dialog was never asked";
    }
}

DialogAnswerer& DialogAnswerer::Answer(Kind kind, Answerer answer)
{
    // Returns the answerer so that calls can be chained in the order the dialogs are expected.
    m_state->queued[kind].push_back(std::move(answer));
    return *this;
}

DialogAnswerer& DialogAnswerer::Button(QMessageBox::StandardButton button, bool checkBoxChecked)
{
    return Answer(Kind::Message, [button, checkBoxChecked](const Request&) {
        Util::DialogAnswer answer;
        answer.button = button;
        answer.checkBoxChecked = checkBoxChecked;
        return answer;
    });
}

DialogAnswerer& DialogAnswerer::OpenFile(const QString& path)
{
    return Answer(Kind::OpenFile, [path](const Request&) { return Files({path}); });
}

DialogAnswerer& DialogAnswerer::SaveFile(const QString& path)
{
    return Answer(Kind::SaveFile, [path](const Request&) { return Files({path}); });
}

DialogAnswerer& DialogAnswerer::OpenFiles(const QStringList& paths)
{
    return Answer(Kind::OpenFiles, [paths](const Request&) { return Files(paths); });
}

DialogAnswerer& DialogAnswerer::Folder(const QString& path)
{
    return Answer(Kind::Folder, [path](const Request&) { return Files({path}); });
}

DialogAnswerer& DialogAnswerer::Modal(std::function<void(QDialog&)> act)
{
    return Answer(Kind::Modal, WorkOn(std::move(act)));
}

void DialogAnswerer::AnswerEvery(Kind kind, Answerer answer)
{
    // Replaces an earlier standing answer for the kind; the queued ones still go first.
    m_state->standing[kind] = std::move(answer);
}

void DialogAnswerer::AnswerEveryModal(std::function<void(QDialog&)> act)
{
    AnswerEvery(Kind::Modal, WorkOn(std::move(act)));
}

void DialogAnswerer::AnswerEveryMessage(QMessageBox::StandardButton button, bool checkBoxChecked)
{
    AnswerEvery(Kind::Message, [button, checkBoxChecked](const Request& request) {
        Util::DialogAnswer answer;
        // Chosen anew for each box, so one standing answer suits boxes with different buttons.
        answer.button = button != QMessageBox::NoButton ? button : DefaultButton(request);
        answer.checkBoxChecked = checkBoxChecked;
        return answer;
    });
}

void DialogAnswerer::CloseNotices()
{
    // Only the open state is dropped; the notices stay in Asked.
    m_state->openNotices.clear();
}

void DialogAnswerer::StopAnswering(Kind kind)
{
    m_state->standing.erase(kind);
}

const std::vector<DialogAnswerer::Request>& DialogAnswerer::Asked() const
{
    // This is the live record: a later dialog may reallocate it, so references to its elements
    // must not be kept across one.
    return m_state->asked;
}

const std::vector<DialogAnswerer::Request>& DialogAnswerer::Messages() const
{
    return m_state->messages;
}

std::vector<DialogAnswerer::Request> DialogAnswerer::Asked(Kind kind) const
{
    // A copy, unlike the other overload, so later dialogs leave it unchanged.
    std::vector<Request> found;
    for (const Request& request : m_state->asked) {
        if (request.kind == kind)
            found.push_back(request);
    }
    return found;
}

size_t DialogAnswerer::Pending() const
{
    size_t count = 0;
    // Two buttons and one file still queued give 3; standing answers do not count.
    for (const auto& entry : m_state->queued)
        count += entry.second.size();
    return count;
}

QMessageBox::StandardButton DialogAnswerer::DefaultButton(const Request& request)
{
    if (request.defaultButton != QMessageBox::NoButton)
        return request.defaultButton;
    // No preference is passed, so the lowest button bit decides.
    return FirstOf(request.buttons, {});
}

} // namespace Velmora::Test
