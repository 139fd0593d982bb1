// What a conversion of an item must find at its input path and in its output folder.
#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/DataItemTouch.h"

namespace Velmora {

// Every accessor here builds a Touch first, which runs the item's owner check on the calling
// thread, then copies the field in or out by value. A job's input takes GetInputToRead for the
// file's identity and GetSourceFilesToRead for its parts.
Media::ExpectedInput DataItem::GetExpectedInput() const
{
    const Touch l(*this);
    return m_expectedInput;
}
void DataItem::SetExpectedInput(const Media::ExpectedInput& input)
{
    const Touch l(*this);
    m_expectedInput = input;
}
Media::ExpectedInput DataItem::GetAnalysedInput() const
{
    const Touch l(*this);
    return m_analysedInput;
}
void DataItem::SetAnalysedInput(const Media::ExpectedInput& input)
{
    const Touch l(*this);
    m_analysedInput = input;
}
Media::ExpectedInput DataItem::GetInputToRead() const
{
    const Touch l(*this);
    // An expected input, once set, wins over the analysed one whatever the source files are.
    if (m_expectedInput.IsSet())
        return m_expectedInput;
    const auto& files = m_media->sourceFiles;
    // The analysed input stands only for a non-DVD item whose source list is empty or holds just
    // the input path.
    if (m_media->dvd || files.size() > 1 || (files.size() == 1 && files.front().path != m_inputPath))
        return {};
    return m_analysedInput;
}
std::vector<Media::FileToRead> DataItem::GetSourceFilesToRead() const
{
    const Touch l(*this);
    const auto& files = m_media->sourceFiles;
    // A single source equal to the input path is a plain file, so no parts are listed.
    if (files.size() == 1 && files.front().path == m_inputPath)
        return {};
    return files;
}
Media::FileToRead DataItem::GetExternalSubtitles() const
{
    const Touch l(*this);
    return {m_externalSubtitles, m_externalSubtitlesIdentity};
}
Media::ExpectedFolder DataItem::GetExpectedOutputFolder() const
{
    const Touch l(*this);
    return m_expectedOutputFolder;
}
void DataItem::SetExpectedOutputFolder(const Media::ExpectedFolder& folder)
{
    const Touch l(*this);
    m_expectedOutputFolder = folder;
}

} // namespace Velmora
