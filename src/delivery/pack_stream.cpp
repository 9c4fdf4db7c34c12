/*
 * Carries one pack from a running download to its place, split between the main thread and a
 * finisher thread. downloadSucceeded() or downloadFailed() starts the finisher, which ends the
 * stream and then stages or abandons the pack; poll() collects the result and does the swap. The
 * finisher's result passes under m_mutex. Just one of the two download calls may be made, once per
 * object, because assigning over a joinable thread ends the program.
 */
#include "src/delivery/pack_stream.h"

#include "engine/services/archive_extractor.h"
#include "engine/services/zip_stream.h"

#include <chrono>
#include <cstdio>

namespace raro::app {

PackStream::PackStream(const std::string& zipPath, std::shared_ptr<DownloadWatch> watch) : m_zipPath(zipPath), m_watch(std::move(watch))
{
    // Without a staging folder of its own nothing follows the download: the whole archive is
    // unpacked once it is in.
    if (m_install.beginStaging())
        m_stream = std::make_unique<ZipStream>(zipPath + ".part", m_watch, m_install.staging(), InspectOptions());
}

PackStream::~PackStream()
{
    // The finisher may still be using the stream, so it is joined before the stream is destroyed;
    // the replay follows both, to include their last lines.
    if (m_stream)
        m_stream->stop();
    if (m_finisher.joinable())
        m_finisher.join();
    m_stream.reset();
    m_deferral.replay();
    if (!m_delivered)
        m_install.abandon();
}

void PackStream::downloadSucceeded()
{
    m_due = true;
    m_succeeded = true;
    m_finisher = std::thread([this] { finishOnWorker(); });
}

void PackStream::downloadFailed()
{
    m_due = true;
    m_finisher = std::thread([this] { finishOnWorker(); });
}

void PackStream::finishOnWorker()
{
    Monitor::setDeferral(&m_deferral);
    StreamedEntries streamed;
    if (m_stream) {
        m_stream->downloadEnded();
        streamed = m_stream->finish();
    }
    bool staged = false;
    if (m_succeeded) {
        staged = m_install.stage(m_zipPath, m_stream ? &streamed : nullptr);
        // Whatever the outcome the archive is of no more use, and a refused one would only hold space.
        std::remove(m_zipPath.c_str());
    }
    // Done before m_done is set, so that the main thread does not touch the install while the
    // worker still does.
    if (!staged)
        m_install.abandon();
    Monitor::setDeferral(nullptr);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
    m_staged = staged;
    m_settled.notify_all();
}

PackStream::Outcome PackStream::poll()
{
    m_deferral.replay();
    if (m_delivered)
        return Outcome::Ended;
    bool staged = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_done)
            return Outcome::Pending;
        staged = m_staged;
    }
    m_finisher.join();
    m_delivered = true;
    // Picks up what the worker logged between the replay above and setting m_done.
    m_deferral.replay();
    if (!m_succeeded)
        return Outcome::Ended;
    if (staged && m_install.putInPlace())
        return Outcome::Installed;
    m_install.abandon();
    return Outcome::Refused;
}

bool PackStream::follows() const
{
    return m_stream != nullptr;
}

std::uint64_t PackStream::unpackedBytes() const
{
    return m_stream ? m_stream->handledBytes() : 0;
}

bool PackStream::awaitDue(double seconds)
{
    if (!m_due || m_delivered)
        return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_settled.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_done; });
}

}
