#pragma once

namespace raro {

// Where the one process-wide instance of T lives. Each class creates its instance on first use
// and ends it explicitly, so tests can end and recreate it between cases.
template <class T>
T*& instanceSlot()
{
    static T* instance = nullptr;
    return instance;
}

}
