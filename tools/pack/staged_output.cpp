/*
 * Prepares a staging folder next to the output and later swaps its contents into place. The
 * constructor records a fault instead of throwing, so ok() has to be checked before anything is
 * written below path() or committed. A non-empty m_path means there is a staging folder for the
 * destructor to delete; after a commit by exchange, that folder holds the old contents, which go
 * with it.
 */
#include "tools/pack/staged_output.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace raro::pack {

namespace {

// Swaps two paths in one step, so that a reader sees the old folder or the new one, never none.
bool exchange(const std::string& a, const std::string& b)
{
    // The exchange needs both paths to exist on one file system.
    return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}

StagedOutput::StagedOutput(const std::string& out)
{
    fs::path target = fs::path(out).lexically_normal();
    // "out/" has an empty last component after normalising; dropping it gives "out", from which
    // the staging folder's name and parent are taken.
    if (!target.has_filename())
        target = target.parent_path();
    m_out = target.string();
    std::error_code error;
    if (fs::exists(target, error) && !fs::is_directory(target, error)) {
        m_fault = m_out + " is not a folder";
        return;
    }
    fs::path parent = fs::absolute(target, error).parent_path();
    fs::create_directories(parent, error);
    if (error) {
        m_fault = "cannot create " + parent.string() + ": " + error.message();
        return;
    }
    std::random_device random;
    m_path = (parent / ("." + target.filename().string() + ".raro-pack-" + std::to_string(random()))).string();
    if (!fs::create_directory(m_path, error)) {
        // create_directory also returns false, without an error, when the folder is already there.
        m_fault = "cannot create " + m_path + ": " + (error ? error.message() : "it exists");
        // Cleared so that the destructor does not delete a folder this object did not create.
        m_path.clear();
    }
}

StagedOutput::~StagedOutput()
{
    std::error_code ignored;
    if (!m_path.empty())
        fs::remove_all(m_path, ignored);
}

Result<void> StagedOutput::commit(const std::vector<std::string>& names)
{
    std::error_code error;
    if (!fs::exists(m_out, error) || fs::is_empty(m_out, error)) {
        // Nothing stands there, or an empty folder, which rename replaces: the staging folder
        // itself becomes the output.
        if (std::rename(m_path.c_str(), m_out.c_str()) != 0)
            return Error { "cannot move " + m_path + " to " + m_out + ": " + std::strerror(errno) };
        // The staging folder is now the output itself; with the path still set, the destructor
        // would delete it.
        m_path.clear();
        return {};
    }
    std::vector<std::string> done;
    for (const auto& name : names) {
        const std::string made = m_path + "/" + name, old = m_out + "/" + name;
        // An existing folder changes places with the new one and so survives in the staging
        // folder, ready to be put back; a missing one needs only a plain move.
        bool moved = fs::exists(old, error) ? exchange(made, old) : std::rename(made.c_str(), old.c_str()) == 0;
        if (!moved) {
            Error failed { "cannot move " + made + " to " + old + ": " + std::strerror(errno) };
            // Undo: each exchange again, each plain move back.
            for (const auto& undo : done) {
                const std::string back = m_path + "/" + undo, front = m_out + "/" + undo;
                // Something at the staging path means the move was an exchange, so a second
                // exchange restores the old folder. Nothing there means it was a plain move, which
                // is simply reversed.
                if (!fs::exists(back, error) || !exchange(back, front))
                    std::rename(front.c_str(), back.c_str());
            }
            return failed;
        }
        done.push_back(name);
    }
    return {};
}

}
