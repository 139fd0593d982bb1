// The windows as the style sheet draws them, in both themes: each page and dialog is rendered
// offscreen, saved as PNG (<build>/artefacts/look/) and checked on its pixels: every visible
// button and label draws something besides its background, and every text reaches 4.5:1 against
// the colour behind it (3:1 when disabled). The widget dump adds what pixels cannot say: buttons
// without picture or text, overlapping labels, texts cut off at the smallest window size.
#include "Applications/Reelsmith/Common/MediaFileModelRoles.h"
#include "Applications/Reelsmith/Common/WidgetDump.h"
#include "Applications/Reelsmith/Effect/EffectsToolBar.h"
#include "Applications/Reelsmith/Effect/EffectsWidget.h"
#include "Applications/Reelsmith/Effect/GUIEffectIds.h"
#include "Applications/Reelsmith/FileList/DragDropListView.h"
#include "Applications/Reelsmith/MainWindow/IconTheme.h"
#include "Applications/Reelsmith/MainWindow/MainForm.h"
#include "Applications/Reelsmith/MainWindow/MainFormUi.h"
#include "Applications/Reelsmith/MainWindow/OutputPathEditor.h"
#include "Applications/Reelsmith/Mediators/EffectMediator.h"
#include "Applications/Reelsmith/Mediators/TranscoderMediator.h"
#include "Applications/Reelsmith/Player/EffectController.h"
#include "Applications/Reelsmith/Player/PlayerWidget.h"
#include "Applications/Reelsmith/Preferences/SettingsDialog.h"
#include "Applications/Reelsmith/Preferences/SettingsDialogUi.h"
#include "Applications/Reelsmith/Presets/PresetDialog.h"
#include "Applications/Reelsmith/Presets/PresetItemDelegate.h"
#include "Applications/Reelsmith/Presets/PresetsWidget.h"
#include "Applications/Reelsmith/Tutorial/TutorialMap.h"
#include "Applications/Reelsmith/Utils/PresetsEnvironment.h"
#include "Applications/Reelsmith/Widgets/ComboBoxForSubtitleStreams.h"
#include "Applications/Reelsmith/Widgets/IconButton.h"
#include "Applications/Reelsmith/Widgets/MinimizePanelButton.h"
#include "Applications/Reelsmith/Widgets/ToolTipWidget.h"
#include "LoomToolbox/AlertBox.h"
#include "LoomToolbox/StyledPalette.h"
#include "LoomToolbox/SystemActions.h"
#include "ProgramShell/LookAndFeelManager.h"
#include "ProgramShell/SettingsManager.h"
#include "Support/DialogAnswerer.h"
#include "Tests/Support/TestSupport.h"
#include "TranscodeBase/TranscoderModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Velmora;
using Test::WaitFor;

namespace {

double Luminance(const QColor& color)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

// The WCAG contrast ratio of two opaque colours.
double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour that most pixels of the image have.
QColor Dominant(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

// The colour a widget writes its text in, in its current state.
QColor TextColor(const QWidget* widget)
{
    const QPalette::ColorGroup group = widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return widget->palette().color(group,
                                       edit->text().isEmpty() ? QPalette::PlaceholderText : QPalette::Text);
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return widget->palette().color(group, combo->isEditable() ? QPalette::Text : QPalette::ButtonText);
    return widget->palette().color(group, widget->foregroundRole());
}

QString Text(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->pixmap(Qt::ReturnByValue).isNull() ? label->text() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (const auto* bar = qobject_cast<const QMenuBar*>(widget))
        return bar->actions().isEmpty() ? QString() : QStringLiteral("menus");
    if (const auto* menu = qobject_cast<const QMenu*>(widget))
        return menu->actions().isEmpty() ? QString() : QStringLiteral("entries");
    return {};
}

// Disabled text needs 3:1: a disabled widget's, or a menu's whose entries are all disabled.
bool ShowsEnabledText(const QWidget* widget)
{
    if (!widget->isEnabled())
        return false;
    if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
        for (const QAction* action : menu->actions())
            if (action->isVisible() && !action->isSeparator() && action->isEnabled())
                return true;
        return false;
    }
    return true;
}

QString Describe(const QWidget* widget)
{
    return QString("%1 \"%2\"").arg(widget->metaObject()->className(), widget->objectName());
}

// Checks the rendered pixels of the visible labels, buttons, fields and menus of a window.
class PixelCheck
{
public:
    // With `cover` (a hint or the help map over the window), what lies under it is not checked:
    // it is dimmed or hidden on purpose.
    PixelCheck(const QString& page, QStringList& problems, QWidget* cover = nullptr)
        : m_page(page)
        , m_problems(problems)
        , m_cover(cover)
    {
    }

    void Check(QWidget* window, const QImage& shot)
    {
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            const bool label = qobject_cast<QLabel*>(widget) != nullptr;
            const bool button = qobject_cast<QAbstractButton*>(widget) != nullptr;
            const bool textOnly = qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget)
                || qobject_cast<QMenuBar*>(widget) || qobject_cast<QMenu*>(widget);
            if (!(label || button || textOnly) || !widget->isVisible())
                continue;
            if (widget != window && widget->window() != window)
                continue;
            if (m_cover && widget != m_cover && !m_cover->isAncestorOf(widget)
                && QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())
                       .intersects(QRect(m_cover->mapTo(window, QPoint(0, 0)), m_cover->size())))
                continue;
            // What the user sees of the widget: inside its parents, not under a later sibling.
            QRect visible = widget->visibleRegion().boundingRect();
            visible.moveTopLeft(widget == window ? visible.topLeft()
                                                 : widget->mapTo(window, visible.topLeft()));
            visible &= QRect(QPoint(0, 0), shot.size());
            const int inset = std::min({3, visible.width() / 4, visible.height() / 4});
            const QRect inner = visible.adjusted(inset, inset, -inset, -inset);
            if (inner.width() < 4 || inner.height() < 4)
                continue;
            CheckOne(widget, shot.copy(inner), label || button);
        }
    }

private:
    void CheckOne(QWidget* widget, const QImage& image, bool mustDraw)
    {
        const QColor background = Dominant(image);
        const QString text = Text(widget);
        const QColor declared = TextColor(widget);
        double strongest = 1.0;
        int drawn = 0;
        QHash<QRgb, int> inks;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = QColor::fromRgb(image.pixel(x, y));
                const double contrast = Contrast(pixel, background);
                strongest = std::max(strongest, contrast);
                if (contrast < 1.3)
                    continue;
                ++drawn;
                ++inks[pixel.rgb()];
            }
        }
        if (mustDraw && drawn < 3)
            Problem(widget, "draws nothing but its background");
        if (text.trimmed().isEmpty())
            return;
        // The text's colour as drawn: the glyphs' cores, the colour that stands out most of the
        // background among those drawn more than a few times (the sheet may draw a pseudo-state,
        // such as a default button, in another colour than the widget's palette says; edges of
        // anti-aliased glyphs only blend it with the background).
        QColor ink = declared;
        double inkContrast = 0.0;
        for (auto it = inks.cbegin(); it != inks.cend(); ++it) {
            const double contrast = Contrast(QColor::fromRgb(it.key()), background);
            if (it.value() >= 3 && contrast > inkContrast) {
                inkContrast = contrast;
                ink = QColor::fromRgb(it.key());
            }
        }
        const double needed = ShowsEnabledText(widget) ? 4.5 : 3.0;
        const double contrast = Contrast(ink, background);
        if (contrast < needed) {
            Problem(widget,
                    QString("text %1 on %2: %3:1, needs %4:1")
                        .arg(ink.name(), background.name())
                        .arg(contrast, 0, 'f', 2)
                        .arg(needed));
        }
        // The text is drawn in a colour that stands out, not only declared in one.
        if (strongest < std::min(needed, 3.0))
            Problem(widget,
                    QString("text \"%1\" is not drawn readably (strongest pixel %2:1)")
                        .arg(text.left(30))
                        .arg(strongest, 0, 'f', 2));
    }

    void Problem(const QWidget* widget, const QString& what)
    {
        m_problems << QString("%1: %2 %3").arg(m_page, Describe(widget), what);
    }

    QString m_page;
    QStringList& m_problems;
    QWidget* m_cover;
};

QRect Geometry(const QJsonObject& entry)
{
    const QJsonArray g = entry["geometry"].toArray();
    return QRect(g[0].toInt(), g[1].toInt(), g[2].toInt(), g[3].toInt());
}

// Checks a window's widget dump: a real title, no button without picture or text, a tool tip on
// every button that shows only a picture, no overlapping sibling labels, and (when asked) no
// label, button or line edit narrower than its text or picture.
void CheckDump(const QString& page, const QJsonArray& dump, bool textsMustFit, QStringList& problems)
{
    QVector<bool> showsSomething(dump.size(), false);
    for (int i = dump.size() - 1; i >= 0; --i) {
        const QJsonObject entry = dump[i].toObject();
        if (!entry["text"].toString().trimmed().isEmpty() || entry["picture"].toBool())
            showsSomething[i] = true;
        const int parent = entry["parent"].toInt();
        if (showsSomething[i] && parent >= 0)
            showsSomething[parent] = true;
    }
    // The rows of the file list are checked with the list.
    QVector<bool> inFileList(dump.size(), false);
    for (int i = 0; i < dump.size(); ++i) {
        const QJsonObject entry = dump[i].toObject();
        const int parent = entry["parent"].toInt();
        inFileList[i] = entry["name"] == "files" || (parent >= 0 && inFileList[parent]);
    }
    auto name = [&](const QJsonObject& entry) {
        return QString("%1: %2 \"%3\"").arg(page, entry["class"].toString(), entry["name"].toString());
    };
    for (int i = 0; i < dump.size(); ++i) {
        const QJsonObject entry = dump[i].toObject();
        const QRect rect = Geometry(entry);
        if (rect.isEmpty())
            continue;
        // An empty title shows the program's name; a designer's placeholder shows nonsense.
        if (entry["kind"] == "window" && entry["class"] != "QMenu"
            && (entry["text"] == "Form"
                || (!entry["name"].toString().isEmpty() && entry["text"] == entry["name"])))
            problems << name(entry) + " has no title of its own: \"" + entry["text"].toString() + "\"";
        if (entry["kind"] == "button" && !showsSomething[i])
            problems << name(entry) + " is a button without picture or text";
        if (entry["kind"] == "button" && entry["picture"].toBool()
            && entry["text"].toString().trimmed().isEmpty() && entry["toolTip"].toString().isEmpty()
            && entry["class"] != "QCheckBox")
            problems << name(entry) + " shows only a picture and has no tool tip";
        if (entry["kind"] == "label") {
            for (int j = i + 1; j < dump.size(); ++j) {
                const QJsonObject other = dump[j].toObject();
                if (other["kind"] == "label" && other["parent"] == entry["parent"]
                    && Geometry(other).intersects(rect))
                    problems << name(entry) + " overlaps " + other["name"].toString();
            }
        }
        if (!textsMustFit || entry["wraps"].toBool()
            || entry["class"] == "Velmora::Converter::ElidingTextLabel"
            || entry["class"] == "Velmora::Converter::ElidedLabel")
            continue;
        // A label's text, or its picture with the room the style gives it; a line edit's text
        // with the field's frame and padding.
        int needed = 0;
        if (entry["kind"] == "label" && !entry["picture"].toBool())
            needed = entry["textWidth"].toInt();
        else if (entry["kind"] == "label" && !inFileList[i])
            needed = entry["sizeHint"].toArray()[0].toInt();
        else if (entry["kind"] == "button")
            needed = entry["sizeHint"].toArray()[0].toInt();
        else if (entry["class"] == "QLineEdit")
            needed = entry["textWidth"].toInt() + 12;
        if (needed > rect.width())
            problems << name(entry)
                    + QString(" is cut off: %1 px wide, needs %2").arg(rect.width()).arg(needed);
    }
}

// A disabled button must not look like its enabled self (a disabled call to action that still
// looks pressable is a dead control to the user).
void CheckDisabledLook(const QString& page, QWidget* window, QStringList& problems)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->isEnabled() || button->window() != window
            || !button->parentWidget()->isEnabled())
            continue;
        const QImage disabled = button->grab().toImage();
        button->setEnabled(true);
        const QImage enabled = button->grab().toImage();
        button->setEnabled(false);
        if (disabled == enabled)
            problems << QString("%1: %2 looks the same disabled as enabled").arg(page, Describe(button));
    }
}

// The tiles of the preset strip are shown whole, names included.
void CheckWholeTiles(const QString& page, const QWidget* presets, QStringList& problems)
{
    for (const QListView* list : presets->findChildren<QListView*>()) {
        if (!list->isVisible() || list->flow() != QListView::LeftToRight || !list->model())
            continue;
        const QRect viewport = list->viewport()->rect();
        const auto* tiles = qobject_cast<const PresetItemDelegate*>(list->itemDelegate());
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QString name = list->model()->index(row, 0).data().toString().simplified();
            if (tiles && tiles->NameLines(name).join(' ') != name)
                problems << QString("%1: the tile name \"%2\" of %3 is cut: %4")
                                .arg(page, name, list->objectName(), tiles->NameLines(name).join(" | "));
            const QRect tile = list->visualRect(list->model()->index(row, 0));
            if (tile.intersects(viewport)
                && (tile.top() < viewport.top() || tile.bottom() > viewport.bottom()))
                problems << QString("%1: a tile of %2 is cut: %3 px of %4 shown")
                                .arg(page, list->objectName())
                                .arg((tile & viewport).height())
                                .arg(tile.height());
        }
    }
}

// Waits until the widgets of `window` stop changing: rows and pages lay out and build over several
// turns of the event loop, which on a busy machine take longer than any fixed wait; each round
// runs every timer due within it, however long that takes.
void WaitUntilSettled(QWidget* window)
{
    QJsonArray before = DumpWidgets(window);
    for (int i = 0; i < 50; ++i) {
        Velmora::Test::RunTimersDueWithin(60);
        QJsonArray now = DumpWidgets(window);
        if (now == before)
            return;
        before = std::move(now);
    }
}

// Runs `body` with the modal dialog that `open` brings up, then closes it.
void WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& body)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll.stop();
        seen = true;
        body(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll.start();
    open();
    EXPECT_TRUE(seen) << "no modal dialog came up";
}

class WindowLook : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sources.isValid());
        qputenv("REELSMITH_RESOURCES_DIR", Velmora::Test::ResourcePath(QString()).toUtf8());
        static int run = 0;
        m_settings =
            std::make_shared<App::SettingsManager>(QString("WindowLookTest%1").arg(++run), "Velmora");
        Presets::SetSettingsOverride(m_settings);
        Presets::SetCustomizationOverride([](const std::string& key) {
            return key == "DEFAULT_PRESET_ID" ? std::string("mp4_h264_same") : std::string();
        });
        m_lookAndFeel = std::make_unique<App::LookAndFeelManager>(
            ioPath::FromQString(Velmora::Test::ResourcePath(QString())), "dark", std::list<std::string>{},
            std::list<std::string>{});
        m_lookAndFeel->Select("en", GetParam());
        InitializeIcons();
        SelectIconTheme(GetParam());
        qApp->setStyleSheet(QString::fromStdString(m_lookAndFeel->GetStyleSheet()));
        m_palette = std::make_unique<Util::StyledPalette>();
        m_palette->Apply();

        m_window = std::make_unique<MainForm>(m_model);
        m_window->SetSettingsManager(m_settings);
        m_mediator = std::make_unique<TranscoderMediator>(nullptr, *m_window, m_model);
        m_window->resize(1180, 760);
        m_window->show();
        m_window->OnDestinationDirectoryChanged(m_sources.path(), false);
        m_folder = Velmora::Test::ArtefactFolder() + "/look";
        QDir().mkpath(m_folder);
    }

    void TearDown() override
    {
        m_mediator.reset();
        m_window.reset();
        m_palette.reset();
        qApp->setStyleSheet(QString());
        QApplication::setPalette(QPalette());
        Presets::SetSettingsOverride(nullptr);
        Presets::SetCustomizationOverride({});
    }

    Ui_MainFormClass& Ui() { return m_window->GetUi(); }

    QString Source(const QString& fixture, const QString& name)
    {
        const QString path = m_sources.filePath(name);
        QFile::copy(Velmora::Test::FixturePath(fixture), path);
        return path;
    }

    // Renders a window (or a popup), saves it and checks its pixels and its widget dump.
    void Look(const QString& page, QWidget* window, bool textsMustFit = false, QWidget* cover = nullptr)
    {
        WaitUntilSettled(window);
        const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QString name = QString("%1_%2").arg(GetParam(), page);
        EXPECT_TRUE(shot.save(m_folder + "/" + name + ".png"));
        PixelCheck(name, m_problems, cover).Check(window, shot);
        CheckDump(name, DumpWidgets(window), textsMustFit, m_problems);
        CheckDisabledLook(name, window, m_problems);
    }

    void HideHelpHint()
    {
        if (auto* hint = m_window->findChild<QWidget*>("mainFormHelpHint"))
            hint->hide();
    }

    Util::ScopedSystemActions m_systemActions;
    std::shared_ptr<App::SettingsManager> m_settings;
    QTemporaryDir m_sources;
    std::unique_ptr<App::LookAndFeelManager> m_lookAndFeel;
    std::unique_ptr<Util::StyledPalette> m_palette;
    TranscoderModel m_model;
    std::unique_ptr<MainForm> m_window;
    std::unique_ptr<TranscoderMediator> m_mediator;
    QString m_folder;
    QStringList m_problems;
};

} // namespace

TEST_P(WindowLook, EveryPageAndDialogIsReadable)
{
    HideHelpHint();
    Look("empty", m_window.get());

    m_window->AddFiles({Source("video_2s.mp4", "holiday clip.mp4"), Source("audio_stereo.wav", "song.wav")});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled(); })) << "the added files become ready";
    if (auto* hint = m_window->findChild<QWidget*>("mainFormHelpHint"); hint && hint->isVisible()) {
        Look("help_hint", m_window.get(), false, hint);
        hint->hide();
    }
    Look("rows", m_window.get());

    // The help over the window: its areas, then a step of each area's tutorial.
    Ui().helpButton->click();
    Converter::TutorialMap* map = m_window->GetTutorialMap();
    ASSERT_TRUE(map->isVisible());
    Look("help_map", m_window.get(), false, map);
    for (const QString& area : map->GetAreaNames()) {
        map->StartTutorial(map->GetAreaTutorial(area));
        QTest::keyClick(map, Qt::Key_Right);
        Look("help_" + area, m_window.get(), false, map);
    }
    map->hide();

    PresetsWidget* presets = m_window->GetPresetsWidget();
    for (QToolButton* tab : presets->findChildren<QToolButton*>()) {
        if (!tab->isCheckable() || !tab->isVisible() || tab->objectName() == "searchButton")
            continue;
        tab->click();
        Look("presets_" + tab->objectName(), m_window.get());
        CheckWholeTiles(QString(GetParam()) + "_presets_" + tab->objectName(), presets, m_problems);
    }
    auto* collapse = m_window->findChild<MinimizePanelButton*>("minimizePanelButton");
    ASSERT_TRUE(collapse);
    collapse->click();
    Look("collapsed", m_window.get());
    collapse->click();

    // The converting page, as the window shows it while a batch runs.
    m_window->OnTranscoderModelStatusChanged(1 | 8);
    m_window->OnStartExtractSubtitles();
    Progress progress;
    progress.percentage = 42;
    progress.remaining = 75;
    m_window->OnChangeTotalProgress(progress);
    QMetaObject::invokeMethod(m_window.get(), "UpdateRemainingTime");
    Look("converting", m_window.get());
    m_window->OnTranscoderModelStatusChanged(m_model.GetStatus());

    // The smallest window: nothing cut off.
    const QSize normal = m_window->size();
    m_window->resize(m_window->minimumSize().expandedTo(m_window->minimumSizeHint()));
    Look("minimum", m_window.get(), true);
    CheckWholeTiles(QString(GetParam()) + "_minimum", presets, m_problems);
    m_window->resize(normal);

    // The hint popup beside the join box.
    m_window->OnUpdateJoinState(true, true);
    ToolTipWidget* hint = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<ToolTipWidget*>(top); candidate && candidate->isVisible())
            hint = candidate;
    ASSERT_TRUE(hint) << "the lossless-join hint is shown";
    Look("hint_popup", hint);
    hint->hide();

    // The output-name editor of the first row.
    const auto* list = m_window->GetListView()->model();
    m_window->OnOutputPathEditorRequested(list->index(0, 0).data(MFMR_UID).toUInt(), nullptr);
    OutputPathEditor* editor = m_window->GetOutputPathEditor();
    ASSERT_TRUE(editor && editor->isVisible());
    Look("output_name_editor", editor);
    editor->hide();

    // The menus of the top panel and of the menu bar, with their disabled entries.
    for (QToolButton* button : {Ui().addMediaButton, Ui().toolsButton, Ui().settingsButton}) {
        QMenu* menu = button->menu();
        ASSERT_TRUE(menu) << button->objectName().toStdString();
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        Look("menu_" + button->objectName(), menu);
        menu->hide();
    }
    for (QAction* entry : Ui().menuBar->actions()) {
        QMenu* menu = entry->menu();
        menu->popup(Ui().menuBar->mapToGlobal(Ui().menuBar->actionGeometry(entry).bottomLeft()));
        Look("menu_" + menu->objectName(), menu);
        menu->hide();
    }

    {
        // The program's dialogs, shown and looked at by the answerer.
        Velmora::Test::DialogAnswerer dialogs;
        dialogs.ModalOf<Gui::PresetDialog>(
            [&](Gui::PresetDialog& dialog) { Look("custom_preset_dialog", &dialog, true); });
        emit m_window->ConfigurePresetClicked();
        for (const char* tab : {"generalTab", "convertTab", "accelerationTab"}) {
            SettingsDialog* preferences = m_window->GetSettingsDialog();
            const int index = preferences->GetUi().tabWidget->indexOf(preferences->findChild<QWidget*>(tab));
            dialogs.ModalOf<SettingsDialog>(
                [&](SettingsDialog& dialog) { Look(QString("preferences_") + tab, &dialog, true); });
            preferences->UpdateSettings(index);
            m_window->ShowPreferencesDialog();
        }
    }
    {
        // The message box the dialog service itself shows.
        Util::AlertBox alert(Util::AlertBox::Error, QString(), "The file could not be converted.",
                             QMessageBox::Ok | QMessageBox::Cancel, m_window.get());
        WithModal([&] { alert.Exec(); }, [&](QWidget* box) { Look("alert", box); });
    }
    QFileDialog files(m_window.get(), "Add media", m_sources.path());
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.show();
    // The folder's files are listed by a thread of the dialog's model.
    auto* listing = files.findChild<QFileSystemModel*>();
    ASSERT_TRUE(listing);
    EXPECT_TRUE(WaitFor([&] { return listing->rowCount(listing->index(m_sources.path())) > 0; }));
    Look("file_dialog", &files);
    files.close();

    EXPECT_TRUE(m_problems.isEmpty()) << m_problems.join("\n").toStdString();
}

// Every page of the effect editor at 1024 x 768 and maximised: every label and button of the
// page and of the effect tool bar shows its text whole.
TEST_P(WindowLook, EditorPagesShowTheirTextsWhole)
{
    HideHelpHint();
    m_window->AddFiles({Source("video_2s.mp4", "holiday clip.mp4")});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled(); })) << "the added file becomes ready";
    const unsigned uid = m_window->GetListView()->model()->index(0, 0).data(MFMR_UID).toUInt();
    ModelItemAccess items(m_model);
    EffectMediator effects(items, m_settings.get());
    effects.SetPlayingItemUid(uid);
    PlayerWidget* editor = effects.GetEffectController()->GetPlayerWidget();
    editor->ShowPlayerWindow(PS_EDITOR);
    // The smallest screen the program is made for, and the window maximised on a common one.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        editor->resize(size);
        for (const GUIEffectId& id : {GUI_EFFECT_ROTATE, GUI_EFFECT_ADJUST_COLORS, GUI_EFFECT_ADJUST_AUDIO,
                                      GUI_EFFECT_CROP, GUI_EFFECT_CAPTIONS, GUI_EFFECT_WATERMARK,
                                      GUI_EFFECT_STABILIZER, GUI_EFFECT_SUBTITLES, GUI_EFFECT_EFFECTS}) {
            effects.ActivateEffect(id);
            WaitUntilSettled(editor);
            const QString name = QString("%1_editor_%2_%3")
                                     .arg(GetParam(), QString::fromStdString(id).remove('$'))
                                     .arg(size.width());
            EXPECT_TRUE(editor->grab().save(m_folder + "/" + name + ".png"));
            for (QWidget* part : {static_cast<QWidget*>(editor->GetEffectsPanel()),
                                  static_cast<QWidget*>(editor->GetEffectsToolBarWidget())}) {
                QJsonArray dump = DumpWidgets(part);
                // A spin box sizes its own field to its longest value.
                for (int i = 0; i < dump.size(); ++i) {
                    QJsonObject entry = dump[i].toObject();
                    if (entry["name"] == "qt_spinbox_lineedit") {
                        entry["class"] = "QSpinBox field";
                        dump[i] = entry;
                    }
                }
                CheckDump(name, dump, true, m_problems);
            }
        }
    }
    editor->hide();
    EXPECT_TRUE(m_problems.isEmpty()) << m_problems.join("\n").toStdString();
}

// The subtitle picker of a row, dropped down over a file with a subtitle stream: every button of
// the panel, the stream's save button too, shows its picture or text without the pointer on it.
TEST_P(WindowLook, SubtitlesPanelShowsEveryButton)
{
    HideHelpHint();
    m_window->AddFiles({Source("two_audio_subs.mkv", "with subs.mkv")});
    ASSERT_TRUE(WaitFor([&] { return Ui().start->isEnabled(); })) << "the added file becomes ready";
    DragDropListView* list = m_window->GetListView();
    ComboBoxForSubtitleStreams* picker = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        QWidget* row = list->ExistingRowWidget(list->model()->index(0, 0));
        picker = row ? row->findChild<ComboBoxForSubtitleStreams*>("subtitlesWidget") : nullptr;
        // The row's widget comes at once, the item's subtitle choices and the row's layout a few
        // turns later (a button not laid out yet has no height to click).
        return picker && picker->isVisible() && picker->isEnabled() && !picker->size().isEmpty()
            && picker->GetPanel()->GetChoiceButtons().size() == 2;
    }));
    QTest::mouseClick(picker, Qt::LeftButton);
    SubtitlesPanel* panel = picker->GetPanel();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_EQ(panel->findChildren<QToolButton*>("extractSubtitlesButton").size(), 1);
    Look("subtitles_panel", panel);
    panel->hide();
    EXPECT_TRUE(m_problems.isEmpty()) << m_problems.join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Themes, WindowLook, ::testing::Values("dark", "light"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
