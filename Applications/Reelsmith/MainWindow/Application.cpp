/*
 * Routes files that the system asks the program to open to the main window. A file that arrives
 * before a MainForm is set as main window is logged and dropped, not queued.
 */
#include "Application.h"

#include "Applications/Reelsmith/MainWindow/MainForm.h"

#include <QFileOpenEvent>

#include <glog/logging.h>

ConverterApplication::ConverterApplication(int& argc, char** argv, Velmora::TranscoderModel&)
    : Velmora::App::Application(argc, argv)
{
}

ConverterApplication::~ConverterApplication()
{
    // Gives up this object's share while the base application still exists; other holders keep the
    // controller alive.
    m_presetsController.reset();
}

ConverterApplication* ConverterApplication::Instance()
{
    return qobject_cast<ConverterApplication*>(QCoreApplication::instance());
}

bool ConverterApplication::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(e)->file();
        if (auto* window = qobject_cast<Velmora::MainForm*>(GetMainWindow())) {
            VLOG(30) << "Open file: " << file.toStdString();
            window->OpenFromOutside(file);
        } else {
            LOG(ERROR) << "Main window has not initialized";
        }
    }
    return QApplication::event(e);
}
