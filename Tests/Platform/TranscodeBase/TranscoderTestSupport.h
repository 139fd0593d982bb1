#pragma once
// What the transcoder tests share: the catalogue, a callback recorder, output checks and the
// fixture with its model and test folder.

#include "TranscodeBase/Transcoder.h"
#include "TranscodeBase/TranscoderModel.h"
#include "TranscodeBase/WatermarkMixer.h"

#include "BaseFacets/ThreadName.h"
#include "ConsumerFacade/PresetStorage.h"
#include "MediaEngine/Probe.h"
#include "Support/ModelItems.h"
#include "Tests/Support/TestSupport.h"
#include "TuningSets/EffectSettings.h"
#include "TuningSets/SettingsFilterCutController.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace Velmora::TranscoderTests {

namespace fs = std::filesystem;
using Velmora::Test::CopyOf;
using Velmora::Test::Edit;

inline std::string Fixture(const char* name)
{
    return Test::FixturePath(name).toStdString();
}

inline ClientAPI::PresetStoragePtr Catalogue()
{
    static ClientAPI::PresetStoragePtr storage = [] {
        auto s = ClientAPI::PresetStorage::Create();
        const QString file = Test::ResourcePath("Presets/StandardPresets.json");
        s->LoadPresets(ioPath(file.toStdString()), ioPath());
        return s;
    }();
    return storage;
}

// Files in `dir` (names only), hidden ones included.
inline std::set<std::string> FilesIn(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

inline bool HasPartialFile(const std::string& dir)
{
    for (const auto& name : FilesIn(dir))
        if (name.find(".part-") != std::string::npos)
            return true;
    return false;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records the transcoder's callbacks (on its worker thread) and lets the test wait for them.
struct Recorder
{
    struct Change
    {
        unsigned int uid;
        DataItemStatus status;
    };

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Change> changes;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> order; // "item", "progress", "result"
    std::optional<Transcoder::TranscondingResult> result;
    std::set<std::thread::id> threads;
    std::set<std::string> threadNames;
    bool readyInResult = false;
    std::map<unsigned int, DataItemPtr> items;
    // Where the status of an item told of is read when set (the model's published state); else
    // from the watched item.
    std::function<DataItemStatus(unsigned int)> statusOf;
    // Run on the worker inside the callbacks, after recording.
    std::function<void(unsigned int, DataItemStatus)> onItem;

    void Install(Transcoder& t, const std::vector<DataItemPtr>& watched)
    {
        for (const auto& i : watched)
            items[i->GetUid()] = i;
        t.SetItemChangedCallback([this](unsigned int uid) {
            DataItemStatus status = DIS_ANALYSING;
            std::function<void(unsigned int, DataItemStatus)> hook;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (statusOf)
                    status = statusOf(uid);
                else if (items.count(uid))
                    status = items[uid]->GetStatus();
                if (changes.empty() || changes.back().uid != uid || changes.back().status != status)
                    changes.push_back({uid, status});
                order.push_back("item");
                threads.insert(std::this_thread::get_id());
                threadNames.insert(Core::CurrentThreadName());
                hook = onItem;
            }
            cv.notify_all();
            if (hook)
                hook(uid, status);
        });
        t.SetTotalProgressCallback([this](int percent, int remaining) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                progress.emplace_back(percent, remaining);
                order.push_back("progress");
                threads.insert(std::this_thread::get_id());
                threadNames.insert(Core::CurrentThreadName());
            }
            cv.notify_all();
        });
        t.SetTranscondingResultCallback([this, &t](const Transcoder::TranscondingResult& r) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                result = r;
                readyInResult = t.ReadyToStart();
                order.push_back("result");
                threads.insert(std::this_thread::get_id());
                threadNames.insert(Core::CurrentThreadName());
            }
            cv.notify_all();
        });
    }

    template <class Pred>
    bool WaitFor(Pred pred, int timeoutMs = 120000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(); });
    }
    bool WaitResult()
    {
        return WaitFor([this] { return result.has_value(); });
    }
    // While the worker may still call: read under the lock.
    size_t ProgressCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return progress.size();
    }
    size_t CallCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size();
    }
    bool HasResult()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return result.has_value();
    }
    std::vector<DataItemStatus> StatusesOf(unsigned int uid)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<DataItemStatus> out;
        for (const auto& c : changes)
            if (c.uid == uid && (out.empty() || out.back() != c.status))
                out.push_back(c.status);
        return out;
    }
};

// Installs `rec` on `t`, starts `item` (with the optional single-item job arguments) and waits
// for the result; fails with the item's error text unless it converted.
template <class... Job>
::testing::AssertionResult Converted(Transcoder& t, Recorder& rec, const DataItemPtr& item, Job... job)
{
    rec.Install(t, {item});
    t.Start({item}, job...);
    if (!rec.WaitResult())
        return ::testing::AssertionFailure() << "no result";
    if (!rec.result->success)
        return ::testing::AssertionFailure() << item->GetProcessingError().GetErrorDescription();
    return ::testing::AssertionSuccess();
}

// Checks one stream of an output: absent when `codec` is null, else of that codec and with the
// two given properties.
using StreamField = int Media::StreamInfo::*;
inline void ExpectStream(const std::string& out, const Media::StreamInfo* s, const char* codec,
                         StreamField first, int firstValue, StreamField second, int secondValue)
{
    if (!codec) {
        EXPECT_FALSE(s) << out;
        return;
    }
    ASSERT_TRUE(s) << out;
    EXPECT_EQ(s->codecName, codec);
    EXPECT_EQ(s->*first, firstValue);
    EXPECT_EQ(s->*second, secondValue);
}

class TranscoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_out.isValid());
        m_model.SetDestinationDirectoryPath(OutDir(), true);
    }

    std::string OutDir() const { return m_out.path().toStdString(); }

    // Adds `path` with the catalogue preset `presetId`, waits for probing, names its output in
    // the test folder. Returns a private copy of the item: a transcoder without an item updater
    // changes the items it is given on its own threads, which never touch the model's items.
    DataItemPtr Add(const std::string& path, const std::string& presetId)
    {
        const Conf::PresetPtr preset = Catalogue()->GetPreset(presetId);
        EXPECT_TRUE(preset) << presetId;
        const unsigned int uid = m_model.AddItem(path, preset);
        EXPECT_TRUE(m_model.WaitUntilIdle(Velmora::Test::kGenerousMs));
        m_model.UpdateDestFilePathForItems();
        m_model.WaitForOwnChanges(); // the names, as a conversion start reads them
        DataItemPtr item = CopyOf(m_model, uid);
        EXPECT_TRUE(item);
        return item;
    }

    // A private copy of a fixture in the test folder (for sources the test may delete).
    std::string CopyFixture(const char* name, const std::string& as)
    {
        const fs::path target = fs::path(OutDir()) / "src" / as;
        fs::create_directories(target.parent_path());
        fs::copy_file(Fixture(name), target, fs::copy_options::overwrite_existing);
        return target.string();
    }

    QTemporaryDir m_out;
    TranscoderModel m_model;
};

} // namespace Velmora::TranscoderTests
