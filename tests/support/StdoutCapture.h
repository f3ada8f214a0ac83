/*
 * Swaps file descriptor 1 for a temporary file while the object lives, so stdio output and direct
 * descriptor writes both land there; text() rereads the file from its start.
 */
#pragma once

// Collects what the process writes to standard output while the object lives.

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

namespace vigilex::test {

class StdoutCapture
{
public:
    StdoutCapture()
    {
        if (!m_file.open()) {
            return;
        }
        // Flushing first keeps output buffered before the capture out of the file.
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        if (m_saved >= 0) {
            ::dup2(m_file.handle(), STDOUT_FILENO);
        }
    }
    ~StdoutCapture() { restore(); }
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // Everything written so far.
    QByteArray text()
    {
        std::fflush(stdout);
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            ::dup2(m_saved, STDOUT_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace vigilex::test
