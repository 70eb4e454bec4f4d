#pragma once

// What the process writes to its standard error while a recorder lives
// (the toolkit's warnings and CRITICALs go there), collected in a file
// instead; the text is passed on to the real stderr at the end, but for the
// lines a test expects and has checked (Expected).

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace testsupport {

class StderrCapture
{
public:
    StderrCapture() : m_file(std::tmpfile())
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        if (m_file && m_saved >= 0)
            dup2(fileno(m_file), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::string text;
        std::istringstream in(Text());
        for (std::string line; std::getline(in, line);) {
            bool expected = false;
            for (const std::string& part : m_expected)
                expected = expected || line.find(part) != std::string::npos;
            if (!expected)
                text += line + "\n";
        }
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
        }
        if (m_file)
            std::fclose(m_file);
        std::fputs(text.c_str(), stderr);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Lines holding `part` are what the test provoked on purpose: they stay
    // out of the real stderr, where the test main's guard would take them
    // for a fault.
    void Expected(const std::string& part) { m_expected.push_back(part); }

    // Everything written so far.
    std::string Text() const
    {
        std::fflush(stderr);
        std::string out;
        if (!m_file)
            return out;
        char buf[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fileno(m_file), buf, sizeof buf, at);
            if (n <= 0)
                break;
            out.append(buf, size_t(n));
            at += n;
        }
        return out;
    }

private:
    std::FILE* m_file;
    int m_saved = -1;
    std::vector<std::string> m_expected;
};

} // namespace testsupport
