#pragma once
// This run's session: its id, whether it is the first start, and the sessions of earlier runs
// that never ended (the program crashed or was killed). Each run leaves a marker file in the
// program's data folder from Begin to End; markers found at Begin are earlier runs' crashes.

#include <QString>

#include <string>
#include <vector>

namespace Velmora::Converter {

class SessionRecord
{
public:
    static SessionRecord& Instance();

    // Starts the session: a new random id, its marker written in `folder` (empty: the program's
    // data folder), the markers of unfinished earlier sessions collected and removed.
    void Begin(bool firstStart, const QString& folder = QString());
    // Removes this session's marker: the run ended normally.
    void End();

    // 1 on the first start of the program, 0 otherwise.
    int GetLaunchType() const { return m_firstStart ? 1 : 0; }
    const std::vector<std::string>& GetCrashedSessions() const { return m_crashed; }
    const std::string& SessionId() const { return m_id; }

    // Sets the values directly (tests).
    void Set(bool firstStart, std::vector<std::string> crashed, std::string id);

private:
    bool m_firstStart = false;
    std::vector<std::string> m_crashed;
    std::string m_id;
    QString m_marker;
};

} // namespace Velmora::Converter
