#ifndef KILNWORTH_ZIPEXPANDER_H
#define KILNWORTH_ZIPEXPANDER_H

#include "platform/platform.h"
#include "platform/zipcheck.h"

#include <atomic>

// The expander of the conversion pack (libzip, in process, on every system).
// Every entry is checked before anything is written, then written entry by
// entry through a bounded loop that trusts no size in the archive: an entry
// stops where it outgrows its declared size or the space left, and the pack
// is refused. It blocks: the job runs it on a worker thread.
namespace ZipExpander {

struct Limits
{
    qint64 spaceBytes = -1;                 // bytes that may be written in all; -1: free space at the destination
    qint64 maxEntries = ZipCheck::maxEntries;
    int timeoutMs = 60000;
    // Set from another thread to stop between two pieces of a file.
    const std::atomic_bool *cancelled = nullptr;
};

// Expands zipPath into destDir (created when missing), replacing files of
// the same names. On POSIX files get mode 0644, the script that the run
// starts 0755, folders 0755, whatever the archive records. errorText is for
// the user.
Platform::ExtractResult expand(const QString &zipPath, const QString &destDir, const Limits &limits = {});

} // namespace ZipExpander

#endif
