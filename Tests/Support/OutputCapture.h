#pragma once

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

namespace TestSupport {

// Collects what is written to a standard stream (stdout or stderr), at the
// file-descriptor level, so libraries that write on their own are caught too.
class OutputCapture
{
public:
    explicit OutputCapture(std::FILE *stream)
        : m_stream(stream)
    {
        std::fflush(m_stream);
        m_file = std::tmpfile();
        m_saved = dup(fileno(m_stream));
        dup2(fileno(m_file), fileno(m_stream));
    }
    ~OutputCapture() { finish(); }
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    QByteArray finish()
    {
        if (m_saved >= 0) {
            std::fflush(m_stream);
            dup2(m_saved, fileno(m_stream));
            close(m_saved);
            m_saved = -1;
            std::rewind(m_file);
            char buffer[4096];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
                m_text.append(buffer, qsizetype(n));
            std::fclose(m_file);
        }
        return m_text;
    }

private:
    std::FILE *m_stream;
    std::FILE *m_file = nullptr;
    int m_saved = -1;
    QByteArray m_text;
};

} // namespace TestSupport
