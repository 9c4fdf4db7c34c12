#include "engine/services/staged_install.h"

#include "engine/base/log.h"
#include "engine/base/monitor.h"
#include "engine/services/archive_extractor.h"
#include "engine/services/file_flusher.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace raro {

namespace {

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// What stands at path, never followed: 0 nothing, 'd' a folder, 'l' a link, 'f' anything else.
char standing(const std::string& path)
{
    struct stat info {};
    if (::lstat(withoutTrailingSlash(path).c_str(), &info) != 0)
        return 0;
    return S_ISDIR(info.st_mode) ? 'd' : S_ISLNK(info.st_mode) ? 'l' : 'f';
}

// Removes what stands at path; a link is removed as a link, never followed.
void removeTree(const std::string& path)
{
    std::error_code error;
    fs::remove_all(withoutTrailingSlash(path), error);
}

bool renamePath(const std::string& from, const std::string& to)
{
    return std::rename(withoutTrailingSlash(from).c_str(), withoutTrailingSlash(to).c_str()) == 0;
}

void report(const char* step, const std::string& folder, const char* outcome = nullptr)
{
    VariantMap fields { { "step", std::string(step) }, { "folder", withoutTrailingSlash(folder) } };
    if (outcome)
        fields["outcome"] = std::string(outcome);
    Monitor::report("install", fields);
}

std::string failure(const std::string& what, const std::string& path)
{
    return "cannot " + what + " '" + withoutTrailingSlash(path) + "': " + std::strerror(errno);
}

}

bool flushToDisk(const std::string& path)
{
    int fd = ::open(withoutTrailingSlash(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool flushed = ::fsync(fd) == 0;
    int error = errno;
    ::close(fd);
    errno = error;
    return flushed;
}

StagedInstall::StagedInstall(const std::string& inside, const std::string& name)
    : m_inside(inside), m_folder(inside + name + "/"), m_staging(inside + name + ".new/"), m_aside(inside + name + ".old/")
{
}

StagedInstall::Recovery StagedInstall::recover()
{
    const bool aside = standing(m_aside) != 0, staged = standing(m_staging) != 0;
    if (!aside && !staged)
        return Recovery::Nothing;
    Recovery outcome = Recovery::Undone;
    if (!aside) {
        // Killed before the first rename: the folder never changed.
        removeTree(m_staging);
        Log::write("install: removed the unfinished '" + withoutTrailingSlash(m_staging) + "' that a stopped run left");
    } else if (standing(m_folder) == 0 && staged && renamePath(m_staging, m_folder)) {
        // Killed between the two renames: what was staged was complete and on disk.
        outcome = Recovery::Finished;
    } else if (standing(m_folder) != 0) {
        // Killed after the swap, before the old contents were removed.
        removeTree(m_staging);
        outcome = Recovery::Finished;
    } else if (!renamePath(m_aside, m_folder)) {
        Log::write(failure("move back", m_aside));
        return Recovery::Nothing;
    }
    if (outcome == Recovery::Finished) {
        flushToDisk(m_inside);
        removeTree(m_aside);
        Log::write("install: finished the swap into '" + withoutTrailingSlash(m_folder) + "' that a stopped run began");
    }
    report("recovered", m_folder, outcome == Recovery::Finished ? "finished" : "undone");
    return outcome;
}

Result<void> StagedInstall::begin()
{
    recover();
    if (!replaceWithEmptyFolder(m_inside, m_staging))
        return Error { "cannot make the staging folder '" + withoutTrailingSlash(m_staging) + "'" };
    report("staging", m_folder);
    return {};
}

Result<void> StagedInstall::flush()
{
    std::error_code walkError;
    const fs::path root(withoutTrailingSlash(m_staging));
    std::atomic<bool> failed { false };
    std::mutex failureMutex;
    std::string flushFailure; // the first failure
    auto fail = [&](const std::string& why) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failed.exchange(true))
            flushFailure = why;
    };
    {
        FileFlusher flusher; // its end waits for every flush
        for (fs::recursive_directory_iterator it(root, walkError), end; it != end && !failed; it.increment(walkError)) {
            if (walkError)
                break;
            std::string path = it->path().string();
            int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                fail(failure("flush", path));
                break;
            }
            flusher.add(fd, [&fail, path = std::move(path)](int flushError) {
                if (flushError)
                    fail("cannot flush '" + path + "': " + std::strerror(flushError));
            });
        }
    }
    if (failed)
        return Error { flushFailure };
    if (walkError)
        return Error { "cannot read '" + root.string() + "': " + walkError.message() };
    if (!flushToDisk(m_staging) || !flushToDisk(m_inside))
        return Error { failure("flush", m_staging) };
    report("staged", m_folder);
    return {};
}

Result<void> StagedInstall::swap()
{
    const char old = standing(m_folder);
    bool movedAside = false;
    if (old == 'd') {
        removeTree(m_aside); // one a finished swap left: the folder is whole
        if (!renamePath(m_folder, m_aside))
            return Error { failure("move aside", m_folder) };
        movedAside = true;
        report("aside", m_folder);
    } else if (old != 0) {
        Log::write(std::string("install: removed the ") + (old == 'l' ? "link" : "file") + " at '" + withoutTrailingSlash(m_folder)
                   + "' that stood where the folder goes, without following it");
        ::unlink(withoutTrailingSlash(m_folder).c_str());
    }
    if (!renamePath(m_staging, m_folder)) {
        const Error intoPlace { failure("move into place", m_staging) };
        if (movedAside && !renamePath(m_aside, m_folder))
            Log::write(failure("move back", m_aside));
        return intoPlace;
    }
    // The renames themselves reach the disk before anything counts on them.
    flushToDisk(m_inside);
    report("swapped", m_folder);
    return {};
}

void StagedInstall::finish()
{
    removeTree(m_aside);
    report("done", m_folder);
}

void StagedInstall::abandon()
{
    if (standing(m_staging) == 0)
        return;
    removeTree(m_staging);
    report("abandoned", m_folder);
}

}
