#include "DataItemDelegate.h"

#include "DataItemWidget.h"
#include "DragDropListView.h"
#include "EffectListController.h"
#include "MediaFileListModel.h"
#include "RowBuilder.h"

#include <QPointer>
#include <QTimer>

namespace Velmora {

DataItemDelegate::DataItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_prototype(new DataItemWidget(QModelIndex(), nullptr))
    , m_effects(std::make_unique<EffectListController>())
{
    connect(m_effects.get(), &EffectListController::RemoveEffects, this, &DataItemDelegate::RemoveEffects);
    connect(m_effects.get(), &EffectListController::NeedToTrackRemoveEffect, this,
            &DataItemDelegate::NeedToTrackRemoveEffect);
    // Rows are measured with their full page, the one every analysed row shows.
    m_prototype->BuildMainPageForMeasuring();
    // Rows created later start in the current blocking state.
    connect(this, &DataItemDelegate::BlockingInterfaceSignal, this,
            [this](bool block) { m_blocked = block; });
}

DataItemDelegate::~DataItemDelegate()
{
    delete m_prototype;
}

QSize DataItemDelegate::RowSizeHint() const
{
    if (!m_rowSizeHint.isValid()) {
        m_rowSizeHint = m_prototype->sizeHint();
        QTimer::singleShot(0, this, [this] { m_rowSizeHint = QSize(); });
    }
    return m_rowSizeHint;
}

QSize DataItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const QSize hint = RowSizeHint();
    // Only row 0 can be the join header: the other rows of a long list are measured without
    // asking the model.
    if (index.row() == 0 && index.data(MFMR_ROW_KIND).toInt() == MFIS_JOIN_HEADER)
        return QSize(hint.width(), JOIN_HEADER_HEIGHT);
    return hint;
}

QWidget* DataItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const
{
    if (index.model() != m_rowsModel) {
        // Rows are connected to the model they were made for.
        for (const QPointer<DataItemWidget>& spare : m_spare)
            if (spare)
                spare->deleteLater();
        m_spare.clear();
        m_rowsModel = const_cast<QAbstractItemModel*>(index.model());
    }
    while (!m_spare.empty()) {
        QPointer<DataItemWidget> spare = m_spare.back();
        m_spare.pop_back();
        if (!spare)
            continue;
        if (spare->parentWidget() != parent) {
            spare->deleteLater();
            continue;
        }
        spare->Rebind(index);
        spare->OnBlockInterface(m_blocked);
        spare->Update();
        return spare;
    }
    DataItemWidget* row = NewRow(index, parent, const_cast<QAbstractItemModel*>(index.model()));
    // Rows of a view build their main page a little per turn, so that many rows coming into
    // sight or leaving analysis at once never hold the window.
    row->BuildInStages();
    row->Update();
    if (m_blocked)
        row->OnBlockInterface(true);
    return row;
}

void DataItemDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    auto* row = qobject_cast<DataItemWidget*>(editor);
    if (!row || row == m_prototype || int(m_spare.size()) >= SPARE_ROWS) {
        QStyledItemDelegate::destroyEditor(editor, index);
        return;
    }
    row->Release();
    // Parked out of sight, still shown: hiding and showing again a row of dozens of widgets costs
    // more than showing another item in it.
    row->move(PARKED_POSITION);
    m_spare.emplace_back(row);
}

bool DataItemDelegate::PrepareSpareRow(QWidget* parent, QAbstractItemModel* model, int wanted)
{
    if (!model || model != m_rowsModel || int(m_spare.size()) >= std::min(wanted, int(SPARE_ROWS)))
        return false;
    // One row in the making at a time, after the rows in sight.
    const DragDropListView* view = DragDropListView::Containing(parent);
    if (view && !view->GetRowBuilder().IsIdle())
        return true;
    DataItemWidget* row = NewRow(QModelIndex(), parent, model);
    row->Release();
    row->BuildInStages();
    if (parent)
        row->setGeometry(QRect(PARKED_POSITION, QSize(parent->width(), RowSizeHint().height())));
    row->show();
    m_spare.emplace_back(row);
    return true;
}

void DataItemDelegate::ShowEffectList(const MediaFileListModel& list, const QPersistentModelIndex& index,
                                      QWidget* requester)
{
    // The list shows a private copy of the item's effects, made on the model's thread.
    QPointer<QWidget> asker(requester);
    const bool asked = requester != nullptr;
    list.CopyRowItem(index, this, [this, asker, asked](DataItemPtr item) {
        if (asked && !asker)
            return;
        m_effects->SetCurrentItem(std::move(item));
        m_effects->ShowEffectsList(asker);
        emit NeedToTrackEffectsClicked();
    });
}

DataItemWidget* DataItemDelegate::NewRow(const QModelIndex& index, QWidget* parent,
                                         QAbstractItemModel* rowsModel) const
{
    auto* row = new DataItemWidget(index, parent);
    if (DragDropListView* view = DragDropListView::Containing(parent))
        row->UseListServices(&view->GetRowBuilder(), &view->GetRowPictures());
    auto* self = const_cast<DataItemDelegate*>(this);
    auto* model = qobject_cast<MediaFileListModel*>(rowsModel);
    if (model) {
        connect(row, &DataItemWidget::ItemAboutToRemove, model,
                qOverload<const QPersistentModelIndex&>(&MediaFileListModel::RemoveItem));
        connect(row, &DataItemWidget::EffectListRequested, self,
                [self, list = QPointer<MediaFileListModel>(model)](const QPersistentModelIndex& index,
                                                                   QWidget* requester) {
                    if (list)
                        self->ShowEffectList(*list, index, requester);
                });
        connect(row, &DataItemWidget::DataEdited, model, &MediaFileListModel::UpdateData);
        connect(row, &DataItemWidget::ShowPlayer, model, &MediaFileListModel::ShowPlayer);
        connect(row, &DataItemWidget::ShowEditor, model, &MediaFileListModel::ShowEditor);
        connect(row, &DataItemWidget::OpenAudioEditor, model, &MediaFileListModel::OpenAudioEditor);
        connect(row, &DataItemWidget::PausePlayback, model, &MediaFileListModel::PausePlayback);
        connect(row, &DataItemWidget::ApplyAudioToAllRequested, model,
                &MediaFileListModel::OnApplyAudioToAllRequested);
        connect(row, &DataItemWidget::ApplySubtitlesToAllRequested, model,
                &MediaFileListModel::OnApplySubtitlesToAllRequested);
        // The list reads the item's row again before the rows asked to update read it.
        connect(self, &DataItemDelegate::NeedToUpdateItem, model, &MediaFileListModel::RefreshItem,
                Qt::UniqueConnection);
        if (!m_bitrateConnected) {
            connect(self, &DataItemDelegate::ApplyBitrateToAllRequested, model,
                    &MediaFileListModel::OnApplyBitrateToAllRequested);
            m_bitrateConnected = true;
        }
    }
    connect(row, &DataItemWidget::ItemQualityEditorRequested, self,
            &DataItemDelegate::ItemQualityEditorRequested);
    connect(row, &DataItemWidget::OutputPathEditorRequested, self,
            &DataItemDelegate::OutputPathEditorRequested);
    connect(self, &DataItemDelegate::BlockingInterfaceSignal, row, &DataItemWidget::OnBlockInterface);
    connect(self, &DataItemDelegate::ThemeChanged, row, &DataItemWidget::OnThemeChanged);
    connect(row, &DataItemWidget::ItemSelectionChanged, self, [self](const QPersistentModelIndex& i) {
        emit self->ItemSelected(uint32_t(i.data(MFMR_UID).toUInt()));
    });
    connect(row, &DataItemWidget::OpenAccelerationSettingsRequested, self,
            &DataItemDelegate::OpenAccelerationSettingsRequested);
    connect(row, &DataItemWidget::AccelerationAvailableChanged, self,
            &DataItemDelegate::AccelerationAvailableChanged);
    connect(row, &DataItemWidget::MainPageShown, self, &DataItemDelegate::RowMainPageShown);
    connect(self, &DataItemDelegate::NeedToUpdateItem, row, &DataItemWidget::UpdateWidgetByUid);
    connect(row, &DataItemWidget::ExtractSubtitles, self, &DataItemDelegate::ExtractSubtitles);
    return row;
}

void DataItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    if (auto* row = qobject_cast<DataItemWidget*>(editor))
        row->Update();
}

void DataItemDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // Rows write through their own signals (DataEdited); the view never commits an editor.
}

} // namespace Velmora
