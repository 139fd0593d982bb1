/*
 * The default Deserialize refuses any text and names the concrete class in its error.
 */
#include "TuningSets/Settings.h"

namespace Velmora::Proc {

void Settings::Deserialize(const std::string&)
{
    VELMORA_THROW(
        SettingsException("Not implemented fill from string for settings CLASS_ID=" + GetClassId()));
}

} // namespace Velmora::Proc
