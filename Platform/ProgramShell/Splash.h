#pragma once

#include <memory>

class QSplashScreen;

namespace Velmora::App {

class ISplash
{
public:
    virtual ~ISplash() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
};

// Start-up splash: the application icon on a frameless screen while the program starts.
// Shows nothing when the resources hold no "Splash.png".
class Splash : public ISplash
{
public:
    Splash();
    ~Splash() override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override { return m_visible; }

private:
    std::unique_ptr<QSplashScreen> m_screen;
    bool m_visible = false;
};

} // namespace Velmora::App
