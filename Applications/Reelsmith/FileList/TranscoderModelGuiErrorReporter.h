#pragma once
// The one user-facing text (rich text, translated in the context "QObject") that explains why
// an item cannot be opened, converted or exported. Stateless.

#include "TranscodeBase/DataItem.h"
#include "TranscodeBase/ItemState.h"

#include <QString>

#include <memory>

namespace Velmora {

class TranscoderModelGuiErrorReporter
{
public:
    TranscoderModelGuiErrorReporter() = delete;

    // The text for any item; empty when there is nothing to explain.
    static QString GetErrorMessage(const ItemStatePtr& item);
    // The text for an item whose conversion failed, chosen by its processing-error code.
    static QString GetTranscodingErrorMessage(const ItemStatePtr& item);
    // The same for an item the caller may touch (a private copy, or on the model's threads).
    static QString GetErrorMessage(const std::shared_ptr<const DataItem>& item);
    static QString GetTranscodingErrorMessage(const std::shared_ptr<const DataItem>& item);
};

} // namespace Velmora
