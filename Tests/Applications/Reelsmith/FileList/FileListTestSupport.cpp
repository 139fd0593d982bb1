#include "FileListTestSupport.h"

#include "LoomToolbox/FunctorExecutionForwarder.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QThread>

namespace Velmora::Test {

ClientAPI::PresetStoragePtr Storage()
{
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        s->LoadPresets(ioPath::FromQString(ResourcePath("Presets/StandardPresets.json")), ioPath());
        return s;
    }();
    return storage;
}

Conf::PresetPtr PresetOfFormat(const std::string& format)
{
    for (const auto& p : Storage()->GetPresets())
        if (p->GetFormatId() == format)
            return p;
    return nullptr;
}

std::vector<unsigned int> AddFixtures(TranscoderModel& model, const std::vector<QString>& names)
{
    std::vector<std::string> paths;
    for (const QString& name : names)
        paths.push_back(FixturePath(name).toStdString());
    auto uids = model.AddListItems(paths, PresetPtr());
    // Until the analysis is over, its results may still replace what a test sets on an item.
    EXPECT_TRUE(model.WaitUntilIdle(120000)) << "the fixtures' analysis did not end";
    // The analysis' last values are on their way to the list: were they to arrive after a test's
    // change, they would undo it. Calls of all forwarders keep their order: once this one runs,
    // they have arrived.
    bool arrived = false;
    Util::FunctorExecutionForwarder marker;
    marker.Forward([&arrived] { arrived = true; });
    EXPECT_TRUE(WaitFor([&arrived] { return arrived; }, Velmora::Test::kGenerousMs))
        << "the analysis' values did not arrive";
    return uids;
}

} // namespace Velmora::Test
