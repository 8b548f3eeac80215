// What a user may name to play: a file, "-" for standard input, an http:// or https:// URL, or
// a playlist file (.m3u, .pls, local or fetched) whose first entry is any of these.
#pragma once

#include "mp3plyr/errors.h"
#include "mp3plyr/input/http_stream.h"
#include "mp3plyr/input/stream.h"

#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

namespace pt4 {

// A location that could not be opened for a reason other than a missing local file: an
// unreachable server, an error answer, a playlist that names nothing. Nothing was opened.
class EStreamOpenError : public EMP3Error {
public:
    explicit EStreamOpenError(const std::string& text, std::string reason = {})
        : EMP3Error(TErrorKind::Open, text, std::move(reason))
    {
    }
};

struct TOpenedLocation {
    std::unique_ptr<TMPStream> stream;
    bool seekable = false;
    std::string name; // the location opened in the end (a playlist's entry)
};

// How long a server may stay silent, and so how long a fetched list may take:
// PT4_STREAM_TIMEOUT (seconds) overrides the default.
TMPHttpStream::Options StreamOptions(std::stop_token stop = {});

// http:// or https:// (any case).
bool IsUrl(std::string_view location);

// `location` as it may be shown: a URL's password replaced by "***"
// ("http://user:secret@host/" → "http://user:***@host/"), anything else as it is. The location
// itself, password and all, is what is opened.
std::string ShownLocation(std::string_view location);

// Opens `location`, following playlists to their first entry (a few levels deep at most).
// Throws EFileOpenError for a local file that cannot be opened and EStreamOpenError otherwise;
// EStreamCancelled when `stop` is requested while it waits for a server.
TOpenedLocation OpenLocation(const std::string& location, const std::stop_token& stop = {});

} // namespace pt4
