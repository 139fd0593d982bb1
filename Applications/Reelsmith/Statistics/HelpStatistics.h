#pragma once

#include "Velmora/Pointers.h"

#include <QString>

#include <boost/intrusive_ptr.hpp>

namespace Velmora::Tracking {
class GeneralVelmoraTracker;
} // namespace Velmora::Tracking

namespace Velmora::Converter {

// Reports how the help window (the main window's tutorial map) is used: which control opened it,
// how long it and each tutorial area stayed open and how many hints were looked at in an area.
// GUI thread only.
class HelpStatisticsHandler
{
public:
    explicit HelpStatisticsHandler(boost::intrusive_ptr<Tracking::GeneralVelmoraTracker> tracker);
    ~HelpStatisticsHandler();
    HelpStatisticsHandler(const HelpStatisticsHandler&) = delete;
    HelpStatisticsHandler& operator=(const HelpStatisticsHandler&) = delete;

    // The control with this object name opened the help window.
    void HelpWindowOpened(const QString& control);
    void HelpWindowClosed();
    void AreaOpened(const QString& area);
    void AreaClosed(const QString& area);
    // The tutorial shows another hint (a step identifier such as "Item.Preview").
    void HintChanged(const QString& hint);

private:
    struct Impl;
    PropagateConstPtr<Impl> m_impl;
};

} // namespace Velmora::Converter
