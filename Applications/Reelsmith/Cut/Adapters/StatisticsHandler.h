#pragma once
// Counts what the user does while the cut markers are shown (a cut session) and, when the session
// ends, sends one usage event, CUT_CLOSE, through the usage tracker. It only listens: observers on
// the three cut views, the cut controller and the item editor. Without a tracker sessions are
// still counted, but nothing is sent; the tracker itself records only while the user consents.
// GUI thread only.

#include "Applications/Reelsmith/Cut/Adapters/ICutSettingsView.h"
#include "Applications/Reelsmith/Cut/Entities/IEntities.h"
#include "Applications/Reelsmith/Cut/UseCases/ICutController.h"

#include "UsageMeterForge/GeneralVelmoraTracker.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace Velmora::Converter::Adapters {

// The parameters of one session's event.
class CutStatisticsFiller : public Tracking::IDataFiller
{
public:
    // Adds each own pair; a key the map already holds keeps its value.
    void appendParams(std::map<std::string, std::string>& params) override;

    void Set(const std::string& key, const std::string& value) { m_params[key] = value; }
    void Clear() { m_params.clear(); }
    const std::map<std::string, std::string>& Params() const { return m_params; }

private:
    std::map<std::string, std::string> m_params;
};

class StatisticsHandler
{
public:
    static const std::string CUT_CLOSE;
    // Fragments reported one by one per session.
    static constexpr int kMaxReportedFragments = 50;

    StatisticsHandler(const std::shared_ptr<ICutSettingsView>& settingsPanel,
                      const std::shared_ptr<ICutSettingsView>& timeline,
                      const std::shared_ptr<ICutSettingsView>& playerControls,
                      const std::shared_ptr<UseCases::ICutController>& controller,
                      const std::shared_ptr<Entities::IItem>& item,
                      const std::shared_ptr<Entities::IItemEditor>& editor);
    ~StatisticsHandler();

    void OnCutSessionStart();
    void OnCutSessionEnd();

    // The tracker the sessions are sent through (the application's statistics hand it over once
    // they have made it); null stops sending.
    static void AddTracker(const boost::intrusive_ptr<Tracking::GeneralVelmoraTracker>& tracker);
    static void OnFullScreenChanged(bool fullScreen);
    // Whether the user confirmed the question to cut the still uncut selection on leaving the
    // cut tools.
    static void OnAppliedDialog(bool applied);

    // The parameters of the session so far (tests).
    const std::map<std::string, std::string>& GetFillerParams() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Velmora::Converter::Adapters
