#pragma once

#include "BaseFacets/RefCount.h"

#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

namespace Velmora::Core {

// Lists codec implementations (software "default", hardware ones by name) and their codecs.
class ICodecFactory : public virtual IRefCountable
{
public:
    // Implementations whose decoders / encoders are usable on this machine. `flags` is reserved (0).
    virtual std::vector<std::string> GetAvailableDecoderImpls(int flags) const = 0;
    virtual std::vector<std::string> GetAvailableEncoderImpls(int flags) const = 0;
    // Codec ids an implementation decodes / encodes.
    virtual std::vector<std::string> GetDecoders(const std::string& implName) const = 0;
    virtual std::vector<std::string> GetEncoders(const std::string& implName) const = 0;
};

using CodecFactoryPtr = boost::intrusive_ptr<ICodecFactory>;

// The factory over this machine's FFmpeg: the software codecs ("default") and the hardware
// encoders MediaEngine's probe finds working ("nvenc", "qsv", "vaapi", "amf"), each with the
// codec ids it encodes. Decoding is software only.
class DefaultCodecFactory : public RefCounted<ICodecFactory>
{
public:
    std::vector<std::string> GetAvailableDecoderImpls(int flags) const override;
    std::vector<std::string> GetAvailableEncoderImpls(int flags) const override;
    std::vector<std::string> GetDecoders(const std::string& implName) const override;
    std::vector<std::string> GetEncoders(const std::string& implName) const override;
};

} // namespace Velmora::Core
