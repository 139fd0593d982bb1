#pragma once

#include "Applications/Reelsmith/OutsideSeams.h"
#include "Applications/Reelsmith/WhenCompleteMode.h"
#include "BaseFacets/ioPath.h"

#include <QMainWindow>
#include <QStringList>

#include <vector>

namespace Velmora {

// The program's main window.
class MainForm : public QMainWindow
{
    Q_OBJECT

public:
    MainForm(TranscoderModel& model, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~MainForm() override;

    // Adds files and folders (folders are expanded to the files inside them). An empty list is
    // refused with std::logic_error.
    void AddFiles(const QStringList& paths);

    TranscoderModel& GetModel() const { return m_model; }

public slots:
    void AddFile(const QString& path);

signals:
    void FirstShow();
    void EnableWatchFolder();
    void AddItem(const Velmora::ioPath& path);
    void AddListItems(const std::vector<Velmora::ioPath>& paths, const QString& commonPath);
    void WhenCompleteModeChanged(WhenCompleteMode mode);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TranscoderModel& m_model;
    bool m_shownOnce = false;
};

} // namespace Velmora
