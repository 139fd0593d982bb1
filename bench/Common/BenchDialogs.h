#pragma once
// The dialog service of the benchmarks: nobody is there to answer, so every message box gets its
// default button (else its first) and every save dialog the path given; other dialogs are
// cancelled. Installed for the object's lifetime.

#include "LoomToolbox/DialogService.h"

#include <memory>

namespace Velmora::Bench {

class BenchDialogs
{
public:
    BenchDialogs()
        : m_service(std::make_shared<Service>())
        , m_previous(Util::SetDialogService(m_service))
    {
    }
    ~BenchDialogs() { Util::SetDialogService(m_previous); }
    BenchDialogs(const BenchDialogs&) = delete;
    BenchDialogs& operator=(const BenchDialogs&) = delete;

    void SetSavePath(const QString& path) { m_service->savePath = path; }
    // The notices shown so far (GUI thread).
    int Notices() const { return m_service->notices; }

private:
    struct Service : Util::IDialogService
    {
        QString savePath;
        int notices = 0;
        Util::DialogAnswer Ask(const Util::DialogRequest& request) override
        {
            Util::DialogAnswer answer;
            if (request.kind == Util::DialogKind::Notice)
                ++notices;
            if (request.kind == Util::DialogKind::Message) {
                answer.button = request.defaultButton;
                for (uint bit = QMessageBox::FirstButton;
                     answer.button == QMessageBox::NoButton && bit <= QMessageBox::LastButton; bit <<= 1) {
                    if (request.buttons & bit)
                        answer.button = QMessageBox::StandardButton(bit);
                }
            } else if (request.kind == Util::DialogKind::SaveFile && !savePath.isEmpty()) {
                answer.files << savePath;
            }
            return answer;
        }
        bool IsNoticeOpen(QWidget*, const QString&) const override { return false; }
    };
    std::shared_ptr<Service> m_service;
    std::shared_ptr<Util::IDialogService> m_previous;
};

} // namespace Velmora::Bench
