#include "OutputPathEditor.h"

#include "Applications/Reelsmith/Common/ItemAccess.h"
#include "TranscodeBase/ItemState.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyle>

#include <glog/logging.h>

#include <algorithm>

namespace Velmora {

namespace {

QString CleanPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

OutputPathEditor::OutputPathEditor(TranscoderModel& model, QWidget* parent)
    : QWidget(parent)
    , m_ui(new Ui_OutputPathEditor)
    , m_model(model)
{
    m_ui->setupUi(this);
    // The style sheet draws the pop-up's background and frame.
    setAttribute(Qt::WA_StyledBackground);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &OutputPathEditor::Accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QWidget::hide);
    if (auto* ok = m_ui->buttonBox->button(QDialogButtonBox::Ok)) {
        ok->setProperty("styleHint", "activeButton");
        ok->setObjectName("okButton");
    }
    if (auto* cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel)) {
        cancel->setProperty("styleHint", "rejectButton");
        cancel->setObjectName("cancelButton");
    }
    // A file name holds any character but the path separator and NUL.
    m_ui->outputFilename->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/\\x{0}]*")), this));
    connect(m_ui->outputFilename, &QLineEdit::textEdited, this, [this] { ShowRefusal({}); });
    connect(m_ui->outputFilename, &QLineEdit::inputRejected, this,
            [this] { ShowRefusal(tr("A file name cannot contain \"/\".")); });
    connect(m_ui->outputFilename, &QLineEdit::returnPressed, this, &OutputPathEditor::Accept);
}

OutputPathEditor::~OutputPathEditor() = default;

void OutputPathEditor::SetItemUid(unsigned int itemUid)
{
    m_itemUid = itemUid;
    ShowRefusal({});
    const ItemStatePtr item = m_model.GetItemState(itemUid);
    if (!item) {
        LOG(ERROR) << "Data item with uid " << itemUid << " is ivalid";
        hide();
        return;
    }
    m_ui->inputFilename->setText(QString::fromStdString(item->title));
    // A name handed over a moment ago, which the model's thread may not have made yet.
    const auto handed = m_handed.find(itemUid);
    m_ui->outputFilename->setText(
        handed != m_handed.end() ? handed->second.name
                                 : ioPath::innerFrom<std::string>(item->destination).filename().ToQString());
}

QString OutputPathEditor::CheckName(const QString& name) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return tr("Enter a file name.");
    if (name.contains('/') || name.contains(QChar(0)))
        return tr("A file name cannot contain \"/\".");
    // The preset's extension replaces the last one: "..x" would become the hidden "..mp4".
    if (trimmed.startsWith('.'))
        return tr("A file name cannot start with a dot: the file would be hidden.");
    const ItemStatePtr item = m_model.GetItemState(m_itemUid);
    if (!item)
        return tr("The file is no longer in the list.");
    // Where the output would go: the current output folder, with the extension the preset
    // gives (the current output's suffix).
    const QFileInfo current(QString::fromStdString(item->destination));
    const QString folder =
        current.path().isEmpty() ? QFileInfo(QString::fromStdString(item->inputPath)).path() : current.path();
    QString candidate = QDir(folder).filePath(name);
    if (!current.suffix().isEmpty())
        candidate = QDir(folder).filePath(QFileInfo(name).completeBaseName().isEmpty()
                                              ? name
                                              : QFileInfo(name).completeBaseName())
            + "." + current.suffix();
    const QString input = CleanPath(QString::fromStdString(item->inputPath));
    for (const QString& path : {CleanPath(QDir(folder).filePath(name)), CleanPath(candidate)}) {
        if (path == input)
            return tr("The output file cannot replace the input file.");
    }
    return {};
}

void OutputPathEditor::Accept()
{
    const QString name = m_ui->outputFilename->text();
    const QString refusal = CheckName(name);
    if (!refusal.isEmpty()) {
        ShowRefusal(refusal);
        return;
    }
    const unsigned int uid = m_itemUid;
    m_model.UpdateDestFilePathForItem(uid, ioPath::FromQString(name));
    const uint64_t number = ++m_handedCount;
    m_handed[uid] = {name, number};
    // A copy comes once the changes handed over before it are made: the item's published state
    // shows the name from then on.
    m_model.CopyItem(uid, [made = OnThreadOf(this, [this, uid, number] {
                               const auto it = m_handed.find(uid);
                               if (it != m_handed.end() && it->second.number == number)
                                   m_handed.erase(it);
                           })](DataItemPtr) { made(); });
    hide();
}

void OutputPathEditor::ShowRefusal(const QString& reason)
{
    QLineEdit* edit = m_ui->outputFilename;
    const bool invalid = !reason.isEmpty();
    if (edit->property("invalid").toBool() == invalid && edit->toolTip() == reason)
        return;
    edit->setProperty("invalid", invalid);
    edit->setToolTip(reason);
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
    m_ui->refusalLabel->setText(reason);
    m_ui->refusalLabel->setVisible(invalid);
    FitHeight();
}

void OutputPathEditor::FitHeight()
{
    QLayout* outer = layout();
    if (!outer)
        return;
    // The layouts answer from what they measured before the reason came or went, and the
    // pop-up's smallest height is the one they last set: measure again first.
    m_ui->gridLayout->invalidate();
    m_ui->container->updateGeometry();
    outer->invalidate();
    outer->activate();
    // Room for the reason below the name, at the width the editor has, and no more.
    const int height =
        outer->hasHeightForWidth() ? outer->totalHeightForWidth(width()) : outer->totalSizeHint().height();
    resize(width(), std::max(height, outer->totalMinimumSize().height()));
}

void OutputPathEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QWidget::changeEvent(event);
}

void OutputPathEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_ui->outputFilename->setFocus(Qt::OtherFocusReason);
    QLabel* label = m_ui->inputFilename;
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
    resize(width() - label->width() + textWidth + 20, height());
}

void OutputPathEditor::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit Closed();
}

} // namespace Velmora
