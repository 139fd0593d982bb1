#pragma once

#include "PipelineFacets/TranscodingErrors.h"
#include "Velmora/Exception.h"

#include <string>

namespace Velmora::Proc {

// The error state of one media item: a code (0 none), the codec the error concerns (a
// Conf::IFormatCodec* id such as "ac3", may be empty), a free description and the file it
// concerns when that is not the item's own (a part of a joined item; UTF-8, may be empty).
// A plain value: copy it freely.
class ProcessingError
{
public:
    ProcessingError() = default;
    explicit ProcessingError(TranscodingErrors code, std::string codecId = std::string(),
                             std::string description = std::string());

    TranscodingErrors GetErrorCode() const { return m_code; }
    const std::string& GetCodecID() const { return m_codecId; }
    const std::string& GetFile() const { return m_file; }
    void SetFile(std::string file) { m_file = std::move(file); }
    // The description given at construction, else the code's technical description.
    std::string GetErrorDescription() const;

    bool HasError() const { return m_code != NO_ERRORS; }
    explicit operator bool() const { return HasError(); }

    bool operator==(const ProcessingError& other) const;
    bool operator!=(const ProcessingError& other) const { return !(*this == other); }

private:
    TranscodingErrors m_code = NO_ERRORS;
    std::string m_codecId;
    std::string m_description;
    std::string m_file;
};

// Failure of a processing step; carries the ProcessingError that explains it.
class ProcException : public virtual Velmora::Exception
{
public:
    using TagProcessingError = boost::error_info<struct TagProcessingErrorTag, ProcessingError>;

    ProcException() = default;
    explicit ProcException(const std::string& description)
        : Velmora::Exception(description)
    {
    }
    explicit ProcException(const ProcessingError& error);

    // The attached error, or a ProcessingError(TRANSCODING_EXCEPTION) when none is attached.
    ProcessingError GetError() const;
};

} // namespace Velmora::Proc
