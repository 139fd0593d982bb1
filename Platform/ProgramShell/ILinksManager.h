#pragma once

#include <QString>
#include <QUrl>

namespace Velmora {

// Numeric keys of the web links the program shows or opens.
enum URLKeys : int {
    URL_HELP = 1,
    URL_FAQ = 2,
    URL_SUPPORT = 3,
    URL_HOMEPAGE = 4,
    URL_FACEBOOK = 10,
    URL_TWITTER = 11,
    URL_YOUTUBE = 12,
    URL_PRIVACY_POLICY = 20,
    URL_DEVICE_HELP = 30,
    URL_MORE_EFFECTS = 40,
    URL_SUPPORTED_FORMATS = 60,
    URL_ITUNES_DOWNLOAD = 65,
    // Links of the main window's menus.
    INSTAGRAM_URL_menu = 27,
    FACEBOOK_URL_menu = 29,
    ODNOKLASSNIKI_URL_menu = 31,
    VKONTAKTE_URL_menu = 35,
    YOU_TUBE_URL_menu = 37,
    FAQ_URL_menu = 39,
    HOMEPAGE_URL_menu = 47,
    HOMEPAGE_URL_menuabout = 48,
    HELP_URL_menu = 53,
    CONTACT_SUPPORT_menu = 63,
};

namespace App {

// Turns link keys into addresses (from the customization's [Links] section) and opens them.
class ILinksManager
{
public:
    virtual ~ILinksManager() = default;
    // The address for the key; empty when the customization has none.
    virtual QString GetUrl(int key) const = 0;
    // Opens the address of the key through the system actions; false when there is none.
    virtual bool OpenUrl(int key) const = 0;
};

} // namespace App
} // namespace Velmora
