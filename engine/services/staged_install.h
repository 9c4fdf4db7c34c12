// Replaces a folder's contents as one step, so that a kill at any moment leaves either the old
// contents or the new, never a mixture and never nothing.
//
// The new contents are written into a staging folder beside the folder (NAME.new), on the same
// volume, and flushed to disk: every file, every folder, then the parent. Only then are they
// swapped in by two renames (NAME -> NAME.old, NAME.new -> NAME), the parent flushed again, and
// the old contents removed. Each step is reported to the monitor as an "install" event with its
// "step": "staging" (the staging folder is empty and ready to fill), "staged" (filled and on
// disk), "aside" (the old folder moved aside: between the two renames), "swapped" (the new
// contents in place), "done" (the old ones removed), "abandoned" (the staging folder removed), and
// "recovered" with its "outcome".
//
// A run killed part way leaves NAME.new or NAME.old behind; recover(), called before anything reads
// the folder, finishes a swap that had begun (the staged contents were complete once the first
// rename ran) and undoes anything earlier.
#pragma once

#include "engine/base/result.h"

#include <string>

namespace raro {

class StagedInstall {
public:
    // inside: the folder that holds the folder (ends with '/'); name: the folder's own name.
    StagedInstall(const std::string& inside, const std::string& name);

    const std::string& folder() const { return m_folder; }   // inside + name + "/"
    const std::string& staging() const { return m_staging; } // inside + name + ".new/"
    const std::string& aside() const { return m_aside; }     // inside + name + ".old/"

    enum class Recovery {
        Nothing,  // nothing was left over
        Undone,   // a staging folder that had not been swapped in was removed; the folder is as before
        Finished, // a swap that had begun was completed: the folder holds the staged contents
    };
    Recovery recover();

    // Recovers what an earlier run left, then makes the staging folder an empty folder of its own
    // (whatever stood there removed without being followed). Fails with why when it cannot.
    Result<void> begin();
    // Flushes every file and folder under the staging folder to disk (side by side, on several
    // threads), then the staging folder and the parent.
    Result<void> flush();
    // Swaps the flushed staging folder in. On failure the folder is as before and the staging
    // folder stays for abandon(). Afterwards the old contents wait aside until finish().
    Result<void> swap();
    // Removes the old contents that swap() moved aside.
    void finish();
    // Removes the staging folder, when there is one; the folder is untouched.
    void abandon();

private:
    std::string m_inside;
    std::string m_folder;
    std::string m_staging;
    std::string m_aside;
};

// Flushes the file or folder at path to disk (opened without following a link). For a file the
// data and size, for a folder its entries. False, with errno set, when it cannot.
bool flushToDisk(const std::string& path);

}
