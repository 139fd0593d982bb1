/*
 * Carries an item's error as a value and, attached to a ProcException, up through the call stack,
 * where GetError() takes it out again.
 */
#include "PipelineFacets/ProcessingError.h"

#include <boost/exception/get_error_info.hpp>

namespace Velmora::Proc {

ProcessingError::ProcessingError(TranscodingErrors code, std::string codecId, std::string description)
    : m_code(code)
    , m_codecId(std::move(codecId))
    , m_description(std::move(description))
{
}

std::string ProcessingError::GetErrorDescription() const
{
    return m_description.empty() ? TranscodingErrorDescription(m_code) : m_description;
}

bool ProcessingError::operator==(const ProcessingError& other) const
{
    // Compares the stored description, so an error without one differs from an error that spells
    // out the same default text.
    return m_code == other.m_code && m_codecId == other.m_codecId && m_description == other.m_description
        && m_file == other.m_file;
}

ProcException::ProcException(const ProcessingError& error)
    : Velmora::Exception(error.GetErrorDescription())
{
    *this << TagProcessingError(error);
}

ProcessingError ProcException::GetError() const
{
    if (const ProcessingError* error = boost::get_error_info<TagProcessingError>(*this))
        return *error;
    // Nothing was attached, so the exception's own message becomes the description.
    return ProcessingError(TRANSCODING_EXCEPTION, std::string(), what());
}

} // namespace Velmora::Proc
