#pragma once

#include "ConsumerFacade/PresetStorage.h"
#include "ProgramShell/ISettingsManager.h"

#include <QDialog>

#include <list>
#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QSpinBox;

namespace Velmora::Gui {

// The custom preset editor: edits a copy of a preset (name, container, codecs, frame size,
// bitrate, sample rate, channels) and, when accepted, stores it as a user preset.
class PresetDialog : public QDialog
{
    Q_OBJECT

public:
    PresetDialog(std::shared_ptr<App::ISettingsManager> settings,
                 boost::intrusive_ptr<ClientAPI::PresetStorage> storage, Conf::PresetList presets,
                 boost::intrusive_ptr<const Conf::IPreset> presetToEdit, bool editExisting, QWidget* parent);
    ~PresetDialog() override;

    void SetTagList(std::list<std::string> tags);
    // The stored user preset after an accepted dialog; null before.
    boost::intrusive_ptr<const Conf::IPreset> GetConvertationPreset() const { return m_result; }

    // The preset the fields describe now (not stored).
    Conf::MutablePresetPtr BuildPreset() const;

    // Fields, for the program's own tests and scripted use.
    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* ContainerBox() const { return m_container; }
    QComboBox* VideoCodecBox() const { return m_videoCodec; }
    QComboBox* AudioCodecBox() const { return m_audioCodec; }
    QSpinBox* WidthBox() const { return m_width; }
    QSpinBox* HeightBox() const { return m_height; }
    QSpinBox* VideoBitrateBox() const { return m_videoBitrate; }
    QSpinBox* AudioBitrateBox() const { return m_audioBitrate; }
    QComboBox* SampleRateBox() const { return m_sampleRate; }
    QComboBox* ChannelsBox() const { return m_channels; }

public slots:
    void accept() override;

private:
    void OnContainerChanged();
    void LoadFrom(const Conf::IPreset& preset);

    std::shared_ptr<App::ISettingsManager> m_settings;
    boost::intrusive_ptr<ClientAPI::PresetStorage> m_storage;
    Conf::PresetList m_presets;
    boost::intrusive_ptr<const Conf::IPreset> m_source;
    boost::intrusive_ptr<const Conf::IPreset> m_result;
    std::list<std::string> m_tags;

    QLineEdit* m_name = nullptr;
    QComboBox* m_container = nullptr;
    QComboBox* m_videoCodec = nullptr;
    QComboBox* m_audioCodec = nullptr;
    QSpinBox* m_width = nullptr;
    QSpinBox* m_height = nullptr;
    QSpinBox* m_videoBitrate = nullptr;
    QSpinBox* m_audioBitrate = nullptr;
    QComboBox* m_sampleRate = nullptr;
    QComboBox* m_channels = nullptr;
};

} // namespace Velmora::Gui
