#pragma once
// The audio-track picker of a file-list row: a drop-down button showing the chosen tracks and
// the pop-up panel with one check box per track, "No audio", the track-limit note and
// "Apply to all". The choice is committed when the pop-up closes.

#include "ComboBoxButton.h"

#include <QCheckBox>
#include <QList>
#include <QVariant>
#include <QVector>
#include <QWidget>

#include <climits>

class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class Ui_StreamsPanel;

namespace Velmora {

class StreamsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit StreamsPanel(QWidget* parent = nullptr);
    ~StreamsPanel() override;

    void setItems(const QStringList& labels);
    void setCurrentIndexes(const QList<QVariant>& indexes);
    bool setLimitOfStreams(int limit);
    void setPresetName(const QString& name);
    void setOnlyAudioAvailable(bool onlyAudio);
    void setCurrentIndex(int index);
    int countOfCheckedItems() const;
    QStringList getSelectedItems() const;
    void OnStreamLimitsChanged();

    // Widgets (tests and the row).
    const QList<QCheckBox*>& GetTrackBoxes() const { return m_boxes; }
    QCheckBox* GetNoAudioBox() const { return m_noAudio; }
    QCheckBox* GetApplyToAllBox() const;
    QLabel* GetDescriptionLabel() const;

public slots:
    void reset();

signals:
    void currentIndexesChanged(const QVector<int>& indexes);
    void ApplyAudioToAll(const QVector<int>& indexes);
    void hiding();
    void canceled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void HandleClick(QCheckBox* sender);

    Ui_StreamsPanel* m_ui;
    QList<QCheckBox*> m_boxes;
    QCheckBox* m_noAudio = nullptr;
    int m_limit = INT_MAX;
    QString m_presetName;
    bool m_changed = false;
    bool m_onlyAudio = false;
};

class ComboBoxForMediaStreams : public Converter::ComboBoxButton
{
    Q_OBJECT

public:
    explicit ComboBoxForMediaStreams(QWidget* parent = nullptr);
    ~ComboBoxForMediaStreams() override;

    void setItems(const QStringList& labels);
    void setCurrentIndexes(const QList<QVariant>& indexes);
    void setLimitOfStreams(int limit);
    void setPresetName(const QString& name);
    void setOnlyAudioAvailable(bool onlyAudio);
    void setCurrentIndex(int index);
    void SetAudioEnabled(bool enabled);
    void HideDropDown();
    void OnAudioStreamChanged();
    // Back to the state of a new button (the row shows another item now); the panel goes.
    void Reset();

    // The pop-up panel, built on first use (a long list builds none until one is opened).
    StreamsPanel* GetPanel();

signals:
    void currentIndexesChanged(const QVector<int>& indexes);
    void audioStreamsChangeCanceled();
    void ApplyAudioToAll(const QVector<int>& indexes);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList SelectedTexts() const;

    StreamsPanel* m_panel = nullptr;
    bool m_audioEnabled = false;
    // What the panel is given, kept until the panel exists.
    QStringList m_items;
    QList<QVariant> m_indexes;
    bool m_indexesSet = false;
    int m_limit = INT_MAX;
    bool m_limitSet = false;
    QString m_presetName;
    bool m_onlyAudio = false;
};

} // namespace Velmora
