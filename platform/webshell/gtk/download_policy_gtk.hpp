#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace webshell::gtk {

// What the web views of one web context download is saved only where the user says: each download
// opens the system's Save dialog (one at a time), and the engine writes to a temporary file beside
// the chosen one, which is put in place once complete (the engine's own handling would save into
// the user's folders without asking, and creates the destination before the transfer, so that a
// failed one would remove a file of that name). Owned by the engine; outlives the context it
// serves. UI thread.
class DownloadSaver {
  public:
    DownloadSaver();
    DownloadSaver(const DownloadSaver&) = delete;
    DownloadSaver& operator=(const DownloadSaver&) = delete;
    ~DownloadSaver();

    // Takes the downloads of `context` from now on.
    void serve(WebKitWebContext* context);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace webshell::gtk
