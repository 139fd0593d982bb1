// Converts a batch of files the way the program does, as a process of its own: the transcoder
// model probes them, each gets a catalogue preset, and the batch converter runs them (several
// side by side when they are small). bench_transcode times it against the ffmpeg command line
// doing the same work, one process per file, four at a time.
//
//   convert_batch [--preset ID] [--lossless] OUTPUT_FOLDER FILE...
//   convert_batch [--preset ID] [--lossless] --peer-args FILE
//
// --lossless turns on lossless conversion, as the program does by default: a stream the preset
// keeps in its codec is copied.
// --peer-args prints, one per line, the ffmpeg command-line options that give the job of FILE
// (encoders and their options, sizes, rates, layouts), so the peer does exactly the same work.
// --sizes prints, after the batch, each file's predicted output size beside the written one.
// Exit status 0 when every file was converted, 1 otherwise, 2 for bad arguments.

#include "TranscodeBase/ItemJob.h"
#include "TranscodeBase/Transcoder.h"
#include "TranscodeBase/TranscoderModel.h"

#include "ConsumerFacade/PresetStorage.h"
#include "Velmora/Heap.h"

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace Velmora;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: convert_batch [--preset ID] [--lossless] OUTPUT_FOLDER FILE...\n"
                 "       convert_batch [--preset ID] [--lossless] --peer-args FILE\n");
    return 2;
}

void PrintPeerArgs(const Media::ConversionSetup& job)
{
    auto arg = [](const std::string& a) { std::printf("%s\n", a.c_str()); };
    if (job.video.enabled) {
        arg("-c:v");
        arg(job.video.copy ? "copy" : job.video.encoder);
        for (const auto& [key, value] : job.video.options) {
            arg("-" + key);
            arg(value);
        }
        if (job.video.bitrate > 0) {
            arg("-b:v");
            arg(std::to_string(job.video.bitrate));
        }
        if (job.video.width > 0 && job.video.height > 0) {
            arg("-vf");
            arg("scale=" + std::to_string(job.video.width) + ":" + std::to_string(job.video.height));
        }
        if (!job.video.pixelFormat.empty()) {
            arg("-pix_fmt");
            arg(job.video.pixelFormat);
        }
    } else {
        arg("-vn");
    }
    if (job.audio.enabled) {
        arg("-c:a");
        arg(job.audio.copy ? "copy" : job.audio.encoder);
        for (const auto& [key, value] : job.audio.options) {
            arg("-" + key);
            arg(value);
        }
        if (job.audio.bitrate > 0) {
            arg("-b:a");
            arg(std::to_string(job.audio.bitrate));
            if (job.audio.bitrateMode == Media::BitrateMode::Cbr) {
                arg("-minrate:a");
                arg(std::to_string(job.audio.bitrate));
                arg("-maxrate:a");
                arg(std::to_string(job.audio.bitrate));
            }
        }
        if (job.audio.sampleRate > 0) {
            arg("-ar");
            arg(std::to_string(job.audio.sampleRate));
        }
        if (!job.audio.channelLayout.empty()) {
            arg("-channel_layout");
            arg(job.audio.channelLayout);
        }
    } else {
        arg("-an");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The heap grows and keeps freed memory as in the program.
    KeepFreedHeap();
    ReserveMainHeap();
    std::string presetId = "mp4_h264_same";
    bool peerArgs = false;
    bool sizes = false;
    bool lossless = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--preset" && i + 1 < argc)
            presetId = argv[++i];
        else if (a == "--peer-args")
            peerArgs = true;
        else if (a == "--sizes")
            sizes = true;
        else if (a == "--lossless")
            lossless = true;
        else if (!a.empty() && a[0] == '-')
            return Usage();
        else
            positional.push_back(a);
    }
    if (peerArgs ? positional.size() != 1 : positional.size() < 2)
        return Usage();

    auto storage = ClientAPI::PresetStorage::Create();
    storage->LoadPresets(ioPath(std::string(REELSMITH_RESOURCES_DIR) + "/Presets/StandardPresets.json"),
                         ioPath());
    const Conf::PresetPtr preset = storage->GetPreset(presetId);
    if (!preset) {
        std::fprintf(stderr, "no preset %s\n", presetId.c_str());
        return 2;
    }

    TranscoderModel model;
    model.SetLosslessConversionEnabled(lossless);
    const std::vector<std::string> files(positional.begin() + (peerArgs ? 0 : 1), positional.end());
    if (!peerArgs)
        model.SetDestinationDirectoryPath(positional.front(), true);
    model.AddListItems(files, preset);
    if (!model.WaitUntilIdle(600000))
        return 1;
    const std::vector<DataItemPtr> items = model.CopySelectedItemsForConversion();
    if (items.size() != files.size()) {
        std::fprintf(stderr, "%zu of %zu files could be read\n", items.size(), files.size());
        return 1;
    }

    if (peerArgs) {
        ItemJob::Options options;
        options.overwrite = true;
        PrintPeerArgs(ItemJob::BuildItemJob(*items.front(), options).job);
        return 0;
    }

    std::vector<std::pair<uint64_t, uint64_t>> predicted;
    for (const DataItemPtr& item : items)
        predicted.push_back(item->PredictSize());

    Transcoder transcoder;
    transcoder.SetOverwriteExistingFiles(true);
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool success = false;
    transcoder.SetTranscondingResultCallback([&](const Transcoder::TranscondingResult& r) {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        success = r.success;
        done.notify_all();
    });
    transcoder.Start(items);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return finished; });
    for (size_t i = 0; sizes && i < items.size(); ++i) {
        std::error_code ec;
        const double written = double(std::filesystem::file_size(items[i]->GetDestinationPath(), ec));
        const double middle = (double(predicted[i].first) + double(predicted[i].second)) / 2;
        std::printf("%s\t%s\tpredicted %.0f\twritten %.0f\t%+.0f %%\n", presetId.c_str(),
                    items[i]->GetInputPath().c_str(), middle, ec ? 0.0 : written,
                    ec || written <= 0 ? 0.0 : (middle / written - 1) * 100);
    }
    return success ? 0 : 1;
}
