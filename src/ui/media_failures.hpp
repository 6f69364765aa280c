#pragma once

// The surfaces whose file failed to play or to load: which file, what the
// user was told. A failure lasts as long as its cause: it goes when its
// surface goes or shows another source, and a report about a surface that
// no longer shows that file (a late one from a player being torn down) is
// not taken. The scene list marks the surfaces, the pre-projection check
// lists them, and the error banner loses a message whose cause went.
//
// Threading: interface thread only.

#include "scene/records.hpp"

#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace velmora {

struct MediaFailure {
    SourceKind kind = SourceKind::None;
    std::string path;
    QString message; // as the media report gave it
    QString banner;  // "{surface name} : {message}", as the banner showed it
};

using MediaFailureMap = std::map<std::string, MediaFailure>; // by surface id

class MediaFailures {
public:
    // Takes the report about `surfaceId` when that surface still shows a
    // file; returns the failure taken, or null.
    const MediaFailure* report(const Scene& scene, const std::string& surfaceId, const QString& message);
    // Forgets the failures whose cause went; returns their banner texts.
    QStringList sync(const Scene& scene);

    const MediaFailureMap& all() const { return failures_; }

private:
    MediaFailureMap failures_;
};

} // namespace velmora
