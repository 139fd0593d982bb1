// Converts one file with the engine, as a process of its own, so that a benchmark can time it
// from outside exactly as it times its peer tool (start-up, library loading and all).
//
//   convert_one [options] INPUT OUTPUT
//     --copy              stream copy of video and audio (no decoding)
//     --vcodec NAME       video encoder (default libx264)
//     --vopt KEY=VALUE    a video encoder option, as the encoder names it (repeatable)
//     --acodec NAME       audio encoder (default aac)
//     --abitrate BPS      audio bit rate
//     --threads N         the job's thread share (default 0: as many as the machine has)
//
// Exit status 0 when the file was written, 1 when the conversion failed, 2 for bad arguments.

#include "MediaEngine/TranscodeJob.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Velmora::Media;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: convert_one [--copy] [--vcodec NAME] [--vopt KEY=VALUE]... "
                 "[--acodec NAME] [--abitrate BPS] [--threads N] INPUT OUTPUT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    ConversionSetup setup;
    setup.output.overwrite = true;
    std::string positional[2];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--copy") {
            setup.video.copy = true;
            setup.audio.copy = true;
        } else if (arg == "--vcodec" && hasValue) {
            setup.video.encoder = argv[++i];
        } else if (arg == "--vopt" && hasValue) {
            const std::string kv = argv[++i];
            const size_t eq = kv.find('=');
            if (eq == std::string::npos || eq == 0)
                return Usage();
            setup.video.options[kv.substr(0, eq)] = kv.substr(eq + 1);
        } else if (arg == "--acodec" && hasValue) {
            setup.audio.encoder = argv[++i];
        } else if (arg == "--abitrate" && hasValue) {
            setup.audio.bitrate = std::atoll(argv[++i]);
        } else if (arg == "--threads" && hasValue) {
            setup.threads = std::atoi(argv[++i]);
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (count < 2) {
            positional[count++] = arg;
        } else {
            return Usage();
        }
    }
    if (count != 2)
        return Usage();
    InputSetup in;
    in.path = positional[0];
    in.expected = ExpectedInput::Unchecked(); // a file named on the command line
    setup.inputs.push_back(in);
    setup.output.path = positional[1];

    const TranscodeResult result = TranscodeJob(setup).Run(nullptr);
    if (!result.Succeeded()) {
        std::fprintf(stderr, "conversion failed: %s: %s\n", result.errorStep.c_str(),
                     result.errorText.c_str());
        return 1;
    }
    return 0;
}
