#pragma once

#include "LoomToolbox/DialogService.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Velmora::Test {

// Answers every message box, file dialog and modal program dialog while it lives, in place of the
// user: it installs itself as the dialog service and puts the previous one back when it goes.
// Nothing waits for a hand: boxes and file dialogs are never shown, and a program dialog answered
// with Modal is shown only while its function works on it.
//
// A test queues the answers it expects; each dialog takes the next answer queued for its kind.
// A dialog with no answer for it fails the test (naming its kind, title and text) and is answered
// as if dismissed: the box's escape button, no file, a rejected dialog. Answers still queued when
// the answerer goes fail the test too. A standing answer (AnswerEvery, AnswerEveryMessage) takes
// every dialog of its kind that finds its queue empty, for tests that do not care how many come.
// Every dialog asked is recorded, answered or not. Notices ask nothing and wait for nothing: they
// are recorded, need no answer, and count as open until CloseNotices.
class DialogAnswerer
{
public:
    using Request = Util::DialogRequest;
    using Kind = Util::DialogKind;
    using Answerer = std::function<Util::DialogAnswer(const Request&)>;

    DialogAnswerer();
    // Shorthand for AnswerEveryMessage(everyMessage).
    explicit DialogAnswerer(QMessageBox::StandardButton everyMessage);
    ~DialogAnswerer();
    DialogAnswerer(const DialogAnswerer&) = delete;
    DialogAnswerer& operator=(const DialogAnswerer&) = delete;

    // Queued answers, each taken by one dialog of its kind, in the order queued.
    DialogAnswerer& Button(QMessageBox::StandardButton button, bool checkBoxChecked = false);
    // Open-file and save-file dialogs: the path chosen (empty: cancelled).
    DialogAnswerer& OpenFile(const QString& path);
    DialogAnswerer& SaveFile(const QString& path);
    DialogAnswerer& OpenFiles(const QStringList& paths);
    DialogAnswerer& Folder(const QString& path);
    // A program dialog: shown (without waiting, so its show event fills it in), `act` works on it
    // (reads it, fills it in, presses its buttons), and a dialog left open is then rejected; the
    // answer is the dialog's result() afterwards.
    DialogAnswerer& Modal(std::function<void(QDialog&)> act);
    // As Modal, for a dialog of class D; a dialog of another class fails the test and is rejected.
    template <class D>
    DialogAnswerer& ModalOf(std::function<void(D&)> act)
    {
        return Modal([act = std::move(act)](QDialog& dialog) {
            if (auto* typed = dynamic_cast<D*>(&dialog))
                return act(*typed);
            ADD_FAILURE() << "Another dialog came up: " << dialog.metaObject()->className();
            dialog.reject();
        });
    }
    // Any kind, answered by a function of what was asked.
    DialogAnswerer& Answer(Kind kind, Answerer answer);

    // Standing answers, for a kind's dialogs that find no queued answer.
    void AnswerEvery(Kind kind, Answerer answer);
    // Message boxes: `button`, or with NoButton the box's default button (else its first); a check
    // box is left as `checkBoxChecked`.
    void AnswerEveryMessage(QMessageBox::StandardButton button = QMessageBox::NoButton,
                            bool checkBoxChecked = false);
    // Program dialogs: as Modal, for every one that finds no queued answer.
    void AnswerEveryModal(std::function<void(QDialog&)> act);
    // No standing answer for the kind any more.
    void StopAnswering(Kind kind);

    // The user closes every notice shown so far.
    void CloseNotices();

    // Every dialog asked so far, in order.
    const std::vector<Request>& Asked() const;
    // The message boxes among them.
    const std::vector<Request>& Messages() const;
    // The dialogs of one kind among them.
    std::vector<Request> Asked(Kind kind) const;
    // Queued answers not taken yet.
    size_t Pending() const;

    // Standing answer for message boxes (the default button, else the first).
    static QMessageBox::StandardButton DefaultButton(const Request& request);

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::shared_ptr<Util::IDialogService> m_previous;
};

} // namespace Velmora::Test
