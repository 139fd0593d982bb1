// The program's style sheets as written: the colours each theme defines reach the contrast that
// text needs against every background it is drawn on, and every picture the sheets name is
// compiled into the program.
#include "Applications/Reelsmith/MainWindow/IconTheme.h"
#include "Applications/Reelsmith/Widgets/DeferredRepolish.h"
#include "ProgramShell/LookAndFeelManager.h"
#include "Tests/Support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace Velmora;

namespace {

double Luminance(const QColor& color)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Sheet
{
    QString text;
    QMap<QString, QString> names;
};

Sheet Load(const QString& theme)
{
    const QString folder = Velmora::Test::ResourcePath("Styles/");
    QFile file(folder + theme + ".qss");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << theme.toStdString();
    Sheet sheet;
    sheet.text = App::ExpandStyleSheet(QString::fromUtf8(file.readAll()), folder, &sheet.names);
    return sheet;
}

class ThemeSheet : public ::testing::TestWithParam<const char*>
{};

} // namespace

TEST_P(ThemeSheet, TextColoursReachTheirContrastOnEveryBackground)
{
    const Sheet sheet = Load(GetParam());
    struct Pair
    {
        const char* text;
        std::vector<const char*> backgrounds;
        double needed;
    };
    // Which colour is drawn on which, as the rules use them.
    const Pair pairs[] = {
        {"text",
         {"window", "panel", "list", "field", "raised", "raisedHover", "raisedPressed", "menu",
          "menuSelection", "tooltip", "hint", "rowSelected"},
         4.5},
        {"textMuted", {"window", "panel", "list", "field", "raised", "menu", "rowSelected"}, 4.5},
        {"textDisabled", {"window", "panel", "field", "fieldDisabled", "raised", "menu"}, 3.0},
        {"onAccent", {"accent", "accentHover", "accentPressed"}, 4.5},
        {"link", {"window", "field", "menu"}, 4.5},
        {"success", {"list", "rowSelected", "field"}, 4.5},
        {"warning", {"list", "rowSelected", "field"}, 4.5},
        {"error", {"list", "rowSelected", "field"}, 4.5},
        {"processing", {"list", "rowSelected", "field"}, 4.5},
        // Edges of fields and the focus colour, against what surrounds them.
        {"fieldBorder", {"field", "panel"}, 3.0},
        {"accent", {"field", "panel"}, 3.0},
    };
    for (const Pair& pair : pairs) {
        const QColor text(sheet.names.value(pair.text));
        ASSERT_TRUE(text.isValid()) << pair.text;
        for (const char* name : pair.backgrounds) {
            const QColor background(sheet.names.value(name));
            ASSERT_TRUE(background.isValid()) << name;
            EXPECT_GE(Contrast(text, background), pair.needed)
                << GetParam() << ": @" << pair.text << " " << text.name().toStdString() << " on @" << name
                << " " << background.name().toStdString();
        }
    }
}

TEST_P(ThemeSheet, EveryNameIsDefinedAndEveryPictureIsCompiledIn)
{
    InitializeIcons();
    const Sheet sheet = Load(GetParam());
    const QRegularExpression leftover(QStringLiteral("@[A-Za-z]\\w*"));
    EXPECT_FALSE(sheet.text.contains(leftover)) << leftover.match(sheet.text).captured().toStdString();

    const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
    int pictures = 0;
    for (auto it = url.globalMatch(sheet.text); it.hasNext(); ++pictures) {
        const QString path = it.next().captured(1);
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_FALSE(QIcon(path).pixmap(16, 16).isNull()) << path.toStdString();
    }
    EXPECT_GT(pictures, 40);
}

// Nothing the sheets draw depends on whether the window is active, so the palettes they give
// widgets must not either: a palette that differs makes every widget of the window repaint each
// time a hint or a dialog takes the focus. (Qt builds the active palette of a tool button from
// rules with ":open" as if the button's menu were open.)
TEST_P(ThemeSheet, WidgetsGetTheSameColoursInActiveAndInactiveWindows)
{
    const Sheet sheet = Load(GetParam());
    const QPalette before = QApplication::palette();
    QPalette uniform = before;
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        uniform.setBrush(QPalette::Inactive, QPalette::ColorRole(role),
                         uniform.brush(QPalette::Active, QPalette::ColorRole(role)));
    QApplication::setPalette(uniform);
    {
        QWidget window;
        window.setStyleSheet(sheet.text);
        auto* layout = new QVBoxLayout(&window);
        auto* plain = new QToolButton;
        auto* withMenu = new QToolButton;
        withMenu->setMenu(new QMenu(withMenu));
        withMenu->setPopupMode(QToolButton::InstantPopup);
        auto* tab = new QToolButton;
        tab->setCheckable(true);
        for (QWidget* w :
             std::initializer_list<QWidget*>{plain, withMenu, tab, new QPushButton("push"), new QLineEdit,
                                             new QComboBox, new QListView, new QCheckBox("check")})
            layout->addWidget(w);
        window.show();
        for (QWidget* w : window.findChildren<QWidget*>()) {
            w->ensurePolished();
            EXPECT_TRUE(w->palette().isEqual(QPalette::Active, QPalette::Inactive))
                << GetParam() << ": " << w->metaObject()->className();
        }
    }
    QApplication::setPalette(before);
}

// A stylized button's tag changes with its state (a list's rows all at once at Convert): the
// widgets inside a button follow it by their own states, so that a change re-polishes the button
// alone. The row status is the property whose rules style what is inside.
TEST_P(ThemeSheet, OnlyTheRowStatusStylesWhatIsInsideByAProperty)
{
    const Sheet sheet = Load(GetParam());
    EXPECT_FALSE(SheetStylesInsideOn(sheet.text, "stateTag"));
    EXPECT_FALSE(SheetStylesInsideOn(sheet.text, "accelerationType"));
    EXPECT_TRUE(SheetStylesInsideOn(sheet.text, "statusMessageStyle"));
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeSheet, ::testing::Values("dark", "light"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(IconSet, NamedPicturesAndThemeIconsLoad)
{
    InitializeIcons();
    // Pictures that code asks for by resource path, and icons by theme name, in both themes.
    for (const char* path :
         {":/TopPanel/add_video.png", ":/TopPanel/languages.png", ":/TopPanel/MenuTools/trim.png",
          ":/TopPanel/MenuTools/watch_folder_disabled.png"})
        EXPECT_FALSE(QIcon(path).pixmap(16, 16).isNull()) << path;
    // Every entry of the Tools menu has its own picture for the disabled state.
    for (const char* tool : {"trim", "rotate", "stabilization", "watermark", "crop", "adjustments", "audio",
                             "subtitles", "effects", "watch_folder"})
        EXPECT_TRUE(QFile::exists(QString(":/TopPanel/MenuTools/%1_disabled.png").arg(tool))) << tool;
    for (const char* theme : {"light", "dark"}) {
        SelectIconTheme(theme);
        for (const char* name : {"edit-delete", "media-playback-start", "document-open", "dialog-warning"})
            EXPECT_FALSE(QIcon::fromTheme(name).pixmap(22, 22).isNull()) << theme << " " << name;
    }
    SelectIconTheme("dark");
    EXPECT_EQ(QIcon::themeName(), "breeze-dark");
    // The buttons of Qt's own dialogs and message boxes take their pictures from the set, not
    // from Qt's built-in drawings.
    for (QStyle::StandardPixmap button :
         {QStyle::SP_DialogOkButton, QStyle::SP_DialogCancelButton, QStyle::SP_DialogYesButton,
          QStyle::SP_DialogNoButton, QStyle::SP_DialogApplyButton, QStyle::SP_DialogCloseButton,
          QStyle::SP_DialogSaveButton, QStyle::SP_DialogResetButton})
        EXPECT_FALSE(QApplication::style()->standardIcon(button).name().isEmpty())
            << "standard pixmap " << button;
    EXPECT_FALSE(ApplicationIcon().pixmap(64, 64).isNull());
    EXPECT_FALSE(QApplication::windowIcon().isNull()) << "every window gets the program's picture";
}
